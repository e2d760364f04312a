#include "platform/keyboard.h"

#include <algorithm>
#include <string_view>

#include "platform/screen.h"

namespace orbi {

namespace {

bool startsNothing(std::uint8_t b) {
    return b == 0x08 || b == 0x7F || b == '\r' || b == '\n' || b == keys::kCtrlC;
}

}  // namespace

std::vector<KeySequence> describedKeys(
    const std::function<std::string(const char* name)>& capability) {
    struct Named {
        const char* name;
        Key key;
    };
    static const Named kNamed[] = {
        {"kf1", Key::ext(keys::kF1)},       {"kf2", Key::ext(keys::kF1 + 1)},
        {"kf3", Key::ext(keys::kF1 + 2)},   {"kf4", Key::ext(keys::kF1 + 3)},
        {"kf5", Key::ext(keys::kF1 + 4)},   {"kf6", Key::ext(keys::kF1 + 5)},
        {"kf7", Key::ext(keys::kF1 + 6)},   {"kf8", Key::ext(keys::kF1 + 7)},
        {"kf9", Key::ext(keys::kF1 + 8)},   {"kf10", Key::ext(keys::kF1 + 9)},
        {"kf11", Key::ext(keys::kF11)},     {"kf12", Key::ext(keys::kF12)},
        {"kcuu1", Key::ext(keys::kUp)},     {"kcud1", Key::ext(keys::kDown)},
        {"kcub1", Key::ext(keys::kLeft)},   {"kcuf1", Key::ext(keys::kRight)},
        {"khome", Key::ext(keys::kHome)},   {"kend", Key::ext(keys::kEnd)},
        {"kpp", Key::ext(keys::kPageUp)},   {"knp", Key::ext(keys::kPageDown)},
        {"kich1", Key::ext(keys::kInsert)}, {"kdch1", Key::ext(keys::kDelete)},
    };
    std::vector<KeySequence> table;
    for (const Named& n : kNamed) {
        std::string bytes = capability(n.name);
        if (bytes.empty()) continue;
        const auto first = static_cast<std::uint8_t>(bytes[0]);
        if ((first >= 0x20 && first != 0x7F) || startsNothing(first)) continue;
        table.push_back({std::move(bytes), n.key});
    }
    return table;
}

std::optional<std::uint8_t> KeyDecoder::byte(KeySource& source, Millis timeout) {
    if (!held_.empty()) {
        const std::uint8_t b = held_.front();
        held_.pop_front();
        return b;
    }
    if (cut_short_) return std::nullopt;
    return source.readByte(timeout);
}

// A sequence of the description that begins with `first`: the longest one the bytes after
// it make, what was read beyond it kept for the next key. None when they make none: all read
// after `first` is kept, and when no byte came within kEscDelay the key ends with those bytes
// (a lone Esc, a sequence cut short).
std::optional<Key> KeyDecoder::described(KeySource& source, std::uint8_t first) {
    auto longer = [this](const std::string& got) {
        return std::any_of(described_.begin(), described_.end(), [&](const KeySequence& s) {
            return s.bytes.size() > got.size() && s.bytes.compare(0, got.size(), got) == 0;
        });
    };
    auto exact = [this](const std::string& got) -> std::optional<Key> {
        for (const KeySequence& s : described_)
            if (s.bytes == got) return s.key;
        return std::nullopt;
    };
    std::string got(1, static_cast<char>(first));
    std::optional<Key> found;
    std::size_t found_length = 1;
    for (;;) {
        if (auto k = exact(got)) {
            found = k;
            found_length = got.size();
        }
        if (!longer(got)) break;
        auto b = byte(source, kEscDelay);
        if (!b) {
            cut_short_ = !found;
            break;
        }
        got.push_back(static_cast<char>(*b));
    }
    for (std::size_t i = got.size(); i-- > found_length;)
        held_.push_front(static_cast<std::uint8_t>(got[i]));
    return found;
}

std::optional<Key> KeyDecoder::next(KeySource& source, Millis timeout) {
    cut_short_ = false;
    auto b = byte(source, timeout);
    if (!b) return std::nullopt;
    if (!described_.empty())
        if (auto key = described(source, *b)) return key;
    switch (*b) {
    case 0x1B: return escape(source);
    case 0x7F:
    case 0x08: return Key::ch(keys::kBackspace);
    case '\r':
    case '\n': return Key::ch(keys::kEnter);
    default: return Key::ch(*b);
    }
}

Key KeyDecoder::escape(KeySource& source) {
    auto b = byte(source, kEscDelay);
    if (!b) return Key::ch(keys::kEsc);
    if (*b == '[' || *b == 'O') return sequence(source, static_cast<char>(*b));
    held_.push_front(*b);  // Esc, then a key of its own
    return Key::ch(keys::kEsc);
}

namespace {

// Scan code of "CSI n ~".
int tildeKey(int n) {
    switch (n) {
    case 1:
    case 7: return keys::kHome;
    case 2: return keys::kInsert;
    case 3: return keys::kDelete;
    case 4:
    case 8: return keys::kEnd;
    case 5: return keys::kPageUp;
    case 6: return keys::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return keys::kF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return keys::kF1 + 5 + (n - 17);
    case 23: return keys::kF11;
    case 24: return keys::kF12;
    default: return 0;
    }
}

// Scan code of a final letter common to CSI and SS3 (cursor keys, Home, End, F1-F4).
int letterKey(char c) {
    switch (c) {
    case 'A': return keys::kUp;
    case 'B': return keys::kDown;
    case 'C': return keys::kRight;
    case 'D': return keys::kLeft;
    case 'H': return keys::kHome;
    case 'F': return keys::kEnd;
    case 'P': return keys::kF1;
    case 'Q': return keys::kF1 + 1;
    case 'R': return keys::kF1 + 2;
    case 'S': return keys::kF1 + 3;
    default: return 0;
    }
}

}  // namespace

// After ESC [ or ESC O: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final
// byte 0x40-0x7E. A sequence cut short (no byte within kEscDelay, or a byte outside these
// ranges, which is kept for the next key) counts as unknown.
Key KeyDecoder::sequence(KeySource& source, char introducer) {
    const Key unknown = Key::ext(0);
    auto b = byte(source, kEscDelay);
    if (!b) {
        // ESC [ or ESC O alone: the operator typed Esc and then the character.
        held_.push_front(static_cast<std::uint8_t>(introducer));
        return Key::ch(keys::kEsc);
    }
    if (introducer == '[' && *b == '[') {
        // Linux console: ESC [ [ A..E are F1-F5.
        auto f = byte(source, kEscDelay);
        if (!f) return unknown;
        if (*f >= 'A' && *f <= 'E') return Key::ext(keys::kF1 + (*f - 'A'));
        if (*f < 0x40 || *f > 0x7E) held_.push_front(*f);
        return unknown;
    }
    std::string params;
    bool intermediate = false;
    for (;;) {
        const std::uint8_t c = *b;
        if (c >= 0x30 && c <= 0x3F && !intermediate) {
            params.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediate = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            held_.push_front(*b);
            return unknown;
        }
        if (params.size() > 16) params.erase(0, 1);  // keeps a runaway sequence bounded
        b = byte(source, kEscDelay);
        if (!b) return unknown;
    }
    const char final_byte = static_cast<char>(*b);
    if (intermediate) return unknown;

    // A modifier parameter ("1;5A", "15;2~") makes a different key that DOS gives other
    // scan codes: unknown here.
    if (params.find_first_not_of("0123456789") != std::string::npos) return unknown;

    if (introducer == 'O') {
        if (!params.empty()) return unknown;
        // Application keypad: Enter and the digit and operator keys give their characters.
        if (final_byte == 'M') return Key::ch(keys::kEnter);
        static constexpr std::string_view kKeypad = "jklmnopqrstuvwxy";
        static constexpr std::string_view kKeypadChars = "*+,-./0123456789";
        if (auto i = kKeypad.find(final_byte); i != std::string_view::npos)
            return Key::ch(kKeypadChars[i]);
        if (final_byte == 'X') return Key::ch('=');
        return Key::ext(letterKey(final_byte));
    }
    if (final_byte == '~') {
        if (params.empty() || params.size() > 2) return unknown;
        return Key::ext(tildeKey(std::stoi(params)));
    }
    // "CSI 1 A" is the same key as "CSI A".
    if (!params.empty() && params != "1") return unknown;
    return Key::ext(letterKey(final_byte));
}

// What is left of the wait for more of a paste: while the last two keys came less than
// kBurstGap apart, until kBurstGap after the last one (a command the keys made may have used
// up that time already). Nothing for a key that came alone.
Millis Keyboard::burstLeft() const {
    if (!clock_ || !in_burst_ || keys_since_wait_ >= kBurstKeys) return Millis{0};
    const auto left = std::chrono::ceil<Millis>(last_key_at_ + kBurstGap - clock_->now());
    return std::max(left, Millis{0});
}

void Keyboard::tookKey() {
    ++keys_since_wait_;
    if (!clock_) return;
    const TimePoint now = clock_->now();
    in_burst_ = had_key_ && now - last_key_at_ < kBurstGap;
    last_key_at_ = now;
    had_key_ = true;
}

std::optional<Key> Keyboard::nextKey(Millis timeout) {
    auto key = decoder_.next(source_, Millis{0});
    if (!key && timeout != Millis{0}) {
        if (const Millis gap = burstLeft(); gap > Millis{0}) {
            const bool forever = timeout.count() < 0;
            const Millis wait = forever ? gap : std::min(gap, timeout);
            key = decoder_.next(source_, wait);
            if (!forever) timeout -= wait;
        }
        if (!key) {
            keys_since_wait_ = 0;
            if (before_wait_) before_wait_();
            if (timeout != Millis{0}) key = decoder_.next(source_, timeout);
        }
    }
    if (key) tookKey();
    return key;
}

Key Keyboard::answeredKey() {
    if (auto key = decoder_.next(source_, Millis{0})) return *key;
    keys_since_wait_ = 0;
    if (before_wait_) before_wait_();
    return answers_->answer(reading_line_ ? Asked::Line : Asked::Key);
}

std::optional<Key> Keyboard::readKey(Millis timeout) {
    if (pending_.empty()) {
        auto key = answers_ && timeout.count() < 0 ? answeredKey() : nextKey(timeout);
        if (!key) return std::nullopt;
        const int n = key->code - keys::kF1 + 1;
        if (key->extended && n >= 1 && n <= 10 && !fkey_text_[n - 1].empty()) {
            for (char c : fkey_text_[n - 1])
                pending_.push_back(Key::ch(static_cast<std::uint8_t>(c)));
        } else {
            return key;
        }
    }
    Key k = pending_.front();
    pending_.pop_front();
    return k;
}

bool Keyboard::takeTypedKey(Key key) {
    std::deque<Key> kept;
    bool found = false;
    while (auto typed = readKey(Millis{0})) {
        if (!found && *typed == key) found = true;
        else kept.push_back(*typed);
    }
    pending_ = std::move(kept);  // readKey has taken everything that was pending
    return found;
}

void Keyboard::setFunctionKeyText(int n, std::string text) {
    if (n >= 1 && n <= 10) fkey_text_[n - 1] = std::move(text);
}

std::string readLine(TextScreen& screen, Keyboard& keyboard) {
    const Keyboard::LineQuestion asking(keyboard);
    std::string line;
    for (;;) {
        const Key k = keyboard.waitKey();
        if (k.extended) continue;
        if (k.code == keys::kEnter) return line;
        if (k.code == keys::kBackspace) {
            if (!line.empty()) {
                line.pop_back();
                screen.write("\b \b");
            }
            continue;
        }
        if (k.code < 32) continue;  // other control keys have no place in a typed line
        line.push_back(static_cast<char>(k.code));
        screen.putGlyph(static_cast<std::uint8_t>(k.code));
    }
}

}  // namespace orbi
