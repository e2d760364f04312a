/*
 * Cuts the received bytes into lines at each CR, picks at most one reply for a line and queues its
 * pieces with the times they are due. The waiting pieces stay sorted by time, so sending needs
 * only the front of the queue. Time comes in with the calls; no clock is read.
 */
#include "platform/fake/scripted_peer.h"

#include <algorithm>

namespace orbi {

void ScriptedPeer::on(const std::string& line, std::string reply, Duration delay) {
    table_[line] = Reply{{std::move(reply)}, delay, Duration{1000}};
}

void ScriptedPeer::onPieces(const std::string& line, std::vector<std::string> pieces,
                            Duration gap) {
    table_[line] = Reply{std::move(pieces), Duration{1000}, gap};
}

void ScriptedPeer::next(std::string reply, Duration delay) {
    queue_.push_back(Reply{{std::move(reply)}, delay, Duration{1000}});
}

void ScriptedPeer::pcLineSettings(int baud, TimePoint) { pc_baud = baud; }

void ScriptedPeer::receive(std::string_view bytes, TimePoint now) {
    raw.append(bytes);
    for (char c : bytes) {
        if (c != '\r') {
            partial_.push_back(c);
            continue;
        }
        std::string line = std::move(partial_);
        partial_.clear();
        lines.push_back(line);
        // The line is already recorded, and no queued reply is used up. pc_baud starts at 0, so a
        // nonzero own_baud gets no answer until a rate is set.
        if (silent || (own_baud != 0 && own_baud != pc_baud)) continue;
        if (responder) {
            if (auto r = responder(line)) {
                schedule(Reply{{*r}, Duration{1000}, Duration{1000}}, now);
                continue;
            }
        }
        if (!queue_.empty()) {
            schedule(queue_.front(), now);
            queue_.pop_front();
        } else if (auto it = table_.find(line); it != table_.end()) {
            schedule(it->second, now);
        } else if (!fallback.empty()) {
            schedule(Reply{{fallback}, Duration{1000}, Duration{1000}}, now);
        }
    }
}

void ScriptedPeer::schedule(const Reply& r, TimePoint now) {
    TimePoint t = now + r.delay;
    // A reply never overtakes what is waiting: with the last piece due at 5000, one computed for
    // 3000 starts at 5000, behind it.
    if (!outgoing_.empty()) t = std::max(t, outgoing_.back().first);
    for (const auto& piece : r.pieces) {
        outgoing_.emplace_back(t, piece);
        t += r.gap;
    }
}

void ScriptedPeer::inject(std::string bytes, TimePoint when) {
    // Bytes with a time equal to a waiting piece's go after it, which keeps the order by time.
    auto pos = std::find_if(outgoing_.begin(), outgoing_.end(),
                            [&](const auto& e) { return e.first > when; });
    outgoing_.insert(pos, {when, std::move(bytes)});
}

std::string ScriptedPeer::transmit(TimePoint now) {
    std::string out;
    while (!outgoing_.empty() && outgoing_.front().first <= now) {
        out += outgoing_.front().second;
        outgoing_.pop_front();
    }
    return out;
}

std::optional<TimePoint> ScriptedPeer::nextByteTime() {
    if (outgoing_.empty()) return std::nullopt;
    return outgoing_.front().first;
}

}  // namespace orbi
