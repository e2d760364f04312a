#pragma once
// One fuzz run of the simulated programmer's input side: arbitrary bytes, split into steps
// of line input, time, rate changes and control calls, must never crash, hang or let the
// programmer's buffers grow without bound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "simulator/programmer.h"

namespace orbi {

// False when a bound is broken: the log beyond its limit, or output that never ends.
inline bool runSimFuzz(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return true;
    static constexpr int kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200};
    static constexpr const char* kDevices[] = {"110C", "4107", "210C", "3108",
                                               "1108", "9F9F", "",     "5110"};
    SimulatorConfig cfg;
    cfg.ram_size = 0x1000u << (data[0] & 3);  // 4K .. 32K
    cfg.device_code = kDevices[(data[0] >> 2) & 7];
    cfg.pacing = (data[0] & 0x20) != 0;
    cfg.log_limit = 64;
    for (std::size_t s = 0; s < 4; ++s)
        cfg.sockets[s] = SocketStart{kDevices[(data[1] >> (2 * s)) & 3], ((data[1] >> s) & 1) != 0};
    SimulatedProgrammer sim(cfg);
    TimePoint now{};
    sim.pcLineSettings(9600, now);
    std::size_t delivered = 0;
    std::size_t i = 2;
    while (i < size) {
        const std::uint8_t op = data[i++];
        const std::size_t n = std::min<std::size_t>(op & 0x3F, size - i);
        switch (op >> 6) {
        case 0:
        case 1:  // bytes on the line; the low six bits give the count
            sim.receive(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
            i += n;
            break;
        case 2:  // time passes: up to 63 x 16 ms
            now += std::chrono::milliseconds(16 * (op & 0x3F));
            break;
        default:  // a rate change or a control call
            switch (op & 0x0F) {
            case 0: sim.pcLineSettings(kRates[(op >> 4) & 3], now); break;
            case 1: sim.pcLineSettings(9600, now); break;
            case 2: sim.setSilent((op & 0x10) != 0); break;
            case 3: sim.failNext(0x08000000u); break;
            case 4: sim.faultNext((op & 0x10) ? ReplyFault::Short : ReplyFault::Malformed); break;
            case 5: sim.setPieces((op & 0x10) != 0, std::chrono::milliseconds(5)); break;
            case 6: sim.hangUp(); break;
            case 7: sim.reconnect(); break;
            case 8: sim.setBaud(kRates[(op >> 4) & 7]); break;
            case 9:
                sim.putDevice(1 + ((op >> 4) & 3), kDevices[(op >> 4) & 3], (op & 0x10) != 0);
                break;
            case 10: sim.removeDevice(1 + ((op >> 4) & 3)); break;
            default: sim.setPacing((op & 0x10) != 0); break;
            }
            break;
        }
        delivered += sim.transmit(now).size();
        if (sim.log().size() > 64) return false;
    }
    // Everything scheduled comes out in bounded time once the PC side listens at the rate.
    sim.pcLineSettings(sim.baud(), now);
    for (int k = 0; k < 100000; ++k) {
        const auto next = sim.nextByteTime();
        if (!next) break;
        now = std::max(now, *next);
        delivered += sim.transmit(now).size();
    }
    (void)delivered;
    return !sim.nextByteTime();
}

}  // namespace orbi
