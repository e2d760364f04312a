#pragma once
// The sample files of data/ (DEVICE.743, SETUP.TXT) as bytes, from the folder ORBI_DATA_DIR
// names (set by the build, see test_paths.cpp).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orbi::test {

inline std::string sampleFile(const std::string& name) {
    const char* dir = std::getenv("ORBI_DATA_DIR");
    const std::string path = std::string(dir ? dir : "data") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace orbi::test
