// The fuzz bodies of the reply assembly and of the configuration's reply parsers over their
// corpora and over pseudo-random replies.

#include <gtest/gtest.h>

#include "tests/fuzz/configuration_fuzz_body.h"
#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/reply_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(LinkReplyFuzzReplay, ArbitraryArrivalsKeepTheAssemblyToItsRules) {
    // Terminator characters, pieces of every length, time steps and a flood now and then.
    replayFuzzBody("reply_fuzz", runReplyFuzz, std::string(">?F\r\n0123AB\x03\x05\x83\x90\xC1", 16),
                   2000, 300);
}

TEST(LinkConfigurationFuzzReplay, ArbitraryRepliesKeepTheFieldsInShape) {
    replayFuzzBody("configuration_fuzz", runConfigurationFuzz,
                   std::string("0123456789ABCDEF/ >?\r\n\x05\x0c\x1c\x24\x2b\x40", 28), 2000, 200);
}

}  // namespace
}  // namespace orbi::test
