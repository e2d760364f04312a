// The serial-format file's fuzz body over its corpus and over pseudo-random contents.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/format_file_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(SettingsFormatFileFuzzReplay, AnyContentGivesAFormat) {
    replayFuzzBody("format_file_fuzz", runFormatFileFuzz, "  123045.+-eE\r\n\t", 2000, 40);
}

}  // namespace
}  // namespace orbi::test
