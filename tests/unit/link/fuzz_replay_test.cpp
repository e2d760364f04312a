// The reply assembly's fuzz body over its corpus and over pseudo-random arrivals.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/reply_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(LinkReplyFuzzReplay, ArbitraryArrivalsKeepTheAssemblyToItsRules) {
    // Terminator characters, pieces of every length, time steps and a flood now and then.
    replayFuzzBody("reply_fuzz", runReplyFuzz, std::string(">?F\r\n0123AB\x03\x05\x83\x90\xC1", 16),
                   2000, 300);
}

}  // namespace
}  // namespace orbi::test
