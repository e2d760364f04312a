// --log FILE (ORBI_LOG): every command the console runs at the keyboard appends its record,
// one JSON object a line, when it ends; each record is read back with the JSON library and
// checked field by field. A log that cannot be opened stops the start; one that fails later
// stops the log, not the console, which says so when it ends.

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class E2eResultLog : public E2eTest {
protected:
    // The log's records; fails the test on a line that is no JSON object.
    std::vector<Json> records(const std::string& name = "results.log") const {
        std::vector<Json> out;
        std::istringstream in(readFile(name));
        for (std::string line; std::getline(in, line);) {
            Json j = Json::parse(line, nullptr, false);
            EXPECT_TRUE(j.is_object()) << line;
            out.push_back(std::move(j));
        }
        return out;
    }

    ConsoleOptions withLog() const {
        ConsoleOptions console;
        console.args = {"--log", inScratch("results.log").string()};
        return console;
    }
};

// What every command record holds besides what the command came to.
void expectCommonFields(const Json& r) {
    static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    ASSERT_TRUE(r.contains("time") && r["time"].is_string()) << r;
    EXPECT_TRUE(std::regex_match(r["time"].get<std::string>(), iso)) << r;
    ASSERT_TRUE(r.contains("seconds") && r["seconds"].is_number()) << r;
    EXPECT_GE(r["seconds"].get<double>(), 0.0) << r;
    EXPECT_LT(r["seconds"].get<double>(), 60.0) << r;
    EXPECT_EQ(r.value("device", "?"), "110C") << r;  // the simulator's device in force
    EXPECT_FALSE(r.contains("set")) << "only the production loop numbers sets: " << r;
    EXPECT_FALSE(r.contains("run")) << r;
}

TEST_F(E2eResultLog, TypedCommandsGiveTheirRecordsInOrder) {
    writeFile("results.log", "{\"earlier\":true}\n");  // appended to, never replaced
    ASSERT_TRUE(startToPrompt(quickSimulator(), withLog()));
    command("cl  0,10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("xyz \"a\"");  // quotes in the record's text
    ASSERT_TRUE(waitForOutputThenPrompt("COMMAND DOES NOT EXIST"));
    ASSERT_TRUE(control("fail-next 00001000"));
    command("cr 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("PORT DATA DOES NOT CORRESPOND TO RAM DATA"));
    command("p ?");
    ASSERT_TRUE(waitForOutputThenPrompt("PROGRAM"));
    // Each record is in the file when its command has ended, before the next is typed.
    EXPECT_EQ(records().size(), 5u) << readFile("results.log");
    command("q");
    ASSERT_TRUE(waitForExit(0));

    const std::vector<Json> r = records();
    ASSERT_EQ(r.size(), 6u) << readFile("results.log");
    EXPECT_EQ(r[0], Json({{"earlier", true}}));
    struct Want {
        const char* command;
        const char* outcome;
        const char* message;  // "" for none
        int number;           // 0 for none (the programmer's status has none)
    };
    const std::vector<Want> want = {
        {"CL 0,10", "done", "", 0},
        {"XYZ \"A\"", "failed", "COMMAND DOES NOT EXIST", 5},
        {"CR 0 10", "failed", "PORT DATA DOES NOT CORRESPOND TO RAM DATA", 0},
        {"P ?", "done", "", 0},
        {"Q", "done", "", 0},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Json& rec = r[i + 1];
        SCOPED_TRACE(rec.dump());
        expectCommonFields(rec);
        EXPECT_EQ(rec.value("command", "?"), want[i].command);
        EXPECT_EQ(rec.value("outcome", "?"), want[i].outcome);
        if (*want[i].message) EXPECT_EQ(rec.value("message", "?"), want[i].message);
        else EXPECT_FALSE(rec.contains("message"));
        if (want[i].number) EXPECT_EQ(rec.value("message_number", 0), want[i].number);
        else EXPECT_FALSE(rec.contains("message_number"));
        // None of these is an operation on the sockets' devices or a transfer.
        for (const char* field : {"sockets", "file", "bytes"})
            EXPECT_FALSE(rec.contains(field)) << field;
    }
}

// The device operations carry their sockets, the transfers their file and bytes.
TEST_F(E2eResultLog, DeviceOperationsAndTransfersCarryTheirResults) {
    const std::vector<std::string> hex = {":10000000000102030405060708090A0B0C0D0E0F78",
                                          ":00000001FF"};
    writeFile("FW.HEX", hex[0] + "\r\n" + hex[1] + "\r\n");
    ASSERT_TRUE(
        startToPrompt(quickSimulator({"--socket", "1=110C:blank", "--socket", "2=1108:blank",
                                      "--socket", "3=110C:blank", "--socket", "4=110C:blank"}),
                      withLog()));
    command("tx fw.hex 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("p 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("rx back.hex 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("q");
    ASSERT_TRUE(waitForExit(0));

    const std::vector<Json> r = records();
    ASSERT_EQ(r.size(), 4u) << readFile("results.log");
    for (const Json& rec : r) expectCommonFields(rec);
    EXPECT_EQ(r[0].value("command", "?"), "TX FW.HEX 0 10");
    EXPECT_EQ(r[0].value("file", "?"), "FW.HEX");
    // A text TRANSMIT moves its records without their line ends.
    EXPECT_EQ(r[0].value("bytes", -1), static_cast<long long>(hex[0].size() + hex[1].size()));
    EXPECT_FALSE(r[0].contains("sockets"));

    // Socket 2 holds another device: it fails, and shows no checksum; the command, ended
    // with "*** DONE ***" on the screen, is recorded as failed.
    const Json& p = r[1];
    EXPECT_EQ(p.value("outcome", "?"), "failed") << p;
    ASSERT_TRUE(p.contains("sockets") && p["sockets"].is_array() && p["sockets"].size() == 4) << p;
    for (int k = 0; k < 4; ++k) {
        const Json& sock = p["sockets"][static_cast<std::size_t>(k)];
        EXPECT_EQ(sock.value("socket", 0), k + 1) << sock;
        EXPECT_EQ(sock.value("passed", k == 1), k != 1) << sock;
        if (k == 1) EXPECT_FALSE(sock.contains("checksum")) << sock;
        else
            EXPECT_TRUE(std::regex_match(sock.value("checksum", ""), std::regex("[0-9A-F]{4}")))
                << sock;
    }
    EXPECT_FALSE(p.contains("file"));

    EXPECT_EQ(r[2].value("file", "?"), "BACK.HEX");
    EXPECT_EQ(r[2].value("bytes", -1),
              static_cast<long long>(fs::file_size(inScratch("BACK.HEX"))));
}

struct UnopenableCase {
    const char* name;
    bool by_option;       // --log, else ORBI_LOG
    const char* target;   // in the scratch folder
    const char* message;  // on the terminal, after the program's name
};

class E2eUnopenableLog : public E2eResultLog,
                         public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(E2eUnopenableLog, EndsTheStartWithStatus4AndOpensNoPort) {
    const UnopenableCase& c = GetParam();
    fs::create_directory(inScratch("folder"));
    writeFile("folder/kept.log", "kept\n");
    fs::create_symlink("/dev/null", inScratch("null"));
    fs::create_symlink("folder/kept.log", inScratch("link"));
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions console;
    const std::string path = inScratch(c.target).string();
    if (c.by_option) console.args = {"--log=" + path};
    else console.env = {{"ORBI_LOG", path}};
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForExit(4));
    EXPECT_FALSE(nowhereOnScreen(std::string("orbi743: ") + c.message)) << report();
    EXPECT_TRUE(exchanges(0).empty()) << report();
    EXPECT_EQ(readFile("folder/kept.log"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, E2eUnopenableLog,
    ::testing::Values(UnopenableCase{"NoSuchFolder", true, "none/results.log",
                                     "--log: cannot open "},
                      UnopenableCase{"AFolder", false, "folder", "ORBI_LOG: cannot append to "},
                      UnopenableCase{"ADevice", true, "null", "--log: cannot append to "},
                      UnopenableCase{"ALinkToAFile", false, "link", "ORBI_LOG: cannot append to "}),
    [](const auto& p) { return std::string(p.param.name); });

// The disk fills up under the log (the console runs under a file size limit the log has
// reached): the log stops, the commands go on, and the console says so when it ends.
TEST_F(E2eResultLog, ALogThatFailsLaterStopsTheLogNotTheConsole) {
    const std::string full(512, 'x');  // the limit below: one block of 512 bytes
    writeFile("results.log", full);
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    const char* bin = std::getenv("ORBI_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    writeFile("limited.sh",
              std::string("#!/bin/sh\nulimit -f 1\nexec ") + bin + "/orbi743 \"$@\"\n");
    ASSERT_EQ(::chmod(inScratch("limited.sh").c_str(), 0755), 0);
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions console = withLog();
    console.program = inScratch("limited.sh");
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForPrompt());
    command("cl 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("cl 0 20");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("q");
    ASSERT_TRUE(waitForExit(0));
    EXPECT_FALSE(nowhereOnScreen("orbi743: the result log stopped: cannot write ")) << report();
    EXPECT_EQ(readFile("results.log"), full);
}

}  // namespace
}  // namespace orbi::e2e
