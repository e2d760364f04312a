#pragma once
// The bytes of one fuzz input, taken from the front as a body needs them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::size_t left() const { return size_ - pos_; }
    // The next byte; 0 once the input is used up.
    std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    // Up to `count` of the next bytes.
    std::string_view bytes(std::size_t count) {
        const std::size_t n = count < left() ? count : left();
        std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }
    std::string_view rest() { return bytes(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace orbi
