// The key decoder's fuzz body over its corpus and over pseudo-random terminal bytes.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/keys_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(PlatformKeysFuzzReplay, ArbitraryBytesDecodeIntoKnownKeys) {
    replayFuzzBody("keys_fuzz", runKeysFuzz,
                   std::string("\x1b[O~;0123456789ABCDPQRSHFjkM\x03\x7f\r\n\xff", 33), 3000, 64);
}

}  // namespace
}  // namespace orbi::test
