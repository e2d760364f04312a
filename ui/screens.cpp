/*
 * Writes the console's fixed texts at the screen's current row, each piece continuing where the
 * cursor was left. The help is showSyntax run over the command indexes in two pages with a key
 * press between them. It depends on showSyntax ending the previous line before it writes and
 * leaving the cursor behind its own text.
 */
#include "ui/screens.h"

#include <array>

#include "records/command_table.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "records/serial_formats.h"

namespace orbi {

namespace {

// Keep the strings equally long, or the right edge of the box no longer lines up.
constexpr std::array<const char*, 6> kBanner = {
    "******************* QUORVEL  ORBITANE  *****************",
    "*                                                      *",
    "*        REMOTE  CONTROL  UTILITY  PACKAGE  FOR        *",
    "*         THE  QUORVEL'S  743  SET  PROGRAMMER         *",
    "*                - REVISION 1.1 -                      *",
    "********************************************************",
};

constexpr int kBannerColumn = 15;
constexpr int kDefaultsColumn = 13;
constexpr int kDefaultsTailColumn = 6;
constexpr int kSyntaxColumn = 30;
constexpr int kPromptRow = 25;
constexpr int kHelpPromptEraseWidth = 40;

// Only the column is set; the row advances through endLine, so successive calls stack downwards.
void writeAt(TextScreen& screen, int column, std::string_view text) {
    screen.locate(screen.row(), column);
    screen.write(text);
    screen.endLine();
}

}  // namespace

void showBanner(TextScreen& screen) {
    screen.clear();
    screen.reverseColours();
    for (const char* line : kBanner) writeAt(screen, kBannerColumn, line);
    screen.endLine();
    screen.normalColours();
}

void showStartDefaults(TextScreen& screen, SerialFormat format) {
    // Only this line follows the argument. The other values are literal text, so a change of the
    // real starting parameters has to be repeated here by hand.
    const std::string format_line = "  SERIAL FORMAT  : " + formatName(format);

    const std::array<std::string, 9> upper = {
        "  THIS UTILITY ALWAYS INITIATES WITH THE FOLLOWING PARAMETERS -",
        "  BAUD RATE      : 9600",
        "  STOP BITS      :    1",
        "  PARITY         : NONE",
        "  DATA FORMAT    :  HEX",
        "  ADDRESS FORMAT :  HEX",
        format_line,
        "  TO CHANGE THESE PARAMETERS USE  THE  'SET-UP'  (SU)  COMMAND.",
        "",
    };
    for (const std::string& line : upper) writeAt(screen, kDefaultsColumn, line);
    // These two lines are 70 characters long: from column 6 they end at 75, while from column 13
    // they would run to 82, past the 80 columns.
    writeAt(screen, kDefaultsTailColumn,
            "  USE THE FUNCTION KEY F1 (OR ENTER <H> COMMAND) FOR COMMANDS SUMMARY ");
    writeAt(screen, kDefaultsTailColumn,
            "  --------------------------------------------------------------------");
}

void showSyntax(TextScreen& screen, const CommandTable& commands, int command_index) {
    const CommandRow& row = commands.row(command_index);
    // Returns before endLine, so a command without a syntax line leaves no empty row in the help.
    if (row.has(trait::kNoSyntaxLine)) return;
    screen.endLine();
    // A label that already reaches column 30 gets no padding, and the syntax text follows it
    // directly.
    screen.write(row.label());
    while (screen.column() < kSyntaxColumn) screen.write(" ");
    // Looked up in two steps, command index to selector and selector to text, so commands may
    // share one text.
    screen.write(commands.syntax.at(static_cast<std::size_t>(
        commands.syntax_selectors.at(static_cast<std::size_t>(command_index)))));
}

void showHelp(TextScreen& screen, Keyboard& keyboard, const CommandTable& commands) {
    constexpr int split = cmd::kLastIndex - cmd::kHelpPageSplit;  // 21: last row of page 1

    for (int i = 0; i <= split; ++i) showSyntax(screen, commands, i);

    // The screen scrolls at row 25, so a first page that reached the bottom row moves up one
    // row to leave row 25 to the prompt instead of being overwritten by it.
    int page_row = screen.row();
    // The column is kept too, because the cursor still stands behind the last syntax text.
    const int page_column = screen.column();
    if (page_row == kPromptRow) {
        screen.endLine();
        --page_row;
    }

    screen.locate(kPromptRow, 1);
    screen.reverseColours();
    screen.write(" Hit any key to continue ");
    screen.normalColours();
    keyboard.waitKey();

    // The prompt is taken off again and the second page continues below the first.
    screen.locate(kPromptRow, 1);
    // Written after normalColours, so the 41 blanks also remove the reverse video of the
    // 25-character prompt.
    screen.write(std::string(kHelpPromptEraseWidth + 1, ' '));
    // Back at the end of the last syntax line, so that the endLine opening the next showSyntax
    // lands on the row right below it.
    screen.locate(page_row, page_column);

    for (int i = split + 1; i <= cmd::kLastIndex; ++i) showSyntax(screen, commands, i);

    screen.endLine();
    screen.endLine();
    screen.write("Enter ");
    screen.reverseColours();
    screen.write("<CMND> ?<CR>");
    screen.normalColours();
    screen.write(" for command syntax");
    screen.endLine();

    screen.locate(kPromptRow, 1);
    screen.write(std::string(kHelpPromptEraseWidth, ' '));
    screen.write(" ");
    screen.endLine();
}

}  // namespace orbi
