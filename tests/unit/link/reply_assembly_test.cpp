// The pure judgement of a reply: arrivals of bytes at given times, then one look, in each
// mode.

#include "link/reply_assembly.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbi {
namespace {

using std::chrono::milliseconds;

// Long enough to probe both sides of its edge: bytes at 0 leave a quiet-window reply open at 119
// and complete at 120. The look times in the cases below are worked out against this value, so
// changing it means recalculating them.
constexpr Duration kQuiet = milliseconds(120);

// Times are offsets from one fixed zero, not gaps since the previous arrival. {0, "ab"}, {110,
// "cd"} therefore means 110 ms between the two.
struct Arrival {
    int at_ms;
    std::string bytes;
};

struct AssemblyCase {
    const char* name;
    ReplyMode mode;
    std::vector<Arrival> arrivals;
    // Counted from the same zero as the arrivals, not from the last of them: bytes at 110 with a
    // look at 230 leave exactly 120 ms of silence.
    int look_at_ms;          // a look with nothing new, after the arrivals
    ReplyState state;        // after that look
    // Compared only when the state is Complete. The cases that end in More carry Failure here as a
    // filler, which says nothing about the reply.
    ReplyKind kind;          // when complete
    // In list mode this is just the tail kept for judging the end, not everything received.
    const char* text;        // the working text at the end
    bool settle;             // the next wait starts with a settle wait
    // Stands before the first arrival in the working text, but the newest ending decides: a start
    // of "12>\r\n" followed by "?\r\n" gives "12>\r\n?\r\n" and a Failure, although the start
    // alone ends in a prompt.
    std::string start = {};  // text the reply continues
};

// Builds times from the clock's epoch instead of reading a clock, so a case can place a look one
// millisecond before or after an edge and get the same result on each run.
TimePoint at(int ms) { return TimePoint{} + milliseconds(ms); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. Without it a failing case would be reported as a dump of the struct's raw bytes.
void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class ReplyAssemblyCases : public ::testing::TestWithParam<AssemblyCase> {};

// Feeds the arrivals in order, then takes one look that brings no bytes, so the result shows what
// time alone does to the reply. The value returned by look and the one state() reports afterwards
// must agree. The kind is read only from a complete reply.
TEST_P(ReplyAssemblyCases, StateKindAndText) {
    const AssemblyCase& c = GetParam();
    ReplyAssembly a(c.mode, kQuiet, c.start);
    for (const Arrival& arrival : c.arrivals) a.receive(arrival.bytes, at(arrival.at_ms));
    EXPECT_EQ(a.look(at(c.look_at_ms)), c.state);
    EXPECT_EQ(a.state(), c.state);
    if (c.state == ReplyState::Complete) {
        EXPECT_EQ(a.kind(), c.kind);
    }
    EXPECT_EQ(a.text(), c.text);
    EXPECT_EQ(a.settleBeforeNextWait(), c.settle);
}

// In QuietWindowRestartsWithEachArrival the second arrival at 100 moves the end of the window from
// 120 to 220, so a look at 200 still finds More. RawPromptInsideReadToTheRealEnd works the same
// way: the first prompt at 0 would end the reply at 120, but bytes at 110 push that to 230. For
// the settle flag, compare ">\r" with "1234": two characters are too few to judge and ask for no
// settle wait, while four without a terminator do. The same lack of a terminator in list mode asks
// for none.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReplyAssemblyCases,
    ::testing::Values(
        AssemblyCase{"ReadyPrompt",
                     ReplyMode::Terminated,
                     {{0, "1234>\r\n"}},
                     0,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     "1234>\r\n",
                     false},
        AssemblyCase{"Question",
                     ReplyMode::Terminated,
                     {{0, "1234?\r\n"}},
                     0,
                     ReplyState::Complete,
                     ReplyKind::Failure,
                     "1234?\r\n",
                     false},
        AssemblyCase{"FailLetter",
                     ReplyMode::Terminated,
                     {{0, "12F\r\n"}},
                     0,
                     ReplyState::Complete,
                     ReplyKind::Failure,
                     "12F\r\n",
                     false},
        AssemblyCase{"TerminatorSplitOverArrivals",
                     ReplyMode::Terminated,
                     {{0, "12>"}, {5, "\r"}, {9, "\n"}},
                     9,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     "12>\r\n",
                     false},
        AssemblyCase{"UnderThreeCharactersWaitsWithoutSettle",
                     ReplyMode::Terminated,
                     {{0, ">\r"}},
                     500,
                     ReplyState::More,
                     ReplyKind::Failure,
                     ">\r",
                     false},
        AssemblyCase{"NoTerminatorSettlesBeforeTheNextWait",
                     ReplyMode::Terminated,
                     {{0, "1234"}},
                     500,
                     ReplyState::More,
                     ReplyKind::Failure,
                     "1234",
                     true},
        // Time alone never ends a reply that is not quiet-window.
        AssemblyCase{"TerminatedIgnoresTime",
                     ReplyMode::Terminated,
                     {{0, "12"}, {1, "34>\r"}},
                     100000,
                     ReplyState::More,
                     ReplyKind::Failure,
                     "1234>\r",
                     true},
        AssemblyCase{"ContinuesItsStart",
                     ReplyMode::Terminated,
                     {{0, "?\r\n"}},
                     0,
                     ReplyState::Complete,
                     ReplyKind::Failure,
                     "12>\r\n?\r\n",
                     false,
                     "12>\r\n"},
        // List mode keeps the last three characters; the pieces are checked below.
        AssemblyCase{"ListKeepsTheTerminatorOnly",
                     ReplyMode::ListPieces,
                     {{0, "0000 01\r\n"}, {3, "0010 02\r\n>"}, {4, "\r\n"}},
                     4,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     ">\r\n",
                     false},
        AssemblyCase{"ListWithoutTerminatorDoesNotSettle",
                     ReplyMode::ListPieces,
                     {{0, "0000 01"}},
                     4,
                     ReplyState::More,
                     ReplyKind::Failure,
                     " 01",
                     false},
        // Quiet window: a terminator and one window of silence.
        AssemblyCase{"QuietWindowNotYetPassed",
                     ReplyMode::QuietWindow,
                     {{0, "12>\r\n"}},
                     119,
                     ReplyState::More,
                     ReplyKind::Failure,
                     "12>\r\n",
                     false},
        AssemblyCase{"QuietWindowPassed",
                     ReplyMode::QuietWindow,
                     {{0, "12>\r\n"}},
                     120,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     "12>\r\n",
                     false},
        AssemblyCase{"QuietWindowRestartsWithEachArrival",
                     ReplyMode::QuietWindow,
                     {{0, "12>\r\n"}, {100, "34>\r\n"}},
                     200,
                     ReplyState::More,
                     ReplyKind::Failure,
                     "12>\r\n34>\r\n",
                     false},
        AssemblyCase{"QuietWithoutTerminatorWaitsOn",
                     ReplyMode::QuietWindow,
                     {{0, "1234"}},
                     500,
                     ReplyState::More,
                     ReplyKind::Failure,
                     "1234",
                     true},
        AssemblyCase{"QuietWindowJudgesByTheTerminator",
                     ReplyMode::QuietWindow,
                     {{0, "12F\r\n"}},
                     500,
                     ReplyState::Complete,
                     ReplyKind::Failure,
                     "12F\r\n",
                     false},
        // Raw stream: data before the terminator is a success whatever the terminator.
        AssemblyCase{"RawEndingInFailLetter",
                     ReplyMode::RawStream,
                     {{0, "AB"}, {2, "F\r\n"}},
                     200,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     "ABF\r\n",
                     false},
        AssemblyCase{"RawPromptInsideReadToTheRealEnd",
                     ReplyMode::RawStream,
                     {{0, "ab>\r\n"}, {110, "cd>\r\n"}},
                     230,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     "ab>\r\ncd>\r\n",
                     false},
        AssemblyCase{"RawOnlyAFailureTerminator",
                     ReplyMode::RawStream,
                     {{0, "?\r\n"}},
                     200,
                     ReplyState::Complete,
                     ReplyKind::Failure,
                     "?\r\n",
                     false},
        AssemblyCase{"RawOnlyAPrompt",
                     ReplyMode::RawStream,
                     {{0, ">\r\n"}},
                     200,
                     ReplyState::Complete,
                     ReplyKind::Success,
                     ">\r\n",
                     false}),
    [](const auto& p) { return std::string(p.param.name); });

struct PieceCase {
    const char* name;
    // An arrival that leaves fewer than three characters in hand gives no entry in the expected
    // pieces, so this list can be longer than the next one.
    std::vector<std::string> arrivals;
    std::vector<std::string> pieces;  // one an arrival: the last three characters of the
                                      // piece before (none for the first), then the arrival
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class ReplyAssemblyPieces : public ::testing::TestWithParam<PieceCase> {};

// No look is taken here: a list reply has to be complete as soon as the arrival that finishes its
// terminator is received. The times merely increase by one millisecond and play no part in the
// result.
TEST_P(ReplyAssemblyPieces, EachPieceRepeatsTheLastThreeCharacters) {
    const PieceCase& c = GetParam();
    ReplyAssembly a(ReplyMode::ListPieces, kQuiet);
    int ms = 0;
    for (const std::string& bytes : c.arrivals) a.receive(bytes, at(ms++));
    EXPECT_EQ(a.state(), ReplyState::Complete);
    EXPECT_EQ(a.pieces(), c.pieces);
}

// The three repeated characters let a terminator split over arrivals show up whole in one piece.
// In TerminatorAcrossPieces the first piece ends in "\r\n>", so "\r" gives "\r\n>\r"; its last
// three, "\n>\r", with "\n" give "\n>\r\n". In ShortFirstArrival "AB" is held back and joined to
// the next arrival as "ABCDEF>", whose tail "EF>" then leads the second piece.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, ReplyAssemblyPieces,
    ::testing::Values(
        PieceCase{"OnePiece", {"0000 FF FF\r\n>\r\n"}, {"0000 FF FF\r\n>\r\n"}},
        PieceCase{"ShortFirstArrival", {"AB", "CDEF>", "\r\n"}, {"ABCDEF>", "EF>\r\n"}},
        PieceCase{"TerminatorAcrossPieces",
                  {"0000 12\r\n>", "\r", "\n"},
                  {"0000 12\r\n>", "\r\n>\r", "\n>\r\n"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Follows decisionTime, the moment at which a caller should look again if no bytes come. It is
// empty whenever waiting on time could change nothing: too little text, a reply already complete,
// a window already spent, or a mode that does not use time.
TEST(ReplyAssemblyTiming, TheDecisionTimeIsTheEndOfTheQuietWindow) {
    ReplyAssembly a(ReplyMode::RawStream, kQuiet);
    EXPECT_EQ(a.decisionTime(), std::nullopt);
    a.receive("AB", at(0));
    EXPECT_EQ(a.decisionTime(), std::nullopt);  // under three characters: nothing to judge
    // The terminator is completed here, so the window runs from 10 and not from the first bytes at
    // 0: 10 + 120 = 130, which the looks at 129 and 130 test from both sides.
    a.receive("C>\r\n", at(10));
    EXPECT_EQ(a.decisionTime(), at(10) + kQuiet);
    EXPECT_EQ(a.look(at(129)), ReplyState::More);
    EXPECT_EQ(a.look(at(130)), ReplyState::Complete);
    // A complete reply has nothing left to decide, so no time is offered any more.
    EXPECT_EQ(a.decisionTime(), std::nullopt);

    // A window that passed on an unfinished reply leaves nothing to wait for but bytes.
    ReplyAssembly b(ReplyMode::QuietWindow, kQuiet);
    // Four characters are enough to judge but hold no terminator, so the window that ends at 120
    // passes without completing the reply.
    b.receive("1234", at(0));
    EXPECT_EQ(b.look(at(200)), ReplyState::More);
    EXPECT_EQ(b.decisionTime(), std::nullopt);
    // New bytes open a fresh window even after one was spent, so the next decision falls at 300 +
    // 120 = 420.
    b.receive(">\r\n", at(300));
    EXPECT_EQ(b.decisionTime(), at(300) + kQuiet);

    // Terminated and list replies never wait on time.
    ReplyAssembly c(ReplyMode::Terminated, kQuiet);
    c.receive("1234", at(0));
    EXPECT_EQ(c.decisionTime(), std::nullopt);
}

TEST(ReplyAssemblyLimits, BeyondTheLimitOfTheModeIsAnOverflow) {
    ReplyAssembly a(ReplyMode::RawStream, kQuiet);
    // The limit itself still fits: exactly kReplyLimit characters are accepted, and the next
    // single one overflows. The filler 'x' cannot form a terminator, so the state depends on the
    // size alone.
    EXPECT_EQ(a.receive(std::string(kReplyLimit, 'x'), at(0)), ReplyState::More);
    EXPECT_EQ(a.receive("x", at(1)), ReplyState::Overflow);
    // The text gathered so far is dropped on overflow, so a caller must not expect to find a
    // partial reply there.
    EXPECT_TRUE(a.text().empty());
    // Nothing more is taken after an overflow.
    EXPECT_EQ(a.receive(">\r\n", at(2)), ReplyState::Overflow);

    // A list passes more than one reply's limit in pieces, up to its own limit.
    ReplyAssembly list(ReplyMode::ListPieces, kQuiet);
    // Fed in blocks so that the list grows by pieces, each block being offered until the state
    // leaves More.
    const std::string chunk(8192, 'x');
    ReplyState state = ReplyState::More;
    std::size_t taken = 0;
    // The second condition stops the loop if the list never overflows; the state would then still
    // be More and the check below would fail instead of the test hanging.
    while (state == ReplyState::More && taken <= kListLimit + chunk.size()) {
        state = list.receive(chunk, at(0));
        taken += chunk.size();
    }
    EXPECT_EQ(state, ReplyState::Overflow);
    // The count includes the block that caused the overflow. Passing kReplyLimit shows that the
    // list was not held to the limit of a single reply.
    EXPECT_GT(taken, kReplyLimit);
    // As with the text of a raw reply, the pieces already collected are discarded on overflow.
    EXPECT_TRUE(list.pieces().empty());
}

// ---------------------------------------------------------------------------------------------
// Known ends of the output block: complete on arrival, or left to the quiet window.

struct KnownEndCase {
    const char* name;
    // Made by outputBlockEnd for a format, or left default for a reply whose end is not known in
    // advance.
    KnownEnd end;
    std::string text;
    bool reached;
};

void PrintTo(const KnownEndCase& c, std::ostream* os) { *os << c.name; }

class ReplyAssemblyKnownEnd : public ::testing::TestWithParam<KnownEndCase> {};

// Checks the rule twice: as the plain function on a whole text, and through an assembly that
// receives the same text in one arrival. A text that misses its known end is not refused. It stays
// at More on arrival and, if it ends in a terminator, still completes once the 120 ms have passed,
// so a known end can shorten the wait but is not a condition for finishing.
TEST_P(ReplyAssemblyKnownEnd, CompleteOnArrivalOnlyAtTheExpectedEnd) {
    const KnownEndCase& c = GetParam();
    EXPECT_EQ(reachedKnownEnd(c.end, c.text), c.reached);
    // In a raw stream the reply is complete when the last bytes arrive, with no quiet window;
    // otherwise it waits for one.
    ReplyAssembly a(ReplyMode::RawStream, kQuiet, {}, c.end);
    a.receive(c.text, at(0));
    EXPECT_EQ(a.state(), c.reached ? ReplyState::Complete : ReplyState::More);
    // Without a terminator the quiet window would not complete the reply either, so the later look
    // is checked only for texts that have one.
    if (endsWithTerminator(c.text)) {
        EXPECT_EQ(a.look(at(120)), ReplyState::Complete);
    }
}

// The second argument is the data length for the binary format. These two formats are recognised
// by their end record instead, so 0 does not mean an empty block: the texts below reach the end
// with data records in front.
const KnownEnd kIntel = outputBlockEnd(SerialFormat::IntelHex, 0);
const KnownEnd kMotorola = outputBlockEnd(SerialFormat::Motorola, 0);

// A binary end is judged by position: length 4 needs 4 + 3 = 7 characters, so "A>\r\n" is taken as
// four data bytes with the prompt still to come. In IntelEndRecordWithoutPrompt the checksum's
// last "F" and the line end look just like the failure terminator, yet the known end is not
// reached. A Motorola end record must be as long as its count says: "S705" calls for five bytes,
// ten hex digits. MotorolaS7 has nine and is not at its end, MotorolaS7Whole has all ten.
INSTANTIATE_TEST_SUITE_P(
    Ends, ReplyAssemblyKnownEnd,
    ::testing::Values(
        KnownEndCase{"BinaryAtItsLength", outputBlockEnd(SerialFormat::Binary, 4),
                     std::string("\x01>\r\n", 4) + ">\r\n", true},
        KnownEndCase{"BinaryPromptInsideTheData", outputBlockEnd(SerialFormat::Binary, 4), "A>\r\n",
                     false},
        KnownEndCase{"BinaryLongerThanItsLength", outputBlockEnd(SerialFormat::Binary, 2),
                     "ABC>\r\n", false},
        KnownEndCase{"BinaryFailLetterAtItsLength", outputBlockEnd(SerialFormat::Binary, 2),
                     "ABF\r\n", false},
        KnownEndCase{"BinaryEmptyBlock", outputBlockEnd(SerialFormat::Binary, 0), ">\r\n", true},
        KnownEndCase{"IntelEndRecordAndPrompt", kIntel, "\r\n:0100000041BE\r\n:00000001FF\r\n>\r\n",
                     true},
        KnownEndCase{"IntelPromptAfterADataRecord", kIntel, "\r\n:0100000041BE\r\n>\r\n", false},
        KnownEndCase{"IntelEndRecordWithoutPrompt", kIntel, "\r\n:00000001FF\r\n", false},
        KnownEndCase{"IntelEndRecordNotAtALineStart", kIntel,
                     "\r\n:0100000041BE:00000001FF\r\n>\r\n", false},
        KnownEndCase{"IntelFailureAfterTheEndRecord", kIntel, "\r\n:00000001FF\r\nF\r\n", false},
        KnownEndCase{"MotorolaS9", kMotorola, "\r\nS1041000AA41\r\nS9031000EC\r\n>\r\n", true},
        KnownEndCase{"MotorolaS8", kMotorola, "\r\nS2051000005595\r\nS804010000FA\r\n>\r\n", true},
        KnownEndCase{"MotorolaS7", kMotorola, "\r\nS7050100000FA\r\n>\r\n", false},
        KnownEndCase{"MotorolaS7Whole", kMotorola, "\r\nS70501000000F9\r\n>\r\n", true},
        KnownEndCase{"MotorolaDataRecordLast", kMotorola, "\r\nS1041000AA41\r\n>\r\n", false},
        KnownEndCase{"MotorolaEndRecordCutShort", kMotorola, "\r\nS90310\r\n>\r\n", false},
        KnownEndCase{"NoneNeverEndsEarly", KnownEnd{}, ">\r\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// The characters still due by the known end: what paces the waits of a long reply.

struct StillDueCase {
    const char* name;
    KnownEnd end;
    std::string text;
    // A lower bound, not a forecast: more data records may still come before the end.
    std::size_t due;
};

void PrintTo(const StillDueCase& c, std::ostream* os) { *os << c.name; }

class ReplyAssemblyStillDue : public ::testing::TestWithParam<StillDueCase> {};

// Calls the function directly on a partial text, with no assembly and no times, since the count
// depends only on the known end and the characters so far.
TEST_P(ReplyAssemblyStillDue, TheFewestCharactersBeforeTheEnd) {
    const StillDueCase& c = GetParam();
    EXPECT_EQ(charactersStillDue(c.end, c.text), c.due);
}

// Binary counts down from length plus prompt: 4 + 3 with "AB" received leaves 5, and a text past
// its length gives 0 instead of wrapping below zero. IntelInTheEndRecord has ":000", 4 of 11
// characters, so 7 + 2 + 3 = 12 remain. ":0000000" may still become the end record and counts 3 +
// 2 + 3 = 8, whereas ":0100000041" no longer can and goes back to the full 17. In "S804" the count
// asks for four more bytes: 8 + 2 + 3 = 13.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplyAssemblyStillDue,
    ::testing::Values(
        StillDueCase{"BinaryNothingYet", outputBlockEnd(SerialFormat::Binary, 2048), "", 2051},
        StillDueCase{"BinaryPart", outputBlockEnd(SerialFormat::Binary, 4), "AB", 5},
        StillDueCase{"BinaryComplete", outputBlockEnd(SerialFormat::Binary, 1), "A>\r\n", 0},
        StillDueCase{"BinaryLongerThanItsLength", outputBlockEnd(SerialFormat::Binary, 1),
                     "AB>\r\n", 0},
        // LF, the 11 characters of the end record, CR LF and the prompt.
        StillDueCase{"IntelNothingYet", kIntel, "", 17},
        StillDueCase{"IntelInADataRecord", kIntel, "\r\n:0100000041", 17},
        StillDueCase{"IntelAfterALineEnd", kIntel, "\r\n:0100000041BE\r\n", 16},
        StillDueCase{"IntelInTheEndRecord", kIntel, "\r\n:0100000041BE\r\n:000", 12},
        StillDueCase{"IntelADataRecordThatStartsAlike", kIntel, "\r\n:0000000", 8},
        StillDueCase{"IntelInThePrompt", kIntel, "\r\n:00000001FF\r\n>", 2},
        StillDueCase{"IntelComplete", kIntel, "\r\n:00000001FF\r\n>\r\n", 0},
        // The shortest end is an S9 record: LF, "S9", 8 hex digits, CR LF, the prompt.
        StillDueCase{"MotorolaAfterALineEnd", kMotorola, "\r\nS1041000AA41\r\n", 15},
        StillDueCase{"MotorolaInAnS8Record", kMotorola, "\r\nS804", 13},
        StillDueCase{"MotorolaInADataRecord", kMotorola, "\r\nS1041000", 16},
        StillDueCase{"MotorolaComplete", kMotorola, "\r\nS9031000EC\r\n>\r\n", 0},
        StillDueCase{"NoKnownEnd", KnownEnd{}, "ABC", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Whatever the reply, the count never passes what is really still to come: for every text
// that reaches its end, at every point of its arrival, the count is at most the rest.
TEST(ReplyAssemblyStillDue, NeverMoreThanTheRestOfAReplyThatEnds) {
    // Each text is a whole reply with its proper end. The binary one has line ends, a colon and a
    // prompt character among its five data bytes, so a count that searched for these marks instead
    // of using the length would go wrong.
    const std::vector<std::pair<KnownEnd, std::string>> replies = {
        {kIntel, "\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n>\r\n"},
        {kIntel, "\r\n:00000001FF\r\n>\r\n"},
        {kMotorola, "\r\nS1041000AA41\r\nS9031000EC\r\n>\r\n"},
        {kMotorola, "\r\nS2051000005595\r\nS804010000FA\r\n>\r\n"},
        {kMotorola, "\r\nS70501000000F9\r\n>\r\n"},
        {outputBlockEnd(SerialFormat::Binary, 5), std::string("\n:\r\n>", 5) + ">\r\n"},
    };
    for (const auto& [end, text] : replies) {
        // The bound below measures against the length of the text, which means something only if
        // the text really stops at its known end.
        ASSERT_TRUE(reachedKnownEnd(end, text)) << text;
        // Runs from the empty text to the whole one, both included. At the last step the rest is
        // 0, so the count must be 0 as well.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::size_t due = charactersStillDue(end, text.substr(0, n));
            // For the bare Intel end of 18 characters, the empty text counts 17: the leading CR is
            // not needed for the end and so is left out. A count above the rest would have a
            // caller waiting for characters that do not come.
            EXPECT_LE(due, text.size() - n) << text << " after " << n;
            if (n < text.size()) {
                // Zero has to mean that the end is reached, so it may not appear while characters
                // are still missing.
                EXPECT_GT(due, 0u) << text << " after " << n;
            }
        }
    }
}

TEST(ReplyAssemblyTerminators, OnlyTheThreeEndAReply) {
    // Only the last three characters matter, so "00>\r\n" passes with data in front.
    for (const char* text : {">\r\n", "?\r\n", "F\r\n", "00>\r\n"})
        EXPECT_TRUE(endsWithTerminator(text)) << text;
    // These miss by one detail each: no text at all, a missing LF, CR and LF swapped, a lower-case
    // letter, a character after the end, and a letter that is not one of the three.
    for (const char* text : {"", ">\r", ">\n\r", "f\r\n", ">\r\n ", "E\r\n"})
        EXPECT_FALSE(endsWithTerminator(text)) << text;
}

}  // namespace
}  // namespace orbi
