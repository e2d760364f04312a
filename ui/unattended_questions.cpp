/*
 * Answers no to a rate change without reading a key, and records a lost line in a flag that
 * nothing here clears, so one loss marks the whole run.
 */
#include "ui/unattended_questions.h"

#include "platform/screen.h"

namespace orbi {

bool UnattendedQuestions::changeRate() {
    screen_.endLine();
    screen_.normalColours();
    screen_.write("NO CONNECTION");
    screen_.endLine();
    return false;
}

void UnattendedQuestions::linkDown() {
    line_lost_ = true;
    screen_.normalColours();
    screen_.endLine();
    for (const char* line : {"CAUTION", "RS-232C NOT OPERATING"}) {
        screen_.write(line);
        screen_.endLine();
    }
}

}  // namespace orbi
