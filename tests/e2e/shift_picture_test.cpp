// orbi743 --report LOG --svg FILE: the picture of a run of a dozen sets, rendered by
// rsvg-convert, its colour at the centre of each part's square held to the verdict the log
// gives that part; each socket's yield bar to the parts of the log; and the document standing
// alone.

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSets = 12;
constexpr int kSockets = 4;

enum class Shown { Passed, Failed, Unfinished, NoPart };

// The verdict of each part of the log: a pattern with failures and unfinished parts spread
// over the sockets, and socket 4 of set 6 left without a part.
Shown verdictOf(int set, int socket) {
    if (set == 6 && socket == 4) return Shown::NoPart;
    if ((set * socket) % 7 == 3) return Shown::Failed;
    if ((set + socket) % 11 == 0) return Shown::Unfinished;
    return Shown::Passed;
}

// The colours the picture gives each verdict, as its documentation names them.
std::array<int, 3> colourOf(Shown v) {
    switch (v) {
    case Shown::Passed: return {0x2e, 0x9e, 0x44};
    case Shown::Failed: return {0xd6, 0x27, 0x28};
    case Shown::Unfinished: return {0xf0, 0xb4, 0x00};
    case Shown::NoPart: break;
    }
    return {0xff, 0xff, 0xff};
}

std::string runLog() {
    const std::string id = "\"run_id\":\"0123456789abcdef0123456789abcdef\"";
    std::string log =
        "{\"time\":\"2027-01-04T04:00:00Z\"," + id +
        ",\"run\":\"start\",\"job\":\"burn.job\",\"port\":\"/dev/ttyUSB0\",\"programmer\":"
        "\"V2.10\",\"files\":[{\"file\":\"FW.HEX\",\"bytes\":32768,\"sha256\":\"" +
        std::string(64, 'a') + "\"}]}\n";
    for (int set = 1; set <= kSets; ++set) {
        for (int socket = 1; socket <= kSockets; ++socket) {
            const Shown v = verdictOf(set, socket);
            if (v == Shown::NoPart) continue;
            log += "{\"time\":\"2027-01-04T04:01:00Z\"," + id +
                   ",\"record\":\"part\",\"set\":" + std::to_string(set) +
                   ",\"socket\":" + std::to_string(socket) + ",\"device\":\"110C\",\"verdict\":\"" +
                   (v == Shown::Passed   ? "passed"
                    : v == Shown::Failed ? "failed"
                                         : "unfinished") +
                   "\",\"steps\":[]" +
                   (v == Shown::Failed ? ",\"failed_step\":\"PROGRAM\",\"reason\":\"DEVICE ERROR\""
                                       : "") +
                   (v == Shown::Unfinished ? ",\"failed_step\":\"VERIFY\",\"reason\":\"line lost\""
                                           : "") +
                   ",\"seconds\":1.5}\n";
        }
        log += "{\"time\":\"2027-01-04T04:01:00Z\"," + id +
               ",\"record\":\"set\",\"set\":" + std::to_string(set) +
               ",\"verdict\":\"failed\",\"parts\":{\"passed\":0,\"failed\":0,"
               "\"unfinished\":0},\"seconds\":2.5}\n";
    }
    log += "{\"time\":\"2027-01-04T04:10:00Z\"," + id +
           ",\"run\":\"end\",\"status\":1,\"seconds\":61.5}\n";
    return log;
}

struct Square {
    int x, y, width, height;
};

TEST_F(E2eTest, TheShiftPictureShowsEachPartInItsVerdictsColour) {
    if (runShell("command -v rsvg-convert", scratch(), inScratch("shell.txt")) != 0)
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    writeFile("run.log", runLog());
    const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
    ASSERT_EQ(runShell(exe.string() + " --report run.log --svg shift.svg >report.txt 2>errors.txt",
                       scratch(), inScratch("shell.txt")),
              0)
        << readFile("errors.txt");
    EXPECT_EQ(readFile("errors.txt"), "");
    EXPECT_NE(readFile("report.txt").find("0123456789abcdef"), std::string::npos)
        << "the text report is printed beside the picture";
    const std::string svg = readFile("shift.svg");
    for (const char* foreign : {"<script", "href", "url(", "@import", "<image", "<foreignObject"})
        EXPECT_EQ(svg.find(foreign), std::string::npos) << foreign << " in\n" << svg;
    for (const char* fact : {"0123456789abcdef0123456789abcdef", "110C", "FW.HEX",
                             "aaaaaaaaaaaaaaaa", "2027-01-04T04:00:00Z", "61.5 s"})
        EXPECT_NE(svg.find(fact), std::string::npos) << fact << " not in the picture's text";
    ASSERT_EQ(runShell("rsvg-convert shift.svg -o shift.png", scratch(), inScratch("shell.txt")), 0)
        << readFile("shell.txt");

    // The squares of the parts and the sets and sockets their titles name.
    const std::regex square(
        R"re(<rect class="part" x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)"[^>]*><title>set (\d+), socket (\d+): ([^<]*)</title>)re");
    std::map<std::pair<int, int>, Square> squares;
    std::map<std::pair<int, int>, std::string> titles;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), square);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::pair<int, int> part{std::stoi(m[5]), std::stoi(m[6])};
        EXPECT_EQ(squares.count(part), 0u)
            << "set " << part.first << " socket " << part.second << " twice";
        squares[part] = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        titles[part] = m[7];
    }
    ASSERT_EQ(squares.size(), static_cast<std::size_t>(kSets * kSockets)) << svg;

    std::string points;
    std::vector<std::pair<int, int>> order;
    for (const auto& [part, s] : squares) {
        points +=
            " " + std::to_string(s.x + s.width / 2) + " " + std::to_string(s.y + s.height / 2);
        order.push_back(part);
    }
    const std::string script = (fs::path(ORBI_E2E_SOURCE_DIR) / "png_pixels.py").string();
    ASSERT_EQ(runShell("python3 " + script + " shift.png" + points + " >pixels.txt", scratch(),
                       inScratch("shell.txt")),
              0)
        << readFile("shell.txt");
    std::istringstream pixels(readFile("pixels.txt"));
    for (const auto& part : order) {
        std::array<int, 3> got{};
        ASSERT_TRUE(pixels >> got[0] >> got[1] >> got[2]) << readFile("pixels.txt");
        const Shown v = verdictOf(part.first, part.second);
        EXPECT_EQ(got, colourOf(v)) << "set " << part.first << ", socket " << part.second;
        const char* title = v == Shown::Failed       ? "failed at PROGRAM (DEVICE ERROR)"
                            : v == Shown::Unfinished ? "unfinished before VERIFY (line lost)"
                            : v == Shown::Passed     ? "passed"
                                                     : "no part";
        EXPECT_EQ(titles[part], title) << "set " << part.first << ", socket " << part.second;
    }

    // Each socket's bar: as tall as its yield (parts passed of those finished) of 60 pixels.
    const std::regex bar(
        R"re(<rect class="yield" x="(\d+)" y="(\d+)" width="\d+" height="(\d+)"[^>]*><title>socket (\d+):)re");
    int bars = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator();
         ++it) {
        const int socket = std::stoi((*it)[4]);
        int passed = 0, finished = 0;
        for (int set = 1; set <= kSets; ++set) {
            const Shown v = verdictOf(set, socket);
            passed += v == Shown::Passed;
            finished += v == Shown::Passed || v == Shown::Failed;
        }
        EXPECT_EQ(std::stoi((*it)[3]), static_cast<int>(std::lround(60.0 * passed / finished)))
            << "socket " << socket;
        ++bars;
    }
    EXPECT_EQ(bars, kSockets) << svg;
}

}  // namespace
}  // namespace orbi::e2e
