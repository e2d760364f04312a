#pragma once
// Keys typed in steps, with a look at the program between them: before the first key of a
// step is delivered to a blocking read, the step's check runs, so it sees the screen as the
// program left it while waiting for that key. A look that does not block (the program
// peeking for a further byte after Esc) gets nothing once a step's keys are used up.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "tests/unit/support/doubles.h"

namespace orbi::test {

class SteppedKeys final : public KeySource {
public:
    // `keys` follow once `check` has run (in the order of the calls).
    void step(std::string keys, std::function<void()> check = {}) {
        steps_.push_back(Step{std::move(keys), std::move(check)});
    }
    bool done() const { return steps_.empty() && pos_ >= current_.size(); }

    std::optional<std::uint8_t> readByte(Millis timeout) override {
        if (pos_ < current_.size()) return static_cast<std::uint8_t>(current_[pos_++]);
        if (timeout != kForever) return std::nullopt;
        if (steps_.empty()) {
            ADD_FAILURE() << "the program waits for a key no step types";
            throw std::logic_error("out of keys");
        }
        Step next = std::move(steps_.front());
        steps_.pop_front();
        if (next.check) next.check();
        current_ = std::move(next.keys);
        pos_ = 0;
        return readByte(timeout);
    }

private:
    struct Step {
        std::string keys;
        std::function<void()> check;
    };
    std::deque<Step> steps_;
    std::string current_;
    std::size_t pos_ = 0;
};

// The link records over the doubles with keys typed in steps: `sx` is the exchange whose
// keyboard reads `steps`.
struct SteppedLinkRig : LinkRig {
    SteppedKeys steps;
    Keyboard stepped_keyboard{steps};
    OperatorQuestions stepped_questions{screen, stepped_keyboard};
    Exchange sx{link,   screen, stepped_keyboard,  clock, messages,
                config, setup,  stepped_questions, events};
};

}  // namespace orbi::test
