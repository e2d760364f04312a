// The libFuzzer entry of every fuzz target: the body ORBI_FUZZ_BODY from the header
// ORBI_FUZZ_HEADER (tests/fuzz/CMakeLists.txt). An input that breaks a rule of the body
// aborts, so that the fuzzer keeps it. Run them with scripts/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include ORBI_FUZZ_HEADER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!orbi::ORBI_FUZZ_BODY(data, size)) std::abort();
    return 0;
}
