// The test doubles for time are used by many tests; their own rules are checked here.
#include "support/fake_time.hpp"

#include <gtest/gtest.h>

namespace test_support {
namespace {

// Tasks run by due time, not by the order they were added, and a cancelled one neither runs nor
// counts as pending.
TEST(ManualScheduler, RunsDueTasksInOrderAndMovesTheClock) {
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    std::vector<std::pair<std::string, double>> ran;
    const double start = clock.monotonic();
    scheduler.call_later(0.3, [&] { ran.emplace_back("late", clock.monotonic() - start); });
    scheduler.call_later(0.1, [&] {
        ran.emplace_back("early", clock.monotonic() - start);
        // Scheduled from inside a running task: its delay counts from that task's due time, so it
        // falls at 0.1 + 0.1 = 0.2 and still runs within the same advance to 0.25.
        scheduler.call_later(0.1, [&] { ran.emplace_back("chained", clock.monotonic() - start); });
    });
    const auto cancelled = scheduler.call_later(0.05, [&] { ran.emplace_back("cancelled", 0); });
    scheduler.cancel(cancelled);
    scheduler.advance(0.25);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, "early");
    EXPECT_NEAR(ran[0].second, 0.1, 1e-9);
    EXPECT_EQ(ran[1].first, "chained");
    EXPECT_NEAR(ran[1].second, 0.2, 1e-9);
    // After the last due task the clock moves on to the full 0.25 and does not stop at 0.2.
    EXPECT_NEAR(clock.monotonic() - start, 0.25, 1e-9);
    EXPECT_EQ(scheduler.pending(), 1u);
    scheduler.advance(0.05);
    EXPECT_EQ(ran.back().first, "late");
}

}  // namespace
}  // namespace test_support
