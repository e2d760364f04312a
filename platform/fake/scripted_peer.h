#pragma once
// A far end for unit tests of the exchange: it answers each line the program sends from a
// table of canned replies, after a delay, optionally in pieces. Lines end with CR; anything
// written without a CR is kept until one comes.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_peer.h"

namespace orbi {

class ScriptedPeer final : public LinePeer {
public:
    struct Reply {
        std::vector<std::string> pieces;  // sent one after the other
        Duration delay{1000};             // before the first piece
        Duration gap{1000};               // between pieces
    };

    // Reply to every line equal to `line` (without its CR). Later calls replace earlier ones.
    void on(const std::string& line, std::string reply, Duration delay = Duration{1000});
    void onPieces(const std::string& line, std::vector<std::string> pieces,
                  Duration gap = Duration{1000});
    // Replies used once, in order, before the table (for a sequence of different answers).
    void next(std::string reply, Duration delay = Duration{1000});
    // Reply to lines with no entry; empty: stay silent.
    std::string fallback = ">\r\n";
    // Answer only when the PC side runs at this rate (0: any rate).
    int own_baud = 0;
    // Answer nothing at all.
    bool silent = false;
    // Called with each complete line; may return a reply that overrides the table.
    std::function<std::optional<std::string>(const std::string&)> responder;

    std::vector<std::string> lines;  // every complete line received, in order
    std::string raw;                 // every byte received
    int pc_baud = 0;

    void pcLineSettings(int baud, TimePoint now) override;
    void receive(std::string_view bytes, TimePoint now) override;
    std::string transmit(TimePoint now) override;
    std::optional<TimePoint> nextByteTime() override;
    // Puts bytes on the line at `when` without a line to answer (a stray or late reply).
    void inject(std::string bytes, TimePoint when);

private:
    void schedule(const Reply& r, TimePoint now);
    std::map<std::string, Reply> table_;
    std::deque<Reply> queue_;
    std::string partial_;
    std::deque<std::pair<TimePoint, std::string>> outgoing_;
};

}  // namespace orbi
