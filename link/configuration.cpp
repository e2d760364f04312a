#include "link/configuration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "records/hex.h"
#include "records/messages.h"
#include "records/programmer_config.h"
#include "link/exchange.h"
#include "platform/screen.h"
#include "link/protocol.h"
#include "link/reply_text.h"
#include "records/setup_record.h"

namespace orbi {

namespace {

constexpr int kScreenColumn = 15;

struct ForcedField {
    int position;  // first of the two characters, counted from 1
    const char* value;
};

// The communication settings the program relies on, forced into the setup record at every
// query. Positions 3-4 (the transfer format) are set from the format in force.
constexpr std::array<ForcedField, 15> kStartupValues{{
    {7, "02"},
    {9, "00"},
    {11, "03"},
    {15, "00"},
    {17, "01"},
    {19, "00"},
    {27, "00"},
    {29, "00"},
    {37, "00"},
    {39, "00"},
    {45, "11"},  // DC1
    {47, "13"},  // DC3
    {49, "02"},
    {51, "03"},
    {53, "00"},
}};

void forceStartupValues(std::string& record, SerialFormat format) {
    record.replace(2, 2, hexDigits(static_cast<std::uint32_t>(formatRecordCode(format)), 2));
    for (const auto& f : kStartupValues)
        record.replace(static_cast<std::size_t>(f.position - 1), 2, f.value);
}

void writeConfigurationLine(TextScreen& screen, const std::string& text) {
    screen.locate(screen.row(), kScreenColumn);
    screen.write(text);
    screen.endLine();
}

std::string lastFive(const std::string& text) {
    return text.size() <= 5 ? text : text.substr(text.size() - 5);
}

std::string characterAt(const std::string& text, std::size_t index) {
    return index < text.size() ? std::string(1, text[index]) : std::string();
}

}  // namespace

// A reply that holds fewer than 64 characters leaves the missing positions as the record had
// them, so the record stays 64 characters and no terminator character is sent back.
void takeSetupRecord(std::string& record, std::string_view reply) {
    if (record.size() != kSetupRecordLength) record.resize(kSetupRecordLength, '0');
    std::string_view body = replyWithoutTerminator(reply).substr(0, kSetupRecordLength);
    record.replace(0, body.size(), body);
}

Reply writeSetupRecord(Exchange& x) {
    writeRaw(x, protocol::rawLine(protocol::kRecordFollows));
    pause(x);
    return sendCommand(x, x.setup.record);
}

Reply queryDeviceCode(Exchange& x) {
    Reply device = sendCommand(x, protocol::kDeviceQuery);
    if (device.succeeded()) takeDeviceCode(x.config, device.text);
    return device;
}

void takeVersion(ProgrammerConfig& c, std::string_view reply) {
    c.programmer_version = shownField(reply, 1, 4);
}

void takeDeviceCode(ProgrammerConfig& c, std::string_view reply) {
    c.current_device_code = shownField(reply, 2, 4);
}

void takeSelectedSockets(ProgrammerConfig& c, std::string_view reply) {
    c.selected_sockets = static_cast<int>(parseHex(replyCharacters(reply, 1, 2)).value);
}

void takeRamTop(ProgrammerConfig& c, std::string_view reply) {
    // Four digits when the reply is 7 characters long, otherwise five; never the terminator.
    std::string_view body = replyWithoutTerminator(reply);
    std::size_t digits = reply.size() == 7 ? 4 : 5;
    c.ram_top_hex = std::string(body.substr(0, std::min(digits, body.size())));
    c.ram_size = static_cast<std::int32_t>(parseHex(c.ram_top_hex).value + 1);
    c.ram_size_hex = formatHex5(static_cast<std::uint32_t>(c.ram_size));
}

std::string kiloField(std::int64_t size) {
    std::int64_t k = (size + 512) / 1024;  // to the nearest whole K, halves up
    std::string digits = std::to_string(k);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits + "K";
}

Reply queryConfiguration(Exchange& x) {
    ProgrammerLink& link = x.link;
    ProgrammerConfig& c = x.config;

    const Reply version = sendCommand(x, protocol::kVersion);
    if (!version.succeeded()) return version;
    takeVersion(c, version.text);

    if (Reply device = queryDeviceCode(x); !device.succeeded()) return device;

    const Reply sockets = sendCommand(x, protocol::kSocketQuery);
    if (!sockets.succeeded()) return sockets;
    takeSelectedSockets(c, sockets.text);

    const Reply record = sendCommand(x, protocol::kSetupQuery);
    if (!record.succeeded()) return record;
    takeSetupRecord(x.setup.record, record.text);
    forceStartupValues(x.setup.record, link.settings.format);

    // The rate in positions 5-6 goes back as it came, so no baud change follows.
    if (Reply written = writeSetupRecord(x); !written.succeeded()) return written;
    parseSetupRecord(x.setup, link.settings);

    const Reply top = sendCommand(x, protocol::kRamTop);
    if (!top.succeeded()) return top;
    takeRamTop(c, top.text);

    return queryDevice(x);
}

Reply queryDevice(Exchange& x) {
    Reply reply = sendCommand(x, protocol::kDeviceGeometry);
    takeDeviceInfo(x.config, reply.text);
    return reply;
}

void takeDeviceInfo(ProgrammerConfig& c, std::string_view reply) {
    // Size, "/", width, "/", erased flag. The separators are looked for in the reply less its
    // terminator and never past it. A field the reply does not hold (no separator before
    // it, nothing there, or no number in the size field) leaves its values as they were; a
    // failure reply thus changes nothing but device_info_read.
    std::string_view body = replyWithoutTerminator(reply);
    std::size_t first = body.find('/');
    std::size_t second = first == std::string_view::npos ? first : body.find('/', first + 1);
    c.device_info_read = true;

    // The size is taken when the field starts with a hex digit (the digits before any other
    // character count); a field without one holds no size.
    std::string_view size_field = body.substr(0, first);
    if (!size_field.empty() && parseHex(size_field.substr(0, 1)).ok) {
        c.device_size = static_cast<std::int32_t>(parseHex(size_field).value + 1);
        c.default_length = lastFive("00000" + plainHex(static_cast<std::uint32_t>(c.device_size)));
    }

    if (first != std::string_view::npos) {
        std::string_view width =
            body.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                    : second - first - 1);
        if (!width.empty()) {
            c.data_width_text = shownText(width);
            c.word_shift = c.data_width_text == "8" ? 0 : 1;
        }
    }

    if (second != std::string_view::npos && second + 1 < body.size()) {
        bool erased_high = body[second + 1] == '1';
        c.erased_value = erased_high ? 255 : 0;
        c.erased_text = erased_high ? "FF" : "00";
    }
}

StepEnd finishConfiguration(Exchange& x) {
    for (int item = 17; item <= 19; ++item) {
        const Reply mode = sendCommand(x, protocol::modeLine(item, 1));
        if (!mode.succeeded()) return stepEnd(mode);
    }
    for (int item = 17; item <= 19; ++item)
        x.setup.setup_choices[static_cast<std::size_t>(item)] = 0;

    displayConfiguration(x);

    if (x.config.device_info_read) return {true, {}};
    if (x.config.adapter_message_shown) return {};
    x.config.adapter_message_shown = true;
    return {false, reportError(x.messages, x.screen, msg::kAdapterNotInstalled)};
}

void displayConfiguration(Exchange& x) {
    TextScreen& screen = x.screen;
    const ProgrammerConfig& c = x.config;
    screen.normalColours();

    const std::string& v = c.programmer_version;
    writeConfigurationLine(screen, "PROGRAMMER VERSION  : " + characterAt(v, 0) + "-" +
                                       characterAt(v, 1) + "." + characterAt(v, 2));
    writeConfigurationLine(screen, "USER RAM SIZE       : " + kiloField(c.ram_size));
    if (!c.device_info_read) return;
    writeConfigurationLine(screen, "DEVICE CODE         : " + c.current_device_code);
    writeConfigurationLine(screen, "DEVICE SIZE         : " + kiloField(c.device_size) + " X " +
                                       c.data_width_text);
    writeConfigurationLine(screen, "DEVICE ERASED STATE : " + c.erased_text);
}

}  // namespace orbi
