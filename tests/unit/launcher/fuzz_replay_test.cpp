// The PROG.TYP reader's fuzz body over its corpus and over pseudo-random contents.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/prog_typ_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(LauncherProgTypFuzzReplay, AnyContentGivesAModelOrTheFileFailure) {
    replayFuzzBody("prog_typ_fuzz", runProgTypFuzz, "   123049,\r\n.", 2000, 40);
}

}  // namespace
}  // namespace orbi::test
