#include "link/connection.h"

#include <cmath>
#include <string>
#include <string_view>

#include "records/abandon.h"
#include "console/field_input.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "platform/keyboard.h"
#include "platform/scoped_set.h"
#include "records/decimal.h"

namespace orbi {

namespace {

constexpr int kProbes = 3;
constexpr int kRateAnswerLength = 3;

// Up to three probes; true when one is answered with the ready prompt. A probe fails by
// time-out (nothing shown) or by a failure reply (its status message is shown).
bool probe(Exchange& x) {
    for (int i = 0; i < kProbes; ++i) {
        x.link.timeout_armed = true;
        if (sendProbe(x).succeeded()) return true;
    }
    return false;
}

// The answer as a decimal number from its leading digits (a fraction after a point
// included), rounded to the nearest whole number, a half up; 0 when it does not start with
// a digit. Only digits and the point make the number: no blank, sign or exponent.
int rateNumber(std::string_view answer) {
    if (answer.empty() || answer.front() < '0' || answer.front() > '9') return 0;
    const double value = leadingNumber(answer.substr(0, answer.find_first_not_of("0123456789.")));
    return static_cast<int>(std::floor(value + 0.5));
}

}  // namespace

void establishLink(Exchange& x) {
    if (checkConnection(x) == LinkCheck::Answered) queryConfiguration(x);
}

LinkCheck checkConnection(Exchange& x) {
    ScopedSet checking(x.link.checking_connection, true);
    if (probe(x)) return LinkCheck::Answered;
    offerBaudChange(x);
    return LinkCheck::Restored;
}

void offerBaudChange(Exchange& x) {
    ScopedSet checking(x.link.checking_connection, true);
    TextScreen& screen = x.screen;
    // Repeats for as long as the operator answers yes and the programmer stays silent.
    for (;;) {
        screen.endLine();
        screen.reverseColours();
        screen.write("NO CONNECTION, CHANGE BAUD RATE (Y/N) ?");
        screen.normalColours();
        screen.write(" ");
        const std::string answer = readLine(screen, x.keyboard);
        if (answer != "Y" && answer != "y") reportLinkDown(x);
        selectBaudRate(x);
        if (probe(x)) {
            queryConfiguration(x);
            return;
        }
    }
}

void selectBaudRate(Exchange& x) {
    TextScreen& screen = x.screen;
    const auto& rates = baudTable();
    screen.endLine();
    for (int i = 0; i < kBaudCount; ++i) {
        screen.write(" " + std::to_string(i + 1) + " -" +
                     rates[static_cast<std::size_t>(i)].menu_text);
        screen.endLine();
    }
    for (;;) {
        screen.endLine();
        screen.reverseColours();
        screen.write("Select BAUD RATE ( 1.. " + std::to_string(kBaudCount) +
                     " ) ,or press <ESC> to exit");
        screen.normalColours();
        screen.write("    ");
        const FieldResult answer = readField(screen, x.keyboard, kRateAnswerLength, false);
        screen.endLine();
        screen.endLine();
        if (answer.length == 0) reportLinkDown(x);
        const int number = rateNumber(answer.text.substr(0, static_cast<std::size_t>(answer.length)));
        if (number < 1 || number > kBaudCount) continue;
        x.link.settings.baud_index = number - 1;
        reopenPort(x, x.link.settings.baud_index);
        return;
    }
}

void reportLinkDown(Exchange& x) {
    TextScreen& screen = x.screen;
    screen.normalColours();
    screen.endLine();
    for (const char* line : {"CAUTION", "RS-232C NOT OPERATING", "PRESS 'Q' TO EXIT"}) {
        screen.write(line);
        screen.endLine();
    }
    x.link.succeeded = false;
    throw CommandAbandoned();
}

SerialFault serialFaultOf(Failure kind) {
    switch (kind) {
        case Failure::SerialTimeout:
        case Failure::SerialDeviceFault:
        case Failure::SerialIoError: return SerialFault::LineFault;
        case Failure::SerialUnavailable: return SerialFault::PortLost;
        case Failure::SerialOverflow: return SerialFault::Overflow;
        default: return SerialFault::None;
    }
}

bool isLineOrPortFault(SerialFault fault) {
    return fault == SerialFault::LineFault || fault == SerialFault::PortLost;
}

void recoverFromSerialFault(Exchange& x, SerialFault fault) {
    ProgrammerLink& link = x.link;
    link.succeeded = false;
    switch (fault) {
        case SerialFault::LineFault:
            if (link.checking_connection) return;
            if (checkConnection(x) == LinkCheck::Answered) {
                link.succeeded = false;
                return;
            }
            throw CommandAbandoned();
        case SerialFault::PortLost:
            if (link.in_fallback) reportLinkDown(x);
            fallBackToAlternatePort(x);
            link.succeeded = false;
            return;
        case SerialFault::Overflow:
        case SerialFault::None:
            return;
    }
}

void fallBackToAlternatePort(Exchange& x) {
    SerialSettings& settings = x.link.settings;
    std::swap(settings.primary_port, settings.alternate_port);
    ScopedSet fallback(x.link.in_fallback, true);
    selectBaudRate(x);
}

}  // namespace orbi
