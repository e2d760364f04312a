#pragma once
// SHA-256 (FIPS 180-4) over bytes fed in pieces: the fingerprint a run's log gives each file
// its job transfers, so that a part can be traced to the exact image.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of every byte added, as 64 lower-case hexadecimal digits. Ends the sum: add
    // nothing after it.
    std::string hexDigest();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t used_ = 0;      // bytes of block_ taken
    std::uint64_t length_ = 0;  // bytes added in all
};

}  // namespace orbi
