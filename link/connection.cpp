#include "link/connection.h"

#include "ui/link_questions.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "platform/scoped_set.h"
#include "records/abandon.h"

namespace orbi {

namespace {

constexpr int kProbes = 3;

// Up to three probes; true when one is answered with the ready prompt. A probe fails by
// time-out (nothing shown) or by a failure reply (its status message is shown).
bool probe(Exchange& x) {
    for (int i = 0; i < kProbes; ++i)
        if (sendProbe(x).succeeded()) return true;
    return false;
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
    // Repeats for as long as the operator answers yes and the programmer stays silent.
    for (;;) {
        if (!x.questions.changeRate()) reportLinkDown(x);
        selectBaudRate(x);
        if (probe(x)) {
            queryConfiguration(x);
            return;
        }
    }
}

void selectBaudRate(Exchange& x) {
    const std::optional<int> rate = x.questions.chooseRate();
    if (!rate) reportLinkDown(x);
    x.link.settings.baud_index = *rate;
    reopenPort(x, x.link.settings.baud_index);
}

void reportLinkDown(Exchange& x) {
    x.questions.linkDown();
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
    switch (fault) {
    case SerialFault::LineFault:
        if (link.checking_connection) return;
        if (checkConnection(x) == LinkCheck::Answered) return;
        throw CommandAbandoned();
    case SerialFault::PortLost:
        if (link.in_fallback) reportLinkDown(x);
        fallBackToAlternatePort(x);
        return;
    case SerialFault::Overflow:
    case SerialFault::None: return;
    }
}

void fallBackToAlternatePort(Exchange& x) {
    SerialSettings& settings = x.link.settings;
    std::swap(settings.primary_port, settings.alternate_port);
    ScopedSet fallback(x.link.in_fallback, true);
    selectBaudRate(x);
}

}  // namespace orbi
