#pragma once
// The key source of an unattended run: nobody types. A look finds nothing at once; a finite
// wait sleeps its time (waking on a termination signal, which it throws as
// TerminationRequested), so that the console's timing is that of a keyboard nobody touches.

#include "platform/keyboard.h"

namespace orbi {

class NoKeys : public KeySource {
public:
    std::optional<std::uint8_t> readByte(Millis timeout) override;
};

}  // namespace orbi
