/*
 * Turns the last reply of a device or RAM command into screen lines and one result per socket,
 * runs the blank check and the socket selection, and moves the remembered RAM address on after a
 * block. The result steps read the reply from the link, not from an argument, so they must run
 * before another command line is sent, which clears it. The selected sockets in the configuration
 * decide which sockets get a result.
 */
#include "link/device_operations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/field_input.h"
#include "records/hex.h"
#include "records/programmer_config.h"
#include "records/parameter_memory.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "records/setup_record.h"
#include "platform/screen.h"
#include "link/protocol.h"
#include "link/reply_text.h"
#include "link/sockets.h"

namespace orbi {

namespace {

constexpr int kSocketAnswerLength = 9;                // field length of the SELECT SOCKETS answer
constexpr int kLongestSocketList = 7;                 // four digits and three commas
constexpr int kBlockFactorItem = 15;                  // setup item that quadruples the device block
constexpr const char* kFirstDeviceAddress = "00000";  // BLANK CHECK covers the whole device

// The mask of a socket list "1", "1,3", "4,2,1" ...: a digit 1 to 4 at every odd position,
// a comma at every even one. nullopt for anything else.
std::optional<int> parseSocketList(const std::string& answer) {
    // A well-formed list has an odd length, so this refuses an empty answer and a trailing comma
    // as in "1,"; the longest list is "1,2,3,4".
    if (answer.size() % 2 == 0 || answer.size() > kLongestSocketList) return std::nullopt;
    int mask = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        char c = answer[i];
        if (i % 2 == 0) {
            if (c < '1' || c > '4') return std::nullopt;
            // Socket 1 is bit 0, so "4,2,1" gives 8 + 2 + 1 = 11. Order does not matter, and a
            // repeated digit sets the same bit again: "1,1" gives 1.
            mask |= 1 << (c - '1');
        } else if (c != ',') {
            return std::nullopt;
        }
    }
    return mask;
}

// One result for each socket selected (or named by the last reply), in socket order: passed
// when the reply names it.
std::vector<SocketResult> socketResults(int selected, int succeeded) {
    std::vector<SocketResult> results;
    for (int socket = 1; socket <= kSockets; ++socket) {
        // With sockets 1 and 3 selected and only 1 named by the reply, socket 1 passes, socket 3
        // fails, and 2 and 4 get no entry.
        if (!hasSocket(selected | succeeded, socket)) continue;
        results.push_back(SocketResult{socket, hasSocket(succeeded, socket), std::nullopt});
    }
    return results;
}

}  // namespace

std::vector<SocketResult> showSocketResult(Exchange& x) {
    const int succeeded = succeededSockets(x.link.last_reply);
    showSucceededSockets(x.screen, succeeded, x.config.selected_sockets);
    return socketResults(x.config.selected_sockets, succeeded);
}

std::vector<SocketResult> showDeviceChecksums(Exchange& x) {
    const int succeeded = succeededSockets(x.link.last_reply);
    std::vector<SocketResult> results = socketResults(x.config.selected_sockets, succeeded);
    TextScreen& screen = x.screen;
    // The k-th reported socket has its checksum at characters 5k + 4 to 5k + 7.
    int k = 0;
    for (SocketResult& result : results) {
        // A failed socket has no checksum in the reply, so it must not advance k. If sockets 1 and
        // 3 passed, socket 1 reads characters 4 to 7 and socket 3 reads 9 to 12.
        if (!result.passed) continue;
        result.checksum = shownField(x.link.last_reply, 5 * k + 4, 4);
        screen.endLine();
        screen.write("** CHECKSUM DUT " + std::to_string(result.socket) + " " + "      - " +
                     *result.checksum);
        ++k;
    }
    return results;
}

std::string showRamChecksum(Exchange& x) {
    const std::string checksum = shownField(x.link.last_reply, 2, 4);
    x.screen.endLine();
    x.screen.write("** CHECKSUM RAM           - " + checksum);
    x.screen.endLine();
    return checksum;
}

std::vector<SocketResult> failedSocketResults(int selected) { return socketResults(selected, 0); }

BlankCheckEnd blankCheck(Exchange& x) {
    // The whole device, whatever addresses and lengths are remembered.
    const Reply lines =
        sendLines(x, {protocol::valueLine(kFirstDeviceAddress, protocol::Register::DeviceStart),
                      protocol::valueLine(x.config.default_length, protocol::Register::Length)});
    if (!lines.succeeded()) return {BlankCheckEnd::Kind::Refused, {}, lines.status};
    const Reply check = sendCommand(x, std::string(protocol::kBlankCheck));
    // The failure reply is not searched for socket names; each selected socket counts as failed.
    if (!check.succeeded())
        return {BlankCheckEnd::Kind::DevicesFailed, failedSocketResults(x.config.selected_sockets),
                check.status};
    return {BlankCheckEnd::Kind::Judged, showSocketResult(x), {}};
}

StepEnd selectSockets(Exchange& x) {
    TextScreen& screen = x.screen;
    for (;;) {
        screen.endLine();
        screen.write("Enter newly selected sockets, separated by commas: ");
        FieldResult answer = readField(screen, x.keyboard, kSocketAnswerLength, false);
        // An empty answer keeps the present selection and counts as done, with nothing sent.
        if (answer.length == 0) {
            showSelectedSockets(screen, x.config.selected_sockets);
            return {true, {}};
        }
        auto mask = parseSocketList(answer.text.substr(0, static_cast<std::size_t>(answer.length)));
        // A malformed list is asked for again before anything reaches the programmer.
        if (!mask) continue;

        const Reply reply = sendCommand(x, protocol::socketsLine(static_cast<unsigned>(*mask)));
        if (!reply.succeeded()) return stepEnd(reply);
        // Changed only once the programmer has accepted the line, so a refusal leaves the previous
        // selection in force for later results.
        x.config.selected_sockets = *mask;
        showSelectedSockets(screen, x.config.selected_sockets);
        return {true, {}};
    }
}

void advanceToBlockEnd(ParameterMemory& memory, const RamBlock& block) {
    memory.ram_init = formatHex5(static_cast<std::uint32_t>(block.end_address));
}

void advancePastDeviceBlock(ParameterMemory& memory, const RamBlock& block,
                            const ProgrammerConfig& config, const SetupState& setup) {
    // Widened first, so that the products are formed in 64 bits.
    std::int64_t bytes = std::int64_t{block.word_count} * bytesPerWord(config);
    // Choice 0 is the item's first choice. A block of 400 hex bytes then counts as 1000 hex, and a
    // start address of 2000 hex moves on to 3000 hex.
    if (setup.setup_choices[kBlockFactorItem] == 0) bytes *= 4;
    memory.ram_init = formatHex5(static_cast<std::uint32_t>(block.start_address + bytes));
}

}  // namespace orbi
