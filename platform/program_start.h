#pragma once
// Starting another program in place of the running one.

#include <string>
#include <vector>

namespace orbi {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Replaces the running program with the program `name` (a bare name; where it is looked
    // for is the implementation's), handing it `arguments` (the words after its name).
    // Returns only when it could not be started (throws PlatformError).
    virtual void replaceWith(const std::string& name,
                             const std::vector<std::string>& arguments) = 0;
};

}  // namespace orbi
