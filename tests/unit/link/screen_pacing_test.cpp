// When the exchange presents the screen before a wait: the throttle as a function of time,
// and what a long operation with its progress dots presents.

#include "ui/screen_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/exchange.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;

TimePoint at(int ms) { return TimePoint{} + milliseconds(ms); }

struct PacingCase {
    const char* name;
    std::optional<TimePoint> last;
    TimePoint now;
    Duration wait;
    bool due;
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class ScreenPacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(ScreenPacing, PresentsBeforeALastingWaitAndOtherwiseAtMostEveryInterval) {
    const PacingCase& c = GetParam();
    EXPECT_EQ(presentDue(c.last, c.now, c.wait), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ScreenPacing,
    ::testing::Values(
        PacingCase{"FirstWait", std::nullopt, at(0), milliseconds(1), true},
        PacingCase{"ShortWaitSoonAfter", at(100), at(120), milliseconds(20), false},
        PacingCase{"ShortWaitJustBeforeTheInterval", at(100),
                   at(100) + kPresentInterval - milliseconds(1), milliseconds(20), false},
        PacingCase{"ShortWaitAtTheInterval", at(100), at(100) + kPresentInterval, milliseconds(20),
                   true},
        PacingCase{"LastingWaitRightAfter", at(100), at(100), kPresentInterval, true},
        PacingCase{"WaitWithoutEndRightAfter", at(100), at(101), milliseconds(120), true},
        PacingCase{"ClockBehindTheLast", at(100), at(50), milliseconds(1), true}),
    [](const auto& p) { return std::string(p.param.name); });

// Notes each present: when, and what row 5 showed.
struct NotingRenderer final : Renderer {
    Clock* clock = nullptr;
    std::vector<TimePoint> times;
    std::string last_row;
    void present(const TextScreen& screen) override {
        times.push_back(clock->now());
        last_row = screen.rowText(5);
    }
};

// Four seconds of a long operation at 9600 baud: a dot every 20 ms, presented at most every
// kLongWaitInterval (or more often only where a wait that lasts begins), and every dot shown
// once the reply has come.
TEST(ScreenPacing, ALongOperationPresentsItsDotsAtMostEveryLongWait) {
    test::LinkRig rig;
    NotingRenderer renderer;
    renderer.clock = &rig.clock;
    rig.screen.setRenderer(&renderer);
    const TimeBase tb = timeBaseFor(9600);
    rig.peer.on("P", "0F>\r\n", tb.settle + 200 * tb.dot);
    rig.screen.locate(5, 1);
    rig.x.link.long_operation = true;
    const Reply reply = sendCommand(rig.x, "P");
    rig.screen.setRenderer(nullptr);
    ASSERT_TRUE(reply.succeeded());
    const std::string dots(static_cast<std::size_t>(rig.drawing.dotsOnRow()), '.');
    EXPECT_EQ(renderer.last_row.substr(0, dots.size() + 1), dots + " ");
    // Two hundred dots, five to a wait; the settle wait and the end of the reply present
    // besides.
    static_assert(kLongWaitInterval == std::chrono::milliseconds(100));
    ASSERT_GE(renderer.times.size(), 2u);
    EXPECT_LE(renderer.times.size(), 200u / 5 + 4);
    int close_together = 0;
    for (std::size_t i = 1; i < renderer.times.size(); ++i)
        if (renderer.times[i] - renderer.times[i - 1] < kLongWaitInterval) ++close_together;
    EXPECT_LE(close_together, 2) << "presents closer than the interval";
}

}  // namespace
}  // namespace orbi
