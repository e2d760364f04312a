// The fuzz bodies of the serial-format file and of the setup description over their corpora
// and over pseudo-random contents.

#include <gtest/gtest.h>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/format_file_fuzz_body.h"
#include "tests/fuzz/setup_description_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(SettingsFormatFileFuzzReplay, AnyContentGivesAFormat) {
    replayFuzzBody("format_file_fuzz", runFormatFileFuzz, "  123045.+-eE\r\n\t", 2000, 40);
}

TEST(SettingsSetupDescriptionFuzzReplay, AnyContentGivesNineteenItemsOrTheFileFailure) {
    replayFuzzBody("setup_description_fuzz", runSetupDescriptionFuzz, "ITEM 0123459\r\n\r\n", 2000,
                   600);
}

}  // namespace
}  // namespace orbi::test
