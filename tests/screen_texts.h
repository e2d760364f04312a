#pragma once
// The texts of the console's and the launcher's screens, written out letter for letter for
// the unit and the end-to-end tests alike (never taken from the programs' own tables).

#include <map>
#include <string>
#include <vector>

namespace orbi::test {

inline constexpr const char* kHitAnyKey = " Hit any key to continue ";

// Columns 1-23 of each command row (name, ":" and mnemonic) and the syntax text its row
// selects, by row index 0-27.
struct SyntaxLine {
    const char* label;
    const char* syntax;
};

inline const std::vector<SyntaxLine>& syntaxLines() {
    static const std::vector<SyntaxLine> lines = {
        {"BLANK CHECK         :B ", "   <CR>"},
        {"CHECKSUM DUT        :CD", "dvc init , length    <CR>"},
        {"CHECKSUM RAM        :CR", "ram init , length    <CR>"},
        {"CLEAR RAM           :CL", "ram init , length    <CR>"},
        {"COMPLEMENT          :CM", "ram init , length    <CR>"},
        {"DELETE RAM          :DL", "ram init , length  , up limit  <CR>"},
        {"DISPLAY RAM         :D ", "ram init   <CR>"},
        {"EDIT RAM            :E ", "ram init   <CR>"},
        {"EEPROM ERASE        :ER", "   <CR>"},
        {"EEPROM TEST         :ET", "   <CR>"},
        {"FILE DIRECTORY      :FD", "file name, <CR>"},
        {"FILL                :F ", "ram init , length    <CR>"},
        {"HELP                :H ", ""},
        {"ILLEGAL BIT CHECK   :I ", "ram init , length  , dvc init  <CR>"},
        {"MOVE BLOCK RAM      :M ", "source   , length  , destin    <CR>"},
        {"PROGRAM             :P ", "ram init , length  , dvc init  <CR>"},
        {"PROGRAMMER CONFIG.  :PC", "   <CR>"},
        {"QUIT                :Q ", "   <CR>"},
        {"READ DUT            :R ", "ram init , length  , dvc init  <CR>"},
        {"RECEIVE             :RX", "file name, ram init, length    <CR>"},
        {"SELECT DEVICE       :SD", "   <CR>"},
        {"SELECT SOCKETS      :SS", "   <CR>"},
        {"SETUP               :SU", "   <CR>"},
        {"SHUFFLE RAM         :SH", "ram init , length    <CR>"},
        {"SIZE(DEFAULT LENGTH):S ", "length     <CR>"},
        {"SPLIT RAM           :SP", "ram init , length    <CR>"},
        {"TRANSMIT            :TX", "file name, ram init, length,  init adr <CR>"},
        {"VERIFY              :V ", "ram init , length  , dvc init  <CR>"},
    };
    return lines;
}

// The syntax line of row `index` as it stands on the screen, trailing blanks dropped: the
// label, blanks to column 29, the syntax text from column 30.
inline std::string syntaxRow(int index) {
    const SyntaxLine& l = syntaxLines()[static_cast<std::size_t>(index)];
    std::string row = l.label;
    row.resize(29, ' ');
    row += l.syntax;
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The help screen's lines for rows `from` to `to`; HELP itself shows none.
inline std::vector<std::string> helpLines(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        if (i != 12) out.push_back(syntaxRow(i));
    return out;
}

// The banner (rows 1-6 from column 15, reverse video) and the defaults screen.
inline const std::vector<std::string>& bannerLines() {
    static const std::vector<std::string> lines = {
        "******************* QUORVEL  ORBITANE  *****************",
        "*                                                      *",
        "*        REMOTE  CONTROL  UTILITY  PACKAGE  FOR        *",
        "*         THE  QUORVEL'S  743  SET  PROGRAMMER         *",
        "*                - REVISION 1.1 -                      *",
        "********************************************************",
    };
    return lines;
}

// The defaults screen lines 1-9 (from column 13) with the serial format's shown name.
inline std::vector<std::string> defaultsLines(const std::string& format_shown) {
    return {
        "  THIS UTILITY ALWAYS INITIATES WITH THE FOLLOWING PARAMETERS -",
        "  BAUD RATE      : 9600",
        "  STOP BITS      :    1",
        "  PARITY         : NONE",
        "  DATA FORMAT    :  HEX",
        "  ADDRESS FORMAT :  HEX",
        "  SERIAL FORMAT  : " + format_shown,
        "  TO CHANGE THESE PARAMETERS USE  THE  'SET-UP'  (SU)  COMMAND.",
        "",
    };
}

inline const std::vector<std::string>& defaultsFooter() {  // lines 10-11, from column 6
    static const std::vector<std::string> lines = {
        "  USE THE FUNCTION KEY F1 (OR ENTER <H> COMMAND) FOR COMMANDS SUMMARY ",
        "  --------------------------------------------------------------------",
    };
    return lines;
}

inline const std::vector<std::string>& formatWarningLines() {
    static const std::vector<std::string> lines = {
        "********************************************************",
        "***                 W A R N I N G                    ***",
        "***                                                  ***",
        "***          OBFORMAT.TXT FILE NOT FOUND             ***",
        "***        PLEASE SELECT  INTERFACE FORMAT           ***",
        "********************************************************",
    };
    return lines;
}

// SELECT DEVICE: its prompts, the lines of its menus and its warning.
namespace device_texts {
inline constexpr const char* kChoicePrompt =
    " Enter <C> for DEVICE CODE, <T> for DEVICE TYPE, <ESC> to EXIT";
inline constexpr const char* kCodePrompt = " Enter code to SELECT DEVICE,or <ESC> to EXIT ";
inline constexpr const char* kMakerPrompt =
    "Select manufacturer and press <CR>,or press <ESC> to EXIT";
inline constexpr const char* kTypePrompt = "Select type and press <CR> ,or press <ESC> to exit";
inline constexpr const char* kConfirm =
    "Press <CR> to confirm ,<SPACE> to reselect or <ESC> to exit";
inline constexpr const char* kNextOnly = "Press <N> for next page, or <CR> to continue";
inline constexpr const char* kPreviousOnly = "Press <P> for previous page, or <CR> to continue";
inline constexpr const char* kImproper = "IMPROPER NUMBER,reenter";
inline constexpr const char* kTypeMenu = "DEVICE TYPE SELECTION MENU";
inline constexpr const char* kWarning =
    " W A R N I N G ! Selected device not supported by your programmer version ";
inline constexpr const char* kContact =
    "                 Contact QUORVEL for latest update                        ";
inline std::string codeLine(const std::string& code) {
    return "** DEVICE CODE            - " + code;
}
}  // namespace device_texts

// The launcher orbimenu: its banner, its menu rows, the model names its confirmation shows,
// the programs it starts and its prompts.
namespace launcher_texts {
inline const std::vector<std::string>& bannerLines() {
    static const std::vector<std::string> lines = {
        "******************  QUORVEL  ORBITANE  *****************",
        "*                                                      *",
        "*      REMOTE  CONTROL  UTILITY  PACKAGE  FOR  THE     *",
        "*        QUORVEL'S  MODEL-716/742/743  PROGRAMMER      *",
        "*                    -REVISION 2.2 -                   *",
        "*                                                      *",
        "******************  QUORVEL  ORBITANE  *****************",
    };
    return lines;
}
inline const std::vector<std::string>& modelRows() {
    static const std::vector<std::string> rows = {
        " 1 - 716 UNIVERSAL PROGRAMMER           ",
        " 2 - 742 PORTABLE PROGRAMMER            ",
        " 3 - 743 SET PROGRAMMER                 ",
    };
    return rows;
}
inline const std::map<int, std::string>& menuText() {
    static const std::map<int, std::string> texts = {
        {1, " 716 UNIVERSAL PROGRAMMER "},
        {2, " 742 PORTABLE PROGRAMMER "},
        {3, " 743 SET PROGRAMMER "},
    };
    return texts;
}
inline const std::map<int, std::string>& programs() {
    static const std::map<int, std::string> names = {{1, "orbi716"},
                                                     {2, "orbi742"},
                                                     {3, "orbi743"}};
    return names;
}
inline constexpr const char* kNumberPrompt =
    "Please select programmer type and press <cr>,or press <esc> to exit";
inline constexpr const char* kImproper = "IMPROPER NUMBER,reenter";
inline constexpr const char* kConfirm =
    "press <cr> to confirm ,<space> to reselect or <esc> to exit";
inline constexpr const char* kDiskOrFileError = "DISK OR FILE ERROR,press <esc> to exit";
}  // namespace launcher_texts

}  // namespace orbi::test
