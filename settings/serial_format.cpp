/*
 * Finds the serial format number in a small text file and asks at the screen when the file yields
 * none. loadSerialFormat reads, and on a fault calls askSerialFormat, which writes the answer to
 * the file; the loop then reads it again, so the file has the last word. Both paths go through
 * setSerialFormat, which keeps the serial settings and the setup choice in step. When asking is
 * not allowed, the thrown FormatNotChosen ends the loop.
 */
#include "settings/serial_format.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/screens.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "records/decimal.h"
#include "records/serial_settings.h"
#include "records/setup_record.h"

namespace orbi {

namespace {

constexpr std::array<const char*, 6> kWarningBox{
    "********************************************************",
    "***                 W A R N I N G                    ***",
    "***                                                  ***",
    "***          OBFORMAT.TXT FILE NOT FOUND             ***",
    "***        PLEASE SELECT  INTERFACE FORMAT           ***",
    "********************************************************",
};
constexpr int kBoxColumn = 15;
constexpr const char* kFormatPrompt = "   Select SERIAL FORMAT (1..3) :   ";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The format number held by the file, or what is wrong with it: missing, or damaged (empty,
// or holding no number from 1 to 3; a first line of more than InputFile::kLineLimit
// characters holds none). Other file failures are thrown.
struct FormatFileRead {
    std::optional<SerialFormat> format;
    FormatFileFault fault = FormatFileFault::Missing;  // when there is no format
};

FormatFileRead readFormatFile(FileSystem& files) {
    constexpr FormatFileRead kDamaged{std::nullopt, FormatFileFault::Damaged};
    std::optional<std::string> line;
    try {
        line = files.openRead(kSerialFormatFile)->readLine();
    } catch (const PlatformError& e) {
        // The default result has no format and the fault Missing.
        if (e.kind == Failure::FileNotFound) return {};
        if (e.kind == Failure::EndOfFile || e.kind == Failure::LineTooLong) return kDamaged;
        throw;
    }
    if (!line) return kDamaged;
    double v = leadingNumber(*line);
    // The range is tested before the conversion to a whole number, so 0.5 and 3.2 both count as
    // damaged. The negated form also turns away a NaN, for which both comparisons are false.
    if (!(v >= 1.0 && v <= 3.0)) return kDamaged;
    return {formatOfNumber(wholeNumber(v))};
}

}  // namespace

void setSerialFormat(SerialSettings& serial, SetupState& setup, SerialFormat format) {
    serial.format = format;
    // Choices are stored from 0 and indexed by item number, so format 3 is kept as 2 at index 1.
    setup.setup_choices[1] = formatNumber(format) - 1;
}

void loadSerialFormat(const FormatFileContext& c) {
    atSite(FailureSite::SerialFormatFile, [&] {
        for (;;) {
            const FormatFileRead read = readFormatFile(c.files);
            if (read.format) {
                setSerialFormat(c.serial, c.setup, *read.format);
                return;
            }
            askSerialFormat(c, read.fault);
        }
    });
}

void askSerialFormat(const FormatFileContext& c, FormatFileFault fault) {
    atSite(FailureSite::SerialFormatFile, [&] {
        TextScreen& screen = c.screen;
        showBanner(screen);

        screen.reverseColours();
        screen.endLine();
        for (const char* line : kWarningBox) {
            screen.locate(screen.row(), kBoxColumn);
            screen.write(line);
            screen.endLine();
        }
        screen.normalColours();
        // Thrown after the colours are restored and before the file is created, so an unattended
        // run does not replace a damaged file.
        if (!c.may_ask) throw FormatNotChosen{fault};

        // Created ahead of the question, so a failure thrown here comes before anyone has typed an
        // answer.
        std::unique_ptr<OutputFile> file = c.files.create(kSerialFormatFile);

        screen.endLine();
        for (SerialFormat format : kSerialFormats) {
            screen.write(" " + std::to_string(formatNumber(format)) + " -" + formatName(format));
            screen.endLine();
        }
        screen.endLine();

        std::optional<SerialFormat> choice;
        for (;;) {
            screen.write(kFormatPrompt);
            std::string answer = readLine(screen, c.keyboard);
            screen.endLine();  // the Enter that ended the answer
            // Only the first character counts: "2" and "25" both give 2. An empty answer or a
            // letter is passed on as 0, and the question repeats until a format comes back.
            choice = formatOfNumber((!answer.empty() && isDigit(answer[0])) ? answer[0] - '0' : 0);
            if (choice) break;
        }

        // The answer is in force even when the disk then fails to keep it.
        setSerialFormat(c.serial, c.setup, *choice);
        file->writeLine(" " + std::to_string(formatNumber(*choice)) + " ");
        // Closed before returning because loadSerialFormat opens the same file again at once.
        file->close();
    });
}

}  // namespace orbi
