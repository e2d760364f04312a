/*
 * Drives a text screen model of 25 rows by 80 columns and reads back its cursor, cells and row
 * text. Each test builds a fresh screen, moves the cursor with locate, sends text through write or
 * putGlyph, and compares the resulting state. Rows and columns count from 1, and the colours set
 * last apply to whatever is written, cleared or scrolled in afterwards. The last two tests need no
 * screen: they check the mapping from code page 437 bytes to Unicode glyphs, one half against
 * iconv and the control codes against a table.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace orbi {
namespace {

std::string trimmedRow(const TextScreen& s, int row) {
    std::string t = s.rowText(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is erased
    // and the result is empty.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

TEST(Screen, StartsBlankNormalColoursCursorHome) {
    TextScreen s;
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(s.cell(25, 80), kNormalCell);
    EXPECT_EQ(s.rowText(1), std::string(80, ' '));
}

TEST(Screen, EightiethCharacterWrapsToNextRow) {
    TextScreen s;
    s.write(std::string(79, 'a'));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 80);
    // The wrap is not delayed: the cursor is on row 2 as soon as column 80 is filled, before
    // another character arrives.
    s.write("b");
    EXPECT_EQ(s.row(), 2);
    EXPECT_EQ(s.column(), 1);
    s.write("c");
    EXPECT_EQ(s.cell(1, 80).ch, 'b');
    EXPECT_EQ(s.cell(2, 1).ch, 'c');
}

TEST(Screen, EightiethCharacterOfRow25ScrollsAtOnce) {
    TextScreen s;
    s.write("top");
    s.locate(2, 1);
    s.write("second");
    s.locate(25, 1);
    s.write(std::string(79, 'x') + "y");
    EXPECT_EQ(s.row(), 25);
    EXPECT_EQ(s.column(), 1);
    // One scroll moves every row up by one: "top" is lost, "second" goes from row 2 to row 1, and
    // the full row goes from 25 to 24.
    EXPECT_EQ(trimmedRow(s, 1), "second");
    EXPECT_EQ(s.rowText(24), std::string(79, 'x') + "y");
    EXPECT_EQ(s.rowText(25), std::string(80, ' '));
}

TEST(Screen, LineEndsAndBackspace) {
    struct Case {
        const char* name;
        int start_row, start_column;
        std::string text;
        int row, column;
        std::string row_text;  // of the start row, trailing blanks dropped
    };
    // In the case from 4,1 the backspace goes to 3,80, Z is written there and the wrap returns the
    // cursor to 4,1, so the start row stays empty.
    const Case cases[] = {
        {"CR to column 1", 3, 1, "abc\rX", 3, 2, "Xbc"},
        {"LF to column 1 of next row", 3, 1, "abc\n", 4, 1, "abc"},
        {"CR LF", 3, 1, "abc\r\n", 4, 1, "abc"},
        {"BS moves left without erasing", 3, 1, "abc\b", 3, 3, "abc"},
        {"erase sequence", 3, 1, "abc\b \b", 3, 3, "ab"},
        {"BS at column 1 goes to end of row above", 4, 1, "\bZ", 4, 1, ""},
        {"BS at the home position stays", 1, 1, "\bq", 1, 2, "q"},
    };
    for (const Case& c : cases) {
        TextScreen s;
        s.locate(c.start_row, c.start_column);
        s.write(c.text);
        EXPECT_EQ(s.row(), c.row) << c.name;
        EXPECT_EQ(s.column(), c.column) << c.name;
        EXPECT_EQ(trimmedRow(s, c.start_row), c.row_text) << c.name;
    }
}

TEST(Screen, BackspaceAtColumnOneWritesAtColumn80OfRowAbove) {
    TextScreen s;
    s.locate(4, 1);
    s.write("\bZ");
    EXPECT_EQ(s.cell(3, 80).ch, 'Z');
}

TEST(Screen, LineFeedOnRow25Scrolls) {
    TextScreen s;
    s.write("first");
    s.locate(25, 1);
    s.write("last\n");
    EXPECT_EQ(s.row(), 25);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(trimmedRow(s, 24), "last");
    EXPECT_EQ(trimmedRow(s, 1), "");
    // A second line end on row 25 scrolls again, taking "last" from row 24 to row 23.
    s.endLine();
    EXPECT_EQ(trimmedRow(s, 23), "last");
}

TEST(Screen, CellsCarryTheColoursOfTheirWriting) {
    TextScreen s;
    s.reverseColours();
    s.write("R");
    s.setColours(14, 1);
    s.write("Y");
    s.normalColours();
    s.write("n");
    EXPECT_EQ(s.cell(1, 1), (Cell{'R', 0, 7}));
    EXPECT_EQ(s.cell(1, 2), (Cell{'Y', 14, 1}));
    EXPECT_EQ(s.cell(1, 3), (Cell{'n', 7, 0}));
}

TEST(Screen, ClearUsesCurrentColoursAndHomesCursor) {
    TextScreen s;
    s.write("junk");
    s.locate(10, 10);
    s.setColours(15, 4);
    s.clear();
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
    for (int r : {1, 13, 25})
        for (int c : {1, 40, 80}) EXPECT_EQ(s.cell(r, c), (Cell{' ', 15, 4})) << r << "," << c;
}

TEST(Screen, LocateClamps) {
    struct Case {
        int row, column, want_row, want_column;
    };
    // Row and column are clamped separately: -5,40 becomes 1,40, with the valid column kept.
    const Case cases[] = {{0, 0, 1, 1}, {26, 81, 25, 80}, {-5, 40, 1, 40}, {12, 100, 12, 80}};
    for (const Case& c : cases) {
        TextScreen s;
        s.locate(c.row, c.column);
        EXPECT_EQ(s.row(), c.want_row);
        EXPECT_EQ(s.column(), c.want_column);
    }
}

TEST(Screen, PutGlyphStoresControlCodes) {
    TextScreen s;
    s.putGlyph(13);
    s.putGlyph(10);
    s.putGlyph(8);
    // The three codes are stored as cells and move the cursor from column 1 to 4; through write
    // they would have moved it instead.
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 4);
    EXPECT_EQ(s.text(1, 1, 3), std::string("\r\n\b"));
}

TEST(Screen, TextStopsAtRowEnd) {
    TextScreen s;
    s.locate(2, 78);
    s.write("xyz");
    // Ten characters are asked for from column 78, but only columns 78 to 80 exist, so three come
    // back. A row outside the screen gives an empty string.
    EXPECT_EQ(s.text(2, 78, 10), "xyz");
    EXPECT_EQ(s.text(3, 1, 1), " ");
    EXPECT_EQ(s.text(26, 1, 1), "");
    EXPECT_EQ(s.rowText(2).size(), 80u);
}

TEST(Screen, ScrolledInRowTakesCurrentColours) {
    TextScreen s;
    s.locate(25, 1);
    s.setColours(7, 1);
    s.endLine();
    EXPECT_EQ(s.cell(25, 1), (Cell{' ', 7, 1}));
    // The row that was already there keeps its own colours as it moves up; only the new row 25
    // takes 7 on 1.
    EXPECT_EQ(s.cell(24, 1), kNormalCell);
}

// The upper half of the table against the C library's own code page 437 converter.
TEST(Screen, PcGlyphMatchesSystemCodePage437) {
    // The byte order is named in the encoding, so no byte order mark is written and the four bytes
    // can be put together the same way on any host.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv lacks CP437";
    for (int b = 32; b < 256; ++b) {
        if (b == 127) continue;  // the converter gives DEL, the screen shows a house
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        // iconv advances both pointers and lowers both counts, so they are set up afresh for each
        // byte.
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inleft = 1, outleft = 4;
        ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<std::size_t>(-1)) << b;
        char32_t want =
            static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
        EXPECT_EQ(pcGlyph(static_cast<std::uint8_t>(b)), want) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Screen, PcGlyphOfControlCodes) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    // The symbols the PC's character generator shows for these codes.
    const Case cases[] = {{1, U'\u263A'},  {3, U'\u2665'},  {7, U'\u2022'},  {8, U'\u25D8'},
                          {10, U'\u25D9'}, {13, U'\u266A'}, {16, U'\u25BA'}, {24, U'\u2191'},
                          {27, U'\u2190'}, {31, U'\u25BC'}, {127, U'\u2302'}};
    for (const Case& c : cases) EXPECT_EQ(pcGlyph(c.byte), c.glyph) << int(c.byte);
}

}  // namespace
}  // namespace orbi
