#pragma once
// The link's questions in an unattended run, where nobody answers: the no-connection
// question is not asked (its message is shown and the answer is no), so the link is given
// up; the link-down notice is shown and noted, which ends the run.

#include "ui/link_questions.h"

namespace orbi {

class TextScreen;

class UnattendedQuestions : public LinkQuestions {
public:
    explicit UnattendedQuestions(TextScreen& screen) : screen_(screen) {}
    // "NO CONNECTION" on a row of its own; false.
    bool changeRate() override;
    std::optional<int> chooseRate() override { return std::nullopt; }
    // "CAUTION" / "RS-232C NOT OPERATING"; the line counts as lost from then on.
    void linkDown() override;

    bool lineLost() const { return line_lost_; }

private:
    TextScreen& screen_;
    bool line_lost_ = false;
};

}  // namespace orbi
