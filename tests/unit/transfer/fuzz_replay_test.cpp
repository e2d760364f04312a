// The fuzz body of the RECEIVE chunk cut over its corpus and over pseudo-random replies.

#include <gtest/gtest.h>

#include <string>

#include "tests/fuzz/chunk_cut_fuzz_body.h"
#include "tests/fuzz/corpus_replay.h"

namespace orbi::test {
namespace {

TEST(TransferChunkCutFuzzReplay, ArbitraryRepliesCutIntoTheirOwnParts) {
    // Terminators, record marks and type digits, hex digits and a NUL.
    replayFuzzBody("chunk_cut_fuzz", runChunkCutFuzz,
                   std::string(">?F\r\n:S1239780AB\x00\x20\x40", 18), 2000, 120);
}

}  // namespace
}  // namespace orbi::test
