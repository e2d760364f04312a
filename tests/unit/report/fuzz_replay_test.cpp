// The shift report reader's fuzz body over its corpus and over pseudo-random logs.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/report_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(ReportFuzzReplay, AnyBytesGiveTheSameFiguresInOnePieceAndInMany) {
    replayFuzzBody(
        "report_fuzz", runReportFuzz,
        "{}[]\":,\n  0123.-\\\"run_id\"record\"part\"set\"socket\"verdict\"passed\"failed"
        "\"unfinished\"run\"start\"end\"files\"sha256\"serial\"number\"spent\"true\"seconds",
        3000, 300);
}

}  // namespace
}  // namespace orbi::test
