#include "records/command_table.h"

#include <stdexcept>

namespace orbi {

namespace {

// Columns: 1-20 name, 21 ":", 22-23 mnemonic, 24 syntax selector, 25 programmer letter,
// 26 spare mark, 27-30 parameter types, 31 parameter count, 32 wait mark, 33 sockets mark.
constexpr std::array<const char*, cmd::kRowCount> kRows = {
    "BLANK CHECK         :B 2 .    0wt",
    "CHECKSUM DUT        :CD.s.DL  2wt",
    "CHECKSUM RAM        :CR1S.RL  2w ",
    "CLEAR RAM           :CL1^.RL  2w ",
    "COMPLEMENT          :CM1c.RL  2w ",
    "DELETE RAM          :DL4d.RLU 3w ",
    "DISPLAY RAM         :D 5l R   1  ",
    "EDIT RAM            :E 5  R   1  ",
    "EEPROM ERASE        :ER2x.    0wt",
    "EEPROM TEST         :ET2y.    0wt",
    "FILE DIRECTORY      :FD,      0  ",
    "FILL                :F 1  RL  2  ",
    "HELP                :H        0  ",
    "ILLEGAL BIT CHECK   :I 3T.RLD 3wt",
    "MOVE BLOCK RAM      :M 7\\.SLT 3w ",
    "PROGRAM             :P 3P.RLD 3wt",
    "PROGRAMMER CONFIG.  :PC2      0  ",
    "QUIT                :Q 2      0  ",
    "READ DUT            :R 3L.RLD 3wt",
    "RECEIVE             :RX8  FRL 3w ",
    "SELECT DEVICE       :SD2      0  ",
    "SELECT SOCKETS      :SS2      0 t",
    "SETUP               :SU2      0  ",
    "SHUFFLE RAM         :SH1> RL  2w ",
    "SIZE(DEFAULT LENGTH):S 6  L   1  ",
    "SPLIT RAM           :SP1?.RL  2w ",
    "TRANSMIT            :TX9  FRLI4w ",
    "VERIFY              :V 3V.RLD 3wt",
};

// The parameter slots whose value line the parameter step sends, aligned with columns 27-30:
// the slot's type letter when it is sent, a blank when not. A file name and a start address
// are never sent as values; TRANSMIT sends its values itself when the file starts; RECEIVE
// sends its length chunk by chunk.
constexpr std::array<const char*, cmd::kRowCount> kSentSlots = {
    "    ",   // BLANK CHECK
    "DL  ",   // CHECKSUM DUT
    "RL  ",   // CHECKSUM RAM
    "RL  ",   // CLEAR RAM
    "RL  ",   // COMPLEMENT
    "RLU ",   // DELETE RAM
    "R   ",   // DISPLAY RAM
    "R   ",   // EDIT RAM
    "    ",   // EEPROM ERASE
    "    ",   // EEPROM TEST
    "    ",   // FILE DIRECTORY
    "RL  ",   // FILL
    "    ",   // HELP
    "RLD ",   // ILLEGAL BIT CHECK
    "SLT ",   // MOVE BLOCK RAM
    "RLD ",   // PROGRAM
    "    ",   // PROGRAMMER CONFIG.
    "    ",   // QUIT
    "RLD ",   // READ DUT
    " R  ",   // RECEIVE
    "    ",   // SELECT DEVICE
    "    ",   // SELECT SOCKETS
    "    ",   // SETUP
    "RL  ",   // SHUFFLE RAM
    "L   ",   // SIZE(DEFAULT LENGTH)
    "RL  ",   // SPLIT RAM
    "    ",   // TRANSMIT
    "RLD ",   // VERIFY
};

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
    "                              ",   // thirty blanks; no row selects it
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
    std::string_view m = std::string_view(text).substr(21, 2);
    if (!m.empty() && m.back() == ' ') m.remove_suffix(1);
    return m;
}

std::optional<int> CommandTable::lookup(std::string_view word) const {
    for (int i = 0; i < cmd::kRowCount; ++i)
        if (rows[static_cast<std::size_t>(i)].mnemonic() == word) return i;
    return std::nullopt;
}

int decodeSyntaxSelector(char c) {
    if (c == '.') return 11;
    if (c == ',') return 12;
    if (c >= '0' && c <= '9') return c - '0';
    return 0;
}

CommandTable buildCommandTable() {
    CommandTable t;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        t.rows[i].text = kRows[i];
        if (t.rows[i].text.size() != 33) throw std::logic_error("command row is not 33 characters");
        t.syntax_selectors[i] = decodeSyntaxSelector(t.rows[i].selectorChar());
        t.rows[i].sent_slots = kSentSlots[i];
        for (int slot = 1; slot <= 4; ++slot) {
            const char sent = t.rows[i].sent_slots[static_cast<std::size_t>(slot - 1)];
            if (sent != ' ' && sent != t.rows[i].parameterType(slot))
                throw std::logic_error("a sent slot is not a parameter slot of its row");
        }
    }
    for (std::size_t i = 0; i < kSyntax.size(); ++i) t.syntax[i] = kSyntax[i];
    return t;
}

const ParameterType* parameterTypeOf(char letter) {
    for (const ParameterType& p : kParameterTypes)
        if (p.letter == letter) return &p;
    return nullptr;
}

}  // namespace orbi
