#pragma once
// The programmer models the launcher offers, in menu order, and the program of each.

#include <array>
#include <string_view>

namespace orbi {

struct ProgrammerModel {
    int number;                  // what the operator types, and what PROG.TYP holds
    std::string_view menu_text;  // shown in the model list and in the confirmation
    std::string_view program;    // the remote-control program of the model
};

inline constexpr std::array<ProgrammerModel, 3> kModels{{
    {1, " 716 UNIVERSAL PROGRAMMER ", "orbi716"},
    {2, " 742 PORTABLE PROGRAMMER ", "orbi742"},
    {3, " 743 SET PROGRAMMER ", "orbi743"},
}};

// Bounds the stored number and the typed number alike.
inline constexpr int kModelCount = static_cast<int>(kModels.size());

// The model of `number` (1 to kModelCount).
inline const ProgrammerModel& modelNumbered(int number) {
    return kModels[static_cast<std::size_t>(number - 1)];
}

}  // namespace orbi
