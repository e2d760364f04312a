#pragma once
// srecord (srec_cat, srec_cmp), an independent reader and writer of Intel-HEX and Motorola
// files, for the tests of the streams: a scratch folder, files in it, and the tools run on
// them.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orbi::test {

// A folder of its own under /tmp, removed with everything in it.
class Scratch {
public:
    Scratch() {
        char tmpl[] = "/tmp/orbi-srecXXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) dir_ = made;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a command of the shell, its error output dropped; its exit status (0 success).
inline int runTool(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str());
}

inline std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen() & 0xFF);
    return v;
}

inline std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The records of a text file as the console streams them: the line ends removed.
inline std::string withoutLineEnds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// The srec_cat option of a serial format (1 INTEL-HEX, 2 MOTOROLA).
inline const char* srecFormat(int format) { return format == 1 ? "-intel" : "-motorola"; }

// The data of a text file of `format`, moved down by `offset` (the address of its first
// byte), as a binary image made by srec_cat; empty when srec_cat refuses the file.
inline std::string srecToBinary(const Scratch& tmp, const std::string& text, int format,
                                std::uint32_t offset) {
    writeBytes(tmp.path("in.txt"), text);
    std::remove(tmp.path("out.bin").c_str());
    if (runTool("srec_cat " + tmp.path("in.txt") + " " + srecFormat(format) + " -offset -" +
                std::to_string(offset) + " -o " + tmp.path("out.bin") + " -binary") != 0)
        return {};
    return readBytes(tmp.path("out.bin"));
}

// A text file of `format` made by srec_cat from `data` placed at `address`; `options` are
// further srec_cat output options (record length, address length).
inline std::string binaryToSrec(const Scratch& tmp, const std::string& data, int format,
                                std::uint32_t address, const std::string& options = {}) {
    writeBytes(tmp.path("in.bin"), data);
    std::remove(tmp.path("out.txt").c_str());
    if (runTool("srec_cat " + tmp.path("in.bin") + " -binary -offset " + std::to_string(address) +
                " -o " + tmp.path("out.txt") + " " + srecFormat(format) + " " + options) != 0)
        return {};
    return readBytes(tmp.path("out.txt"));
}

}  // namespace orbi::test
