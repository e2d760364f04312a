/*
 * Finds out whether the programmer answers and, when it does not, restores the link with the
 * operator's help or abandons the command. A check sends probes; if they fail, the operator picks
 * a rate, the port is reopened and the probes run again. Serial faults met on the way come back in
 * through recoverFromSerialFault, so the link's checking_connection and in_fallback flags mark a
 * recovery under way and keep it from nesting without end.
 */
#include "link/connection.h"

#include "ui/link_questions.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "platform/scoped_set.h"
#include "records/abandon.h"

namespace orbi {

namespace {

constexpr int kProbes = 3;

// Up to three probes; done when one is answered with the ready prompt. A probe fails by
// time-out (nothing shown) or by a failure reply (its status message is shown).
StepEnd probe(Exchange& x) {
    StepEnd end;
    for (int i = 0; i < kProbes && !end.done; ++i) {
        const Reply reply = sendProbe(x);
        end = {reply.succeeded(), later(end.shown, reply.status)};
    }
    return end;
}

}  // namespace

ShownMessage establishLink(Exchange& x) {
    const LinkChecked checked = checkConnection(x);
    if (checked.check != LinkCheck::Answered) return checked.shown;
    return later(checked.shown, queryConfiguration(x).status);
}

LinkChecked checkConnection(Exchange& x) {
    // Set before the first probe: a line fault inside a probe then comes back as a failed reply,
    // which counts as one probe lost, instead of starting a nested check.
    ScopedSet checking(x.link.checking_connection, true);
    const StepEnd probed = probe(x);
    if (probed.done) return {LinkCheck::Answered, probed.shown};
    return {LinkCheck::Restored, later(probed.shown, offerBaudChange(x))};
}

ShownMessage offerBaudChange(Exchange& x) {
    ScopedSet checking(x.link.checking_connection, true);
    // Repeats for as long as the operator answers yes and the programmer stays silent.
    ShownMessage shown;
    for (;;) {
        // reportLinkDown throws, so a "no" leaves the loop here.
        if (!x.questions.changeRate()) reportLinkDown(x);
        selectBaudRate(x);
        const StepEnd probed = probe(x);
        shown = later(shown, probed.shown);
        if (probed.done) return later(shown, queryConfiguration(x).status);
    }
}

void selectBaudRate(Exchange& x) {
    const std::optional<int> rate = x.questions.chooseRate();
    if (!rate) reportLinkDown(x);
    // Stored before the port is opened, because ensureOpen opens a port left closed at this index.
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

ShownMessage recoverFromSerialFault(Exchange& x, SerialFault fault) {
    ProgrammerLink& link = x.link;
    switch (fault) {
    case SerialFault::LineFault: {
        if (link.checking_connection) return {};
        const LinkChecked checked = checkConnection(x);
        if (checked.check == LinkCheck::Answered) return checked.shown;
        throw CommandAbandoned(checked.shown);
    }
    case SerialFault::PortLost:
        if (link.in_fallback) reportLinkDown(x);
        fallBackToAlternatePort(x);
        return {};
    case SerialFault::Overflow:
    case SerialFault::None: return {};
    }
    return {};
}

void fallBackToAlternatePort(Exchange& x) {
    SerialSettings& settings = x.link.settings;
    // The exchange outlasts this call, so later openings use the other name.
    std::swap(settings.primary_port, settings.alternate_port);
    // Covers the reopening inside selectBaudRate: if this port is lost too, the recovery reports
    // the link down instead of swapping the names back.
    ScopedSet fallback(x.link.in_fallback, true);
    selectBaudRate(x);
}

}  // namespace orbi
