#pragma once
// The link's questions put to the operator: drawn on the screen, answered at the keyboard.

#include "ui/link_questions.h"

namespace orbi {

class Keyboard;
class TextScreen;

class OperatorQuestions : public LinkQuestions {
public:
    OperatorQuestions(TextScreen& screen, Keyboard& keyboard)
        : screen_(screen), keyboard_(keyboard) {}
    // "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?"; true for "Y" or "y".
    bool changeRate() override;
    // The rate list and prompt, again until a number of the list is typed. Esc or an empty
    // answer: nullopt. A fractional answer is rounded to the nearest whole number, a half up.
    std::optional<int> chooseRate() override;
    // "CAUTION" / "RS-232C NOT OPERATING" / "PRESS 'Q' TO EXIT".
    void linkDown() override;

private:
    TextScreen& screen_;
    Keyboard& keyboard_;
};

}  // namespace orbi
