#pragma once
// One fuzz run of the key decoder and the keyboard: arbitrary terminal bytes, with pauses
// where no byte comes within a wait, must decode into keys the program knows, always moving
// on; and looking for Ctrl-C among the typed keys must take that one key and keep the others
// in their order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keyboard.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

// The fuzz bytes as a terminal: a byte equal to `pause` is a wait in which nothing comes.
class FuzzKeySource final : public KeySource {
public:
    FuzzKeySource(const std::uint8_t* data, std::size_t size, std::uint8_t pause)
        : data_(data), size_(size), pause_(pause) {}
    std::optional<std::uint8_t> readByte(Millis) override {
        if (pos_ >= size_) return std::nullopt;
        const std::uint8_t b = data_[pos_++];
        if (b == pause_) return std::nullopt;
        return b;
    }
    bool used() const { return pos_ >= size_; }
    std::size_t position() const { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint8_t pause_;
    std::size_t pos_ = 0;
};

inline bool knownKey(const Key& k) {
    if (!k.extended) return k.code >= 0 && k.code <= 255;
    const int c = k.code;
    return c == 0 || (c >= keys::kF1 && c <= keys::kF1 + 9) || c == keys::kF11 || c == keys::kF12 ||
           c == keys::kUp || c == keys::kDown || c == keys::kLeft || c == keys::kRight ||
           c == keys::kHome || c == keys::kEnd || c == keys::kPageUp || c == keys::kPageDown ||
           c == keys::kInsert || c == keys::kDelete;
}

// The keys up to the next pause.
inline std::vector<Key> keysToAPause(Keyboard& keyboard) {
    std::vector<Key> out;
    while (auto k = keyboard.readKey(Millis{0})) out.push_back(*k);
    return out;
}

inline bool runKeysFuzz(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return true;
    const std::uint8_t pause = data[0];
    ++data;
    --size;

    // The decoder alone: every key is known, and every call moves on.
    {
        FuzzKeySource source(data, size, pause);
        KeyDecoder decoder;
        std::size_t calls = 0;
        while (!source.used()) {
            if (++calls > 2 * size + 2) return false;
            const std::size_t at = source.position();
            const auto key = decoder.next(source, Millis{0});
            if (key && !knownKey(*key)) return false;
            if (!key && source.position() == at) return false;
        }
    }

    // Two keyboards over the same bytes, F1 giving "H" and Enter: one only reads, the other
    // takes Ctrl-C from what was typed before each read.
    FuzzKeySource plain_source(data, size, pause);
    FuzzKeySource taking_source(data, size, pause);
    Keyboard plain(plain_source);
    Keyboard taking(taking_source);
    plain.setFunctionKeyText(1, "H\r");
    taking.setFunctionKeyText(1, "H\r");
    const Key ctrl_c = Key::ch(keys::kCtrlC);
    for (std::size_t round = 0; round <= 2 * size + 2; ++round) {
        std::vector<Key> looked = keysToAPause(plain);
        const std::vector<Key> after = keysToAPause(plain);
        const bool found = taking.takeTypedKey(ctrl_c);
        std::vector<Key> kept = keysToAPause(taking);
        bool had = false;
        for (auto it = looked.begin(); it != looked.end(); ++it) {
            if (*it == ctrl_c) {
                looked.erase(it);
                had = true;
                break;
            }
        }
        if (found != had) return false;
        looked.insert(looked.end(), after.begin(), after.end());
        if (kept != looked) return false;
        if (plain_source.used() && taking_source.used()) return true;
    }
    return false;
}

}  // namespace orbi
