/*
 * Fills a 16-byte buffer from the kernel, then spells it as hexadecimal; a failure throws, so no
 * partly filled id is returned.
 */
#include "platform/linux/run_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/failure.h"

namespace orbi {

std::string newRunId() {
    std::array<std::uint8_t, 16> bits{};
    std::size_t got = 0;
    while (got < bits.size()) {
        // Blocks only before the kernel's pool is first seeded, at boot.
        const ssize_t n = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw PlatformError(Failure::Other, std::string("no random bytes for the run id: ") +
                                                    std::strerror(errno));
        // A short read keeps its bytes: after 10 of 16, the next call asks for 6 at offset 10.
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const std::uint8_t b : bits) {
        // High half first, zeros kept: 0x0A gives "0a", so the id's length is fixed.
        id.push_back(kDigits[b >> 4]);
        id.push_back(kDigits[b & 0xF]);
    }
    return id;
}

}  // namespace orbi
