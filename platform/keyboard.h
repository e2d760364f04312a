#pragma once
// The keyboard as the DOS program sees it: one-byte characters, and two-byte keys for the
// function, cursor and other extended keys (code = the DOS scan code). A function key may be
// given a text that is delivered in its place, key by key.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace orbi {

struct Key {
    bool extended = false;  // a two-byte key; `code` is its scan code
    int code = 0;           // the character code, or the scan code of an extended key
    bool operator==(const Key&) const = default;
    static Key ch(int c) { return Key{false, c}; }
    static Key ext(int scan) { return Key{true, scan}; }
};

namespace keys {
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEsc = 27;
constexpr int kCtrlC = 3;  // a byte of its own in raw mode, not a signal
// scan codes of extended keys
constexpr int kF1 = 59;  // F1..F10 are 59..68
constexpr int kF11 = 133;
constexpr int kF12 = 134;
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
constexpr int kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace keys

using Millis = std::chrono::milliseconds;
constexpr Millis kForever{-1};

// Where the raw bytes of the keyboard come from (the user's terminal, or a test script).
class KeySource {
public:
    virtual ~KeySource() = default;
    // One byte, waiting at most `timeout` (kForever: no limit); nullopt when none came.
    virtual std::optional<std::uint8_t> readByte(Millis timeout) = 0;
};

// The bytes a key of the terminal sends, as its description names them.
struct KeySequence {
    std::string bytes;
    Key key;
    bool operator==(const KeySequence&) const = default;
};

// The sequences of a terminal's description for the function keys F1-F12 (kf1-kf12), the
// cursor keys (kcuu1, kcud1, kcub1, kcuf1), Home, End, Page Up, Page Down, Insert and Delete
// (khome, kend, kpp, knp, kich1, kdch1), with the DOS keys they are; `capability` gives the
// string of a name (empty: the description has none). A sequence is taken only when it begins
// with a control byte that has no meaning of its own here: one beginning with BS, DEL, CR, LF
// or Ctrl-C (a Delete that sends DEL, a left key that sends BS) keeps that byte's meaning, and
// one beginning with a printable character would hold that character back.
std::vector<KeySequence> describedKeys(
    const std::function<std::string(const char* name)>& capability);

// Turns terminal byte sequences into keys. The sequences of the terminal's description
// (`described`) come first: bytes that make one of them give its key (the longest one they
// make, each byte within kEscDelay of the one before). Then the sequences known here: a lone
// Esc is recognised when no further byte follows within kEscDelay; Esc followed by a byte that
// starts no sequence gives Esc and then that byte's key. The escape sequences of the
// function, cursor and editing keys (xterm, rxvt and the Linux console) give extended keys
// with their DOS scan codes; any other escape sequence is read to its end and gives the
// extended key with code 0, which no caller acts on. DEL (127) and BS (8) both give
// Backspace, CR and LF both give Enter.
class KeyDecoder {
public:
    static constexpr Millis kEscDelay{100};
    explicit KeyDecoder(std::vector<KeySequence> described = {})
        : described_(std::move(described)) {}
    void setDescribed(std::vector<KeySequence> described) { described_ = std::move(described); }
    // Reads bytes from `source` until one key is complete; nullopt when no byte came in time.
    std::optional<Key> next(KeySource& source, Millis timeout);

private:
    std::optional<std::uint8_t> byte(KeySource& source, Millis timeout);
    std::optional<Key> described(KeySource& source, std::uint8_t first);
    Key escape(KeySource& source);
    Key sequence(KeySource& source, char introducer);
    std::vector<KeySequence> described_;
    std::deque<std::uint8_t> held_;  // bytes read ahead that belong to the next keys
    bool cut_short_ = false;         // the key being read ends with the bytes held
};

// What the keyboard is asked for when it blocks: a line (the field editor, a typed answer)
// or one key (a Y/N or C/T question, a paging key, a confirmation).
enum class Asked { Key, Line };

// Who answers when the keyboard blocks and nobody is at it (an unattended run). The
// keyboard asks only when a read waits without limit and nothing is typed ahead; its looks
// and finite waits still go to the key source alone.
class KeyAnswers {
public:
    virtual ~KeyAnswers() = default;
    virtual Key answer(Asked asked) = 0;
    // A new line question begins (a field, a typed answer): what is left of an answer given
    // to the one before is not for it.
    virtual void lineAsked() {}
    // A field of `length` characters has filled up and ended by itself: an answer that goes
    // on past it does not fit, and may be refused by throwing.
    virtual void fieldFilled(int /*length*/) {}
};

class Keyboard {
public:
    // `clock` times the keys (to tell a paste from keys typed one by one); without one, every
    // key is taken as typed alone.
    explicit Keyboard(KeySource& source, Clock* clock = nullptr) : source_(source), clock_(clock) {}

    // While one lives, the keyboard's blocking reads are reads of a line.
    class LineQuestion {
    public:
        explicit LineQuestion(Keyboard& keyboard)
            : keyboard_(keyboard), was_(keyboard.reading_line_) {
            keyboard.reading_line_ = true;
            if (!was_ && keyboard.answers_) keyboard.answers_->lineAsked();
        }
        ~LineQuestion() { keyboard_.reading_line_ = was_; }
        LineQuestion(const LineQuestion&) = delete;
        LineQuestion& operator=(const LineQuestion&) = delete;

    private:
        Keyboard& keyboard_;
        bool was_;
    };

    // Blocking reads with nothing typed ahead take their key from `answers` (null: none).
    void setAnswers(KeyAnswers* answers) { answers_ = answers; }

    // The next key, waiting at most `timeout`; Millis{0} only looks. kForever blocks.
    std::optional<Key> readKey(Millis timeout);
    Key waitKey() { return *readKey(kForever); }
    // Told by the field editor when a field of `length` has filled up (see KeyAnswers).
    void fieldFilled(int length) {
        if (answers_) answers_->fieldFilled(length);
    }
    // Looks at the keys typed so far without waiting for more: true when `key` is among them.
    // The first such key is taken; the others stay, in their order, for the next reads.
    bool takeTypedKey(Key key);

    // The sequences the terminal's keys send, by its description (see KeyDecoder).
    void setKeySequences(std::vector<KeySequence> sequences) {
        decoder_.setDescribed(std::move(sequences));
    }

    // Text delivered in place of function key n (1-10); empty makes the key an ordinary
    // extended key.
    void setFunctionKeyText(int n, std::string text);

    // Called before the keyboard blocks (the console flushes the screen there).
    void setBeforeWait(std::function<void()> f) { before_wait_ = std::move(f); }

    // Keys that come less than kBurstGap apart (a paste, handed on by the terminal in
    // pieces) are taken without the before-wait call between them, but at least once every
    // kBurstKeys keys: the keyboard waits for more up to kBurstGap after the last key of such
    // a run before it calls it. Drawing the screen after each key of a paste sends some 35
    // bytes to the terminal per key, which a terminal drawing a few tens of KB a second takes
    // seconds to show for a paste of 10 KB. A key typed alone is drawn at once, and so is
    // what keys did once kBurstGap has passed since the last of them (the command they made
    // has been carried out meanwhile).
    static constexpr Millis kBurstGap{10};
    static constexpr int kBurstKeys = 256;

private:
    std::optional<Key> nextKey(Millis timeout);
    Key answeredKey();
    Millis burstLeft() const;
    void tookKey();

    KeySource& source_;
    Clock* clock_;
    KeyAnswers* answers_ = nullptr;
    bool reading_line_ = false;
    KeyDecoder decoder_;
    std::deque<Key> pending_;
    std::array<std::string, 10> fkey_text_{};
    std::function<void()> before_wait_;
    int keys_since_wait_ = 0;  // keys taken since the last before-wait call
    // When the last key was taken, and whether it came less than kBurstGap after the one
    // before (by clock_).
    TimePoint last_key_at_{};
    bool had_key_ = false;
    bool in_burst_ = false;
};

class TextScreen;
// Plain line input with echo at the cursor, in the current colours, ended by Enter
// (Backspace erases). Returns the line without its end.
std::string readLine(TextScreen& screen, Keyboard& keyboard);

}  // namespace orbi
