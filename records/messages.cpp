/*
 * Keeps the texts of the numbered messages and shows them on the text screen. reportError and
 * reportStatus share one path and differ only in the flag that marks a number as the programmer's
 * status. That path decides from the switches in Messages and the message shown last whether the
 * text appears. What it shows it records in the same Messages object, so one call can silence a
 * later one.
 */
#include "records/messages.h"

#include <utility>

#include "platform/screen.h"

namespace orbi {

namespace {

// Numbers missing here have no text.
const std::pair<int, const char*> kMessages[] = {
    {msg::kTooManyParameters, "TOO MANY PARAMETERS"},
    {msg::kParameterTooLong, "PARAMETER TOO LONG "},
    {msg::kParameterNotHex, "PARAMETER CHAR NOT HEX"},
    {msg::kSyntaxError, "SYNTAX ERROR       "},
    {msg::kNoSuchCommand, "COMMAND DOES NOT EXIST"},
    {msg::kDeviceFileError, "DEVICE.743 FILE ERROR"},
    {msg::kDeviceFileNotFound, "DEVICE.743 FILE NOT FOUND"},
    {msg::kRamLimitsOverflow, "USER RAM LIMITS OVERFLOW"},
    {msg::kFileNotFound, "FILE NOT FOUND"},
    {10, "*** NOTHING FOUND ***"},
    {msg::kBadFileName, "BAD FILE NAME"},
    {msg::kNoFileName, "NO FILE NAME SPECIFIED"},
    {msg::kDiskNotReady, "DISK NOT READY"},
    {msg::kAdapterNotInstalled, "DA or FAM are not correctly installed"},
    {msg::kDiskFull, "DISK FULL"},
    {msg::kDiskWriteProtect, "DISK WRITE PROTECT"},
    {18, "PROGRAMMER RAM ERROR"},
    {22, "PORT CHECKSUM ERROR"},
    {23, "PORT DATA DOES NOT CORRESPOND TO RAM DATA"},
    {27, "DEVICE NOT PROGRAMMABLE"},
    {28, "DEVICE DATA DOES NOT CORRESPOND WITH RAM DATA"},
    {29, "DEVICE NOT PROGRAMMABLE"},
    {30, "DEVICE NOT ERASED"},
    {msg::kDeviceError, "DEVICE ERROR"},
    {msg::kParametersError, "PARAMETERS ERROR"},
    {msg::kFamNotInserted, "FAM IS NOT CORRECTLY INSERTED"},
    {40, "INCORRECT DA IS INSERTED"},
    {msg::kDaNotInserted, "DA IS NOT PROPERLY INSERTED"},
    {msg::kOverflow, "OVER FLOW"},
    {msg::kOutOfMemory, "OUT OF MEMORY"},
    {msg::kDivisionByZero, "DIVISION BY ZERO"},
    {53, "DEVICE TIME OUT"},
    {54, "DEVICE FAULT"},
    {msg::kInternalError, "INTERNAL ERROR"},
    {msg::kBufferOverflow, "COMMUNICATION BUFFER OVERFLOW"},
    {msg::kDiskMediaError, "DISK MEDIA ERROR"},
};

// The adapter messages, shown only before the first command and during the commands that
// allow them (Messages::adapter_messages).
bool isAdapterMessage(int n) {
    return n == msg::kAdapterNotInstalled || n == msg::kFamNotInserted || n == msg::kDaNotInserted;
}

}  // namespace

MessageTable buildMessageTable() {
    MessageTable t;
    // The number serves directly as the index, so one added to kMessages must lie below the size
    // of texts.
    for (const auto& [number, text] : kMessages) t.texts[static_cast<std::size_t>(number)] = text;
    return t;
}

// The empty string is static so that the returned reference stays valid for a number outside the
// table too. Index 0 counts as outside, since 0 stands for no failure.
const std::string& MessageTable::text(int n) const {
    static const std::string kNone;
    if (n < 1 || n >= static_cast<int>(texts.size())) return kNone;
    return texts[static_cast<std::size_t>(n)];
}

namespace {

// The number and its origin are returned on every path, including those that show nothing, so the
// caller can still record a failure that stayed off the screen.
ShownMessage report(Messages& m, TextScreen& screen, int n, bool from_status) {
    const ShownMessage reported{n, from_status};
    // 0 means "no failure"; numbers outside the table have nothing to show.
    if (n < 1 || n >= static_cast<int>(m.table.texts.size())) return reported;

    // After message 7 or 14 in the same command, 39 and 41 are not shown.
    if ((n == msg::kFamNotInserted || n == msg::kDaNotInserted) &&
        (m.last_message_shown == msg::kDeviceFileNotFound ||
         m.last_message_shown == msg::kAdapterNotInstalled))
        return reported;
    // Adapter messages depend on adapter_messages and other numbers on quiet_messages; neither
    // switch affects the other group.
    if (isAdapterMessage(n)) {
        if (!m.adapter_messages) return reported;
        // These are shown even while quiet_messages is on.
    } else if (m.quiet_messages) {
        return reported;
    }

    screen.endLine();
    screen.reverseColours();
    screen.write(" ");
    screen.write(m.table.text(n));
    screen.write(" ");
    screen.normalColours();
    // Only a message that reached the screen is recorded. After 14 is shown, a suppressed 39
    // leaves 14 in place, so a following 41 is suppressed as well. The value is not reset here.
    m.last_message_shown = n;
    m.last_shown_is_status = from_status;
    screen.endLine();
    screen.endLine();
    return reported;
}

}  // namespace

ShownMessage reportError(Messages& m, TextScreen& screen, int number) {
    return report(m, screen, number, false);
}

// The flag goes into the returned ShownMessage and, if the text is shown, into
// last_shown_is_status, which tells a number sent as status from the same number raised through
// reportError.
ShownMessage reportStatus(Messages& m, TextScreen& screen, int number) {
    return report(m, screen, number, true);
}

}  // namespace orbi
