#pragma once
// The questions the link asks when the programmer does not answer: whether to change the
// rate, which rate, and the notice that the link is given up. The console hands the link
// the operator at the keyboard (OperatorQuestions); an unattended run may answer otherwise.

#include <optional>

namespace orbi {

class LinkQuestions {
public:
    virtual ~LinkQuestions() = default;
    // No connection: true when the rate is to be changed and the programmer tried again.
    virtual bool changeRate() = 0;
    // The rate to reopen the port at (its index in baudTable()); nullopt gives the link up.
    virtual std::optional<int> chooseRate() = 0;
    // Tells that the link is given up (the link then abandons the command).
    virtual void linkDown() = 0;
};

}  // namespace orbi
