// The PC's bytes on their way to the programmer: one character time each at its rate.

#include <gtest/gtest.h>

#include <string>

#include "simulator/line_input.h"

namespace orbi {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TimePoint at(Duration d) { return TimePoint{} + d; }

TEST(LineInput, EachByteArrivesOneCharacterTimeAfterTheOneBefore) {
    LineInput line;
    const Duration character = microseconds(1041);   // 10 bits at 9600 baud
    line.add("ABC", at(milliseconds(10)), 9600, true);
    TimePoint arrived{};
    EXPECT_EQ(line.take(at(milliseconds(10)), arrived), "");
    EXPECT_EQ(line.nextArrival(), at(milliseconds(10) + character));
    EXPECT_EQ(line.take(at(milliseconds(10) + 2 * character), arrived), "AB");
    EXPECT_EQ(arrived, at(milliseconds(10) + 2 * character));
    // Bytes written while others are on their way queue behind them.
    line.add("D", at(milliseconds(10) + 2 * character), 9600, true);
    EXPECT_EQ(line.take(at(milliseconds(100)), arrived), "CD");
    EXPECT_EQ(arrived, at(milliseconds(10) + 4 * character));
    EXPECT_EQ(line.size(), 0u);
    EXPECT_EQ(line.nextArrival(), std::nullopt);
    // After a quiet spell the next byte starts when it is written.
    line.add("E", at(milliseconds(200)), 9600, true);
    EXPECT_EQ(line.nextArrival(), at(milliseconds(200) + character));
}

TEST(LineInput, WithoutPacingEveryByteIsThereAtOnce) {
    LineInput line;
    line.add("ABC", at(milliseconds(5)), 110, false);
    TimePoint arrived{};
    EXPECT_EQ(line.take(at(milliseconds(5)), arrived), "ABC");
    EXPECT_EQ(arrived, at(milliseconds(5)));
}

TEST(LineInput, ALongStreamTakesItsWireTime) {
    LineInput line;
    const std::string block(10000, 'x');
    line.add(block, at(Duration{0}), 1200, true);
    TimePoint arrived{};
    std::size_t taken = 0;
    for (TimePoint t = at(Duration{0}); taken < block.size(); t += milliseconds(7))
        taken += line.take(t, arrived).size();
    EXPECT_EQ(arrived, at(microseconds(8333) * 10000));
}

}  // namespace
}  // namespace orbi
