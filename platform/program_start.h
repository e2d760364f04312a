#pragma once
// Starting another program in place of the running one.

#include <string>

namespace orbi {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Replaces the running program with the program `name` (a bare name; where it is looked
    // for is the implementation's). Returns only when it could not be started (throws
    // PlatformError).
    virtual void replaceWith(const std::string& name) = 0;
};

}  // namespace orbi
