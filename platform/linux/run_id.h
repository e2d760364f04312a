#pragma once
// The id of an unattended run: 128 random bits from the kernel (getrandom), as 32 lower-case
// hexadecimal digits, unique across stations and restarts without any record kept of ids
// given before.

#include <string>

namespace orbi {

// Throws PlatformError(Other) when the kernel gives no random bytes.
std::string newRunId();

}  // namespace orbi
