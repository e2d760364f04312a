/*
 * Builds the objects a run needs and hooks the optional trace, log and progress meter into the
 * program state by pointer; `finish` then collects what went wrong with the first two.
 */
#include "console/wiring.h"

#include <ctime>

namespace orbi {

std::string traceHeading() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char when[32] = "";
    // The text is 19 characters, well within the buffer; if the local time cannot be had, `when`
    // stays empty.
    if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("orbi743 started ") + when;
}

// Members are built in the order of the header, so `files_` and `clock_` exist before `state_` is
// given them.
ConsoleWiring::ConsoleWiring(FrontEnd front, const SerialDevices& devices, OutputFiles out)
    : port_(devices),
      state_(front.screen, front.keyboard, files_, clock_, port_, front.unattended) {
    state_.samples = sample_folder_.samples();
    if (out.trace) {
        trace_.emplace(*out.trace, clock_, traceHeading());
        setTrafficTrace(state_.link, &*trace_);
    }
    if (out.log) {
        log_.emplace(*out.log, state_.messages.table);
        state_.command_listener = &*log_;
    }
}

ProgressMeter& ConsoleWiring::showProgressAt(ProgressSink& sink) {
    progress_.emplace(sink, clock_);
    state_.exchange_events.showProgressAt(&*progress_);
    return *progress_;
}

std::vector<std::string> ConsoleWiring::finish() {
    std::vector<std::string> stopped;
    if (trace_) {
        // Flushed before `failure()` is asked, so that an error in writing the last held lines is
        // reported too.
        trace_->flush();
        if (!trace_->failure().empty())
            stopped.push_back("the trace stopped: " + trace_->failure());
    }
    if (log_ && !log_->failure().empty())
        stopped.push_back("the result log stopped: " + log_->failure());
    return stopped;
}

}  // namespace orbi
