#pragma once
// The replay of a fuzz body in the normal test suite: every input of the target's committed
// corpus (ORBI_FUZZ_CORPUS_DIR/<target>, see tests/unit/support/test_paths.cpp), then
// deterministic pseudo-random inputs drawn mostly from an alphabet of the bytes that matter
// to the body, so that every build (with the sanitizers) runs it over inputs of both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace orbi::test {

using FuzzBody = bool (*)(const std::uint8_t* data, std::size_t size);

// An input as hex digits, for the message of a failure (to be put into the corpus).
inline std::string hexOfInput(const std::vector<std::uint8_t>& input) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : input) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The files of the target's corpus, in name order.
inline std::vector<std::filesystem::path> corpusFiles(const std::string& target) {
    const char* dir = std::getenv("ORBI_FUZZ_CORPUS_DIR");
    std::vector<std::filesystem::path> files;
    if (!dir) return files;
    const std::filesystem::path folder = std::filesystem::path(dir) / target;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs `body` over the corpus of `target` (which must not be empty) and over `random_runs`
// inputs of up to `max_size` bytes.
inline void replayFuzzBody(const std::string& target, FuzzBody body, const std::string& alphabet,
                           int random_runs, std::size_t max_size) {
    const auto files = corpusFiles(target);
    EXPECT_FALSE(files.empty()) << "no corpus for " << target;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_TRUE(body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << path;
    }
    std::mt19937 gen(743);
    for (int run = 0; run < random_runs; ++run) {
        std::vector<std::uint8_t> input(gen() % (max_size + 1));
        for (auto& b : input) {
            const auto r = static_cast<unsigned>(gen());
            b = (r & 7) == 0 || alphabet.empty()
                    ? static_cast<std::uint8_t>(r >> 8)
                    : static_cast<std::uint8_t>(alphabet[(r >> 8) % alphabet.size()]);
        }
        ASSERT_TRUE(body(input.data(), input.size()))
            << target << ", random input " << run << ": " << hexOfInput(input);
    }
}

}  // namespace orbi::test
