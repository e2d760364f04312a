/*
 * Holds the command rows, the syntax texts and the parameter types as constants, and builds from
 * them the CommandTable the console reads. buildCommandTable copies the rows, checks their shape
 * and decodes each syntax selector once; lookup then turns a typed mnemonic into a row index. That
 * index has to agree with the cmd:: constants, so the order of the rows matters as much as their
 * text. A malformed row stops the build with std::logic_error.
 */
#include "records/command_table.h"

#include <stdexcept>

namespace orbi {

namespace {

// A row as the table gives it: its 33 characters, the slots the parameter step sends, and
// the traits that set it apart (trait::).
struct RowSource {
    const char* text;
    // A letter here must repeat the one in the same slot of the text: RECEIVE has "FRL " there and
    // " R  " here, so just its second slot is sent.
    const char* sent_slots;
    unsigned traits;
};

// Text columns: 1-20 name, 21 ":", 22-23 mnemonic, 24 syntax selector, 25 programmer letter,
// 26 spare mark, 27-30 parameter types, 31 parameter count, 32 wait mark, 33 sockets mark.
//
// Sent slots, aligned with columns 27-30: the slot's type letter when the parameter step
// sends its value, a blank when not. A file name and a start address are never sent as
// values; TRANSMIT sends its values itself when the file starts; RECEIVE sends its length
// chunk by chunk.
constexpr std::array<RowSource, cmd::kRowCount> kRows = {{
    {"BLANK CHECK         :B 2 .    0wt", "    ", trait::kAdapterMessages},
    {"CHECKSUM DUT        :CD.s.DL  2wt", "DL  ", trait::kDeviceChecksums},
    {"CHECKSUM RAM        :CR1S.RL  2w ", "RL  ", trait::kToBlockEnd | trait::kRamChecksum},
    {"CLEAR RAM           :CL1^.RL  2w ", "RL  ", trait::kToBlockEnd},
    {"COMPLEMENT          :CM1c.RL  2w ", "RL  ", trait::kToBlockEnd},
    {"DELETE RAM          :DL4d.RLU 3w ", "RLU ", 0},
    {"DISPLAY RAM         :D 5l R   1  ", "R   ",
     trait::kLetterByHandler | trait::kEscapeLeavesWaits | trait::kNoEndReport},
    {"EDIT RAM            :E 5  R   1  ", "R   ", 0},
    {"EEPROM ERASE        :ER2x.    0wt", "    ", trait::kSocketResult},
    {"EEPROM TEST         :ET2y.    0wt", "    ", trait::kSocketResult},
    {"FILE DIRECTORY      :FD,      0  ", "    ", trait::kDirectoryPattern},
    {"FILL                :F 1  RL  2  ", "RL  ", trait::kNoEndReportBeforeSecondByte},
    {"HELP                :H        0  ", "    ", trait::kNoEndReport | trait::kNoSyntaxLine},
    {"ILLEGAL BIT CHECK   :I 3T.RLD 3wt", "RLD ", trait::kSocketResult | trait::kPastDeviceBlock},
    {"MOVE BLOCK RAM      :M 7\\.SLT 3w ", "SLT ", trait::kAdapterMessages},
    {"PROGRAM             :P 3P.RLD 3wt", "RLD ",
     trait::kDeviceChecksums | trait::kSocketResult | trait::kPastDeviceBlock},
    {"PROGRAMMER CONFIG.  :PC2      0  ", "    ", trait::kNoEndReport},
    {"QUIT                :Q 2      0  ", "    ", 0},
    {"READ DUT            :R 3L.RLD 3wt", "RLD ",
     trait::kDeviceChecksums | trait::kPastDeviceBlock},
    {"RECEIVE             :RX8  FRL 3w ", " R  ",
     trait::kEscapeLeavesWaits | trait::kMakesFile | trait::kTransfersFile},
    {"SELECT DEVICE       :SD2      0  ", "    ", 0},
    {"SELECT SOCKETS      :SS2      0 t", "    ", trait::kSelectsSockets},
    {"SETUP               :SU2      0  ", "    ", 0},
    {"SHUFFLE RAM         :SH1> RL  2w ", "RL  ", 0},
    {"SIZE(DEFAULT LENGTH):S 6  L   1  ", "L   ", trait::kStoresOnly},
    {"SPLIT RAM           :SP1?.RL  2w ", "RL  ", 0},
    {"TRANSMIT            :TX9  FRLI4w ", "    ",
     trait::kEscapeLeavesWaits | trait::kTransfersFile | trait::kReadsFile},
    {"VERIFY              :V 3V.RLD 3wt", "RLD ",
     trait::kDeviceChecksums | trait::kSocketResult | trait::kPastDeviceBlock},
}};

// Rows refer to these texts by position, so moving one changes the syntax line of every row that
// selects it. PROGRAM has selector '3' and gets the fourth entry, "ram init , length  , dvc init
// <CR>". The last two are reached through '.' and ','.
constexpr std::array<const char*, 13> kSyntax = {
    "dvc init , length  , ram init  <CR>",
    "ram init , length    <CR>",
    "   <CR>",
    "ram init , length  , dvc init  <CR>",
    "ram init , length  , up limit  <CR>",
    "ram init   <CR>",
    "length     <CR>",
    "source   , length  , destin    <CR>",
    "file name, ram init, length    <CR>",
    "file name, ram init, length,  init adr <CR>",
    "                              ",  // thirty blanks; no row selects it
    "dvc init , length    <CR>",
    "file name, <CR>",
};

constexpr std::array<ParameterType, 8> kParameterTypes = {{
    {'R', "** RAM    INITIAL ADDRESS - ", '<'},
    {'S', "** SOURCE INITIAL ADDRESS - ", '<'},
    {'L', "** LENGTH                 - ", ';'},
    {'D', "** DEVICE INITIAL ADDRESS - ", ':'},
    {'U', "** UPPER  LIMIT           - ", ':'},
    {'T', "** DESTINATION            - ", ':'},
    {'F', "** FILE   NAME            - ", '\0'},
    {'I', "** START  ADDRESS         - ", '\0'},
}};

}  // namespace

std::string_view CommandRow::mnemonic() const {
    // The view points into this row's own text and lasts no longer than the row. For "D " the
    // blank is dropped and "D" remains, so a one-letter command can match a one-letter word.
    std::string_view m = std::string_view(text).substr(21, 2);
    if (!m.empty() && m.back() == ' ') m.remove_suffix(1);
    return m;
}

// The comparison is exact and case-sensitive: "C" does not find "CD", and "cd" finds nothing. If
// two rows had the same mnemonic, the lower index would win.
std::optional<int> CommandTable::lookup(std::string_view word) const {
    for (int i = 0; i < cmd::kRowCount; ++i)
        if (rows[static_cast<std::size_t>(i)].mnemonic() == word) return i;
    return std::nullopt;
}

// A character outside the three cases falls back to 0, the same index as '0'. The blank selector
// of HELP takes this way, but its kNoSyntaxLine trait keeps that text from being shown.
int decodeSyntaxSelector(char c) {
    if (c == '.') return 11;
    if (c == ',') return 12;
    if (c >= '0' && c <= '9') return c - '0';
    return 0;
}

CommandTable buildCommandTable() {
    CommandTable t;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        t.rows[i].text = kRows[i].text;
        // This check comes before the selector and the parameter letters are read, because those
        // accessors index fixed columns without testing the length.
        if (t.rows[i].text.size() != 33) throw std::logic_error("command row is not 33 characters");
        t.syntax_selectors[i] = decodeSyntaxSelector(t.rows[i].selectorChar());
        t.rows[i].sent_slots = kRows[i].sent_slots;
        t.rows[i].traits = kRows[i].traits;
        for (int slot = 1; slot <= 4; ++slot) {
            const char sent = t.rows[i].sent_slots[static_cast<std::size_t>(slot - 1)];
            // Catches a sent-slots text that has slipped against columns 27-30. A blank passes
            // whatever the row has there, since a parameter may exist without being sent by the
            // parameter step.
            if (sent != ' ' && sent != t.rows[i].parameterType(slot))
                throw std::logic_error("a sent slot is not a parameter slot of its row");
        }
    }
    for (std::size_t i = 0; i < kSyntax.size(); ++i) t.syntax[i] = kSyntax[i];
    return t;
}

// The pointer leads into a constant table, so it stays valid for the whole run and the caller does
// not own it. A blank, which marks a slot without a parameter, gives nullptr.
const ParameterType* parameterTypeOf(char letter) {
    for (const ParameterType& p : kParameterTypes)
        if (p.letter == letter) return &p;
    return nullptr;
}

}  // namespace orbi
