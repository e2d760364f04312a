/*
 * Never yields a byte; a negative timeout waits until a termination signal throws.
 */
#include "platform/linux/no_keys.h"

#include "platform/linux/signals.h"

namespace orbi {

std::optional<std::uint8_t> NoKeys::readByte(Millis timeout) {
    if (timeout != Millis{0}) pollOrTerminate(nullptr, 0, timeout);
    return std::nullopt;
}

}  // namespace orbi
