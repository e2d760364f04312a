// libFuzzer target for the simulated programmer's input side (configure with -DORBI_FUZZ=ON
// and CMAKE_CXX_COMPILER=clang++; run: sim_fuzz -max_total_time=120).

#include <cstdlib>

#include "tests/fuzz/sim_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!orbi::runSimFuzz(data, size)) std::abort();
    return 0;
}
