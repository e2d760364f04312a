// Gives every test program the folders of the built programs, of the sample files and of the
// fuzz corpora, unless the environment names others: ORBI_BIN_DIR (sim743, orbi743),
// ORBI_DATA_DIR (DEVICE.743, SETUP.TXT) and ORBI_FUZZ_CORPUS_DIR (one folder a fuzz target).
// The values come from the build.

#include <cstdlib>

namespace {

struct TestPaths {
    TestPaths() {
        setenv("ORBI_BIN_DIR", ORBI_BUILD_BIN_DIR, 0);
        setenv("ORBI_DATA_DIR", ORBI_SOURCE_DATA_DIR, 0);
        setenv("ORBI_FUZZ_CORPUS_DIR", ORBI_SOURCE_CORPUS_DIR, 0);
    }
};

const TestPaths paths;

}  // namespace
