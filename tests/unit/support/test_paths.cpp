// Gives every test program the folders of the built programs and of the sample files, unless
// the environment names others: ORBI_BIN_DIR (sim743, orbi743) and ORBI_DATA_DIR
// (DEVICE.743, SETUP.TXT). The values come from the build.

#include <cstdlib>

namespace {

struct TestPaths {
    TestPaths() {
        setenv("ORBI_BIN_DIR", ORBI_BUILD_BIN_DIR, 0);
        setenv("ORBI_DATA_DIR", ORBI_SOURCE_DATA_DIR, 0);
    }
};

const TestPaths paths;

}  // namespace
