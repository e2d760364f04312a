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
    // 10 bits at 9600 baud are 1041.67 us: the bytes of a stream arrive at its start plus
    // 1041, 2083, 3125, 4166 us.
    const TimePoint start = at(milliseconds(10));
    line.add("ABC", start, 9600, true);
    TimePoint arrived{};
    EXPECT_EQ(line.take(start, arrived), "");
    EXPECT_EQ(line.nextArrival(), start + microseconds(1041));
    EXPECT_EQ(line.take(start + microseconds(2082), arrived), "A");
    EXPECT_EQ(line.take(start + microseconds(2083), arrived), "B");
    EXPECT_EQ(arrived, start + microseconds(2083));
    // Bytes written while others are on their way queue behind them, in the same stream.
    line.add("D", start + microseconds(2083), 9600, true);
    EXPECT_EQ(line.take(at(milliseconds(100)), arrived), "CD");
    EXPECT_EQ(arrived, start + microseconds(4166));
    EXPECT_EQ(line.size(), 0u);
    EXPECT_EQ(line.nextArrival(), std::nullopt);
    // After a quiet spell the next byte starts when it is written.
    line.add("E", at(milliseconds(200)), 9600, true);
    EXPECT_EQ(line.nextArrival(), at(milliseconds(200) + microseconds(1041)));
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
    // 10000 characters of 8333.33 us: their wire time to the microsecond, not 10000 times a
    // rounded character time.
    EXPECT_EQ(arrived, at(microseconds(83'333'333)));
}

}  // namespace
}  // namespace orbi
