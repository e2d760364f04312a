// The command-line parser's fuzz body over its corpus and over pseudo-random lines.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/parser_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(ConsoleParserFuzzReplay, ArbitraryLinesAreRefusedOrTakenInBounds) {
    replayFuzzBody("parser_fuzz", runParserFuzz, "PCDLRXSTVMIBEFHQU?  ,,0123456789ABCDEFG\r", 2000,
                   120);
}

}  // namespace
}  // namespace orbi::test
