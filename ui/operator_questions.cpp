#include "ui/operator_questions.h"

#include <cmath>
#include <string>
#include <string_view>

#include "ui/field_input.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "records/decimal.h"
#include "records/serial_settings.h"

namespace orbi {

namespace {

constexpr int kRateAnswerLength = 3;

// The answer as a decimal number from its leading digits (a fraction after a point
// included), rounded to the nearest whole number, a half up; 0 when it does not start with
// a digit. Only digits and the point make the number: no blank, sign or exponent.
int rateNumber(std::string_view answer) {
    if (answer.empty() || answer.front() < '0' || answer.front() > '9') return 0;
    const double value = leadingNumber(answer.substr(0, answer.find_first_not_of("0123456789.")));
    return static_cast<int>(std::floor(value + 0.5));
}

}  // namespace

bool OperatorQuestions::changeRate() {
    screen_.endLine();
    screen_.reverseColours();
    screen_.write("NO CONNECTION, CHANGE BAUD RATE (Y/N) ?");
    screen_.normalColours();
    screen_.write(" ");
    const std::string answer = readLine(screen_, keyboard_);
    return answer == "Y" || answer == "y";
}

std::optional<int> OperatorQuestions::chooseRate() {
    const auto& rates = baudTable();
    screen_.endLine();
    for (int i = 0; i < kBaudCount; ++i) {
        screen_.write(" " + std::to_string(i + 1) + " -" +
                      rates[static_cast<std::size_t>(i)].menu_text);
        screen_.endLine();
    }
    for (;;) {
        screen_.endLine();
        screen_.reverseColours();
        screen_.write("Select BAUD RATE ( 1.. " + std::to_string(kBaudCount) +
                      " ) ,or press <ESC> to exit");
        screen_.normalColours();
        screen_.write("    ");
        const FieldResult answer = readField(screen_, keyboard_, kRateAnswerLength, false);
        screen_.endLine();
        screen_.endLine();
        if (answer.length == 0) return std::nullopt;
        const int number =
            rateNumber(answer.text.substr(0, static_cast<std::size_t>(answer.length)));
        if (number < 1 || number > kBaudCount) continue;
        return number - 1;
    }
}

void OperatorQuestions::linkDown() {
    screen_.normalColours();
    screen_.endLine();
    for (const char* line : {"CAUTION", "RS-232C NOT OPERATING", "PRESS 'Q' TO EXIT"}) {
        screen_.write(line);
        screen_.endLine();
    }
}

}  // namespace orbi
