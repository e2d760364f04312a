// The device library reader's fuzz body over its corpus and over pseudo-random contents.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/device_library_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(DevicesLibraryFuzzReplay, AnyContentOpensFindsAndReadsOrFails) {
    replayFuzzBody("device_library_fuzz", runDeviceLibraryFuzz, "---  AB 1108\r\n\r\n    ", 2000,
                   600);
}

}  // namespace
}  // namespace orbi::test
