// The braille keep-alive: its rules with hand-driven timers and a queued main
// thread, then its real timer thread.
#include "brisel/speech_braille/braille_keepalive.hpp"

#include "brisel/support/timer_thread.hpp"
#include "support/fake_time.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

namespace brisel {
namespace {

using nlohmann::json;
using test_support::ManualScheduler;
using test_support::QueuedPoster;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks when a held braille window is sent, re-sent or dropped by the keep-alive under test. A
// timer that runs out does not send. It puts a request in the main-thread queue, and serving that
// queue is what reaches the send callback, so a test advances the timers first and runs the queue
// second. The cases cover the interval rule, the changes of state, requests that go stale while
// queued, timers that fire although cancelled, and real threads. Many of them count sends and
// armed timers together, because at most one timer may be armed at a time.
constexpr const char* WINDOW = "\u2801\u2803\u2809";
constexpr const char* OTHER_WINDOW = "\u283c\u2801";

class KeepAliveTest : public ::testing::Test {
protected:
    // Runs the timers due within `seconds`, then serves what they posted, as
    // the main thread would.
    void idle(double seconds) {
        // The order matters: a timer that runs out here only queues a request, and run_all then
        // serves it. The other way round, the request would stay queued until the next call.
        timers.advance(seconds);
        main_thread.run_all();
    }

    ManualScheduler timers;
    QueuedPoster main_thread;
    std::vector<std::string> sent;
    // Declared last, so it is built after the queue, the timers and the list its callback writes
    // to, and is destroyed before them. It takes no interval here, which leaves the default of 3
    // seconds.
    BrailleKeepAlive keep_alive{[this](const std::string& text) { sent.push_back(text); }, main_thread, timers};
};

// ---------------------------------------------------------------------------
// Interval rule

TEST(KeepAliveInterval, EveryValueMapsIntoZeroToSixty) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Numbers are clamped, so -5 gives 0 and 75 gives 60. A string counts as a number only if the
    // whole of it parses once surrounding blanks are dropped: "12.5s" falls back to 3, while
    // "1e400", too large for a double, ends at 60. Values of other types fall back to 3, except
    // booleans, which count as 1 and 0. NaN becomes 60, so the result can always be compared.
    const std::pair<json, double> cases[] = {
        {3.0, 3.0},
        {0, 0.0},
        {-5, 0.0},
        {75, 60.0},
        {60, 60.0},
        {0.25, 0.25},
        {"12.5", 12.5},
        {" \t12.5\n", 12.5},
        {"+2", 2.0},
        {"-1", 0.0},
        {"1e1", 10.0},
        {"1e400", 60.0},
        {"fast", 3.0},
        {"", 3.0},
        {"12.5s", 3.0},
        {"0x10", 3.0},
        {"--5", 3.0},
        {nullptr, 3.0},
        {json::array({1}), 3.0},
        {json::object(), 3.0},
        {true, 1.0},
        {false, 0.0},
        {std::nan(""), 60.0},
        {"nan", 60.0},
        {infinity, 60.0},
        {-infinity, 0.0},
        {"-inf", 0.0},
        {"Infinity", 60.0},
    };
    // The comparison is exact, which works because each expected value is exactly representable as
    // a double. The JSON library prints NaN and the infinities as null, so a failure message
    // reading "null" may mean one of those rows.
    for (const auto& [value, expected] : cases) EXPECT_EQ(BrailleKeepAlive::validated_interval(value), expected) << value;
}

TEST_F(KeepAliveTest, ConstructionAndConfigurationApplyTheIntervalRule) {
    EXPECT_EQ(keep_alive.interval_seconds(), 3.0);
    BrailleKeepAlive slow([](const std::string&) {}, main_thread, timers, 75);
    EXPECT_EQ(slow.interval_seconds(), 60.0);
    keep_alive.configure(true, "12.5");
    EXPECT_EQ(keep_alive.interval_seconds(), 12.5);
    // A value that cannot be read brings back the default of 3 and does not keep the 12.5 set just
    // before.
    keep_alive.configure(true, nullptr);
    EXPECT_EQ(keep_alive.interval_seconds(), 3.0);
}

// ---------------------------------------------------------------------------
// State table

TEST_F(KeepAliveTest, ANewKeepAliveHoldsWindowsButSendsNothing) {
    EXPECT_FALSE(keep_alive.enabled());
    // While disabled, an update only stores the text: there is no send and no timer. The 10
    // seconds below would span three default intervals if one had been armed.
    keep_alive.update(WINDOW);
    EXPECT_EQ(keep_alive.viewport(), WINDOW);
    EXPECT_FALSE(keep_alive.refresh_now());
    EXPECT_EQ(timers.pending(), 0u);
    idle(10.0);
    EXPECT_THAT(sent, IsEmpty());
}

TEST_F(KeepAliveTest, EnablingWithAWindowHeldResendsEveryIntervalOnTheMainThread) {
    keep_alive.update(WINDOW);
    keep_alive.configure(true, 3);
    EXPECT_THAT(sent, IsEmpty());  // nothing at once
    idle(2.9);
    EXPECT_THAT(sent, IsEmpty());
    timers.advance(0.1);
    // The timer only posts; the send waits for the main thread.
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_EQ(main_thread.queued(), 1u);
    main_thread.run_all();
    EXPECT_THAT(sent, ElementsAre(WINDOW));
    // Firings at 3, 6 and 9 seconds make three sends, and configure itself adds none. Each firing
    // arms its successor, so one timer is still pending at the end.
    idle(3.0);
    idle(3.0);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(timers.pending(), 1u);
}

TEST_F(KeepAliveTest, UpdateSendsAtOnceAndRestartsTheInterval) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    EXPECT_THAT(sent, ElementsAre(WINDOW));
    idle(2.0);
    keep_alive.update(WINDOW);  // the same text again: sent again
    EXPECT_THAT(sent, ElementsAre(WINDOW, WINDOW));
    // The update at 2.0 seconds replaces the timer due at 3.0 by one due at 5.0. That is why
    // nothing is sent up to 4.9 and the third send comes with the last 0.1.
    EXPECT_THAT(timers.pending_delays(), ElementsAre(3.0));
    idle(2.9);
    EXPECT_EQ(sent.size(), 2u);
    idle(0.1);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(KeepAliveTest, UpdatesFasterThanTheIntervalAreNeverResent) {
    keep_alive.configure(true, 3);
    // The updates fall at 0, 2, 4 and 6 seconds, and each replaces a timer that still had a second
    // to run. The loop ends at 8 seconds, so the timer of the last update is due at 9.
    for (const char* window : {"\u2801", "\u2803", "\u2809", "\u2819"}) {
        keep_alive.update(window);
        idle(2.0);
    }
    EXPECT_THAT(sent, ElementsAre("\u2801", "\u2803", "\u2809", "\u2819"));
    idle(1.0);  // a whole interval since the last update
    EXPECT_THAT(sent, ElementsAre("\u2801", "\u2803", "\u2809", "\u2819", "\u2819"));
}

TEST_F(KeepAliveTest, EmptyUpdateForgetsTheWindowWithoutBlankingTheDisplay) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    // An empty text is not passed to the display. It drops the held window and cancels the timer,
    // which leaves refresh_now with nothing to send.
    keep_alive.update("");
    EXPECT_EQ(keep_alive.viewport(), "");
    EXPECT_THAT(sent, ElementsAre(WINDOW));
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_FALSE(keep_alive.refresh_now());
}

TEST_F(KeepAliveTest, AZeroIntervalNeverArmsButStillSendsAtOnce) {
    keep_alive.configure(true, 0);
    keep_alive.update(WINDOW);
    EXPECT_TRUE(keep_alive.refresh_now());
    // Resuming sends the held window even though nothing was suspended, which makes the third send
    // after those of update and refresh_now. An interval of 0 turns off only the timer.
    keep_alive.resume();
    EXPECT_THAT(sent, ElementsAre(WINDOW, WINDOW, WINDOW));
    EXPECT_EQ(timers.pending(), 0u);
    idle(100.0);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(KeepAliveTest, RefreshNowSendsTheHeldWindowAndRestartsTheInterval) {
    keep_alive.configure(true, 3);
    EXPECT_FALSE(keep_alive.refresh_now());  // no window yet
    keep_alive.update(WINDOW);
    idle(2.0);
    // The result tells whether there was a window to send. The refresh at 2 seconds also starts a
    // full interval, so the display is not written again a second later.
    EXPECT_TRUE(keep_alive.refresh_now());
    EXPECT_THAT(sent, ElementsAre(WINDOW, WINDOW));
    EXPECT_THAT(timers.pending_delays(), ElementsAre(3.0));
}

TEST_F(KeepAliveTest, WhileSuspendedNewWindowsAreSentButNotResent) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    keep_alive.suspend();
    EXPECT_EQ(timers.pending(), 0u);
    // Suspension stops only the repeated sends. Both this update and the refresh below reach the
    // display, making three sends in all, but neither arms a timer.
    keep_alive.update(OTHER_WINDOW);
    EXPECT_TRUE(keep_alive.refresh_now());
    EXPECT_THAT(sent, ElementsAre(WINDOW, OTHER_WINDOW, OTHER_WINDOW));
    EXPECT_EQ(timers.pending(), 0u);
    idle(10.0);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(keep_alive.viewport(), OTHER_WINDOW);
}

TEST_F(KeepAliveTest, ResumeSendsAtOnceOrWaitsOneInterval) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    keep_alive.suspend();
    keep_alive.resume();
    EXPECT_THAT(sent, ElementsAre(WINDOW, WINDOW));
    EXPECT_THAT(timers.pending_delays(), ElementsAre(3.0));

    keep_alive.suspend();
    // Without the refresh nothing is sent at once, yet the timer is armed for a whole interval.
    // The count therefore stays at 2 until 3.0 seconds have passed.
    keep_alive.resume(/*refresh=*/false);
    EXPECT_EQ(sent.size(), 2u);
    idle(2.9);
    EXPECT_EQ(sent.size(), 2u);
    idle(0.1);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(KeepAliveTest, ResumeWhileDisabledOrWithoutAWindowOnlyEndsTheSuspension) {
    keep_alive.update(WINDOW);
    keep_alive.suspend();
    keep_alive.resume();  // disabled
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_EQ(timers.pending(), 0u);
    keep_alive.configure(true, 3);  // no longer suspended, so it arms
    EXPECT_EQ(timers.pending(), 1u);

    // Clearing also cancels the timer armed just above but leaves the keep-alive enabled, as the
    // update below shows by arming a new one.
    keep_alive.clear();
    keep_alive.suspend();
    keep_alive.resume();  // no window
    EXPECT_THAT(sent, IsEmpty());
    keep_alive.update(WINDOW);
    EXPECT_EQ(timers.pending(), 1u);
}

TEST_F(KeepAliveTest, StopKeepsTheWindowAndTheSuspension) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    keep_alive.suspend();
    keep_alive.stop();
    EXPECT_FALSE(keep_alive.enabled());
    EXPECT_EQ(keep_alive.viewport(), WINDOW);
    EXPECT_FALSE(keep_alive.refresh_now());
    // Enabling again does not lift the suspension, so no timer is armed although a window is held.
    // Only resume ends it, here without a send, so the single send is still the one from the first
    // update.
    keep_alive.configure(true, 3);
    EXPECT_EQ(timers.pending(), 0u);  // still suspended
    keep_alive.resume(false);
    EXPECT_EQ(timers.pending(), 1u);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(KeepAliveTest, EnablingAgainAfterStopReArmsWithoutANewUpdate) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    keep_alive.stop();
    EXPECT_EQ(timers.pending(), 0u);
    // Configuring is enough to arm a timer when a window is held and nothing is suspended. It uses
    // the new interval of 2 seconds and sends nothing until that has passed.
    keep_alive.configure(true, 2);
    EXPECT_THAT(timers.pending_delays(), ElementsAre(2.0));
    idle(2.0);
    EXPECT_THAT(sent, ElementsAre(WINDOW, WINDOW));
}

TEST_F(KeepAliveTest, ClearForgetsTheWindowAndSendsNothing) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    keep_alive.clear();
    EXPECT_EQ(keep_alive.viewport(), "");
    EXPECT_FALSE(keep_alive.refresh_now());
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_THAT(sent, ElementsAre(WINDOW));
}

TEST_F(KeepAliveTest, DisablingStoresNewWindowsWithoutSendingThem) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    // Disabling through configure cancels the timer as stop does. The next window replaces the
    // held one but is not sent.
    keep_alive.configure(false, 3);
    EXPECT_EQ(timers.pending(), 0u);
    keep_alive.update(OTHER_WINDOW);
    EXPECT_EQ(keep_alive.viewport(), OTHER_WINDOW);
    EXPECT_THAT(sent, ElementsAre(WINDOW));
}

TEST_F(KeepAliveTest, ASendFunctionThatAlwaysFailsChangesNothing) {
    int attempts = 0;
    BrailleKeepAlive failing(
        [&](const std::string&) {
            ++attempts;
            throw std::runtime_error("display unplugged");
        },
        main_thread, timers);
    failing.configure(true, 3);
    EXPECT_NO_THROW(failing.update(WINDOW));
    // True even though the callback threw: the result reports that a send was tried, not that it
    // reached the display.
    EXPECT_TRUE(failing.refresh_now());
    failing.suspend();
    EXPECT_NO_THROW(failing.resume());
    EXPECT_EQ(attempts, 3);
    // The three attempts so far came from update, refresh_now and resume. Re-arming does not
    // depend on a send succeeding, so the timer goes on and adds a fourth and a fifth.
    idle(3.0);
    EXPECT_EQ(attempts, 4);  // the served request failed too
    EXPECT_EQ(timers.pending(), 1u);
    idle(3.0);
    EXPECT_EQ(attempts, 5);
}

// ---------------------------------------------------------------------------
// Requests that went stale before the main thread served them

TEST_F(KeepAliveTest, AStaleRequestIsDropped) {
    // Each change is made while a request for WINDOW is already queued, and each must make that
    // request worthless. A request served all the same would bring back an old window or write to
    // a display that should be left alone.
    const std::map<std::string, std::function<void(BrailleKeepAlive&)>> changes = {
        {"another window", [](BrailleKeepAlive& k) { k.update(OTHER_WINDOW); }},
        {"clear", [](BrailleKeepAlive& k) { k.clear(); }},
        {"suspend", [](BrailleKeepAlive& k) { k.suspend(); }},
        {"stop", [](BrailleKeepAlive& k) { k.stop(); }},
        {"disabling configure", [](BrailleKeepAlive& k) { k.configure(false, 3); }},
    };
    for (const auto& [name, change] : changes) {
        // These locals hide the fixture's members of the same names, so each change starts from a
        // fresh keep-alive with empty queues.
        ManualScheduler timers;
        QueuedPoster main_thread;
        std::vector<std::string> sent;
        BrailleKeepAlive keep_alive([&](const std::string& text) { sent.push_back(text); }, main_thread, timers);
        keep_alive.configure(true, 3);
        keep_alive.update(WINDOW);
        timers.advance(3.0);
        ASSERT_EQ(main_thread.queued(), 1u) << name;
        change(keep_alive);
        // Counted after the change because the change may send by itself: "another window" sends
        // OTHER_WINDOW at once. Serving the queue must add nothing to that, and WINDOW must still
        // appear just once, from the first update.
        const auto sent_by_change = sent.size();
        main_thread.run_all();
        EXPECT_EQ(sent.size(), sent_by_change) << name;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), WINDOW), 1) << name;
    }
}

TEST_F(KeepAliveTest, ARequestForAWindowGivenAgainIsStillSent) {
    keep_alive.configure(true, 3);
    keep_alive.update(WINDOW);
    timers.advance(3.0);
    keep_alive.update(OTHER_WINDOW);
    keep_alive.update(WINDOW);
    // A request is judged by its text against the window held when it is served, not by how many
    // updates came in between. WINDOW is held again by now, so the old request passes and makes
    // the fourth send.
    main_thread.run_all();
    EXPECT_THAT(sent, ElementsAre(WINDOW, OTHER_WINDOW, WINDOW, WINDOW));
}

TEST(KeepAliveLifetime, ARequestServedAfterTheKeepAliveIsGoneIsDropped) {
    ManualScheduler timers;
    QueuedPoster main_thread;
    int sends = 0;
    {
        BrailleKeepAlive keep_alive([&](const std::string&) { ++sends; }, main_thread, timers);
        keep_alive.configure(true, 1);
        keep_alive.update(WINDOW);
        timers.advance(1.0);
        ASSERT_EQ(main_thread.queued(), 1u);
    }
    // Destruction must cancel the next timer, armed when the first one fired. The request already
    // queued cannot be withdrawn, so it has to notice by itself that its keep-alive is gone. The
    // one send counted is that of update.
    EXPECT_EQ(timers.pending(), 0u);
    main_thread.run_all();
    EXPECT_EQ(sends, 1);
}

// A scheduler whose cancelled tasks the test can still run, as a real timer
// whose time ran out just as the main thread cancelled it would.
class RacingScheduler final : public Scheduler {
public:
    // The delay is ignored, since a test runs the tasks by hand. Ids count up from 1 in the order
    // of arming, which lets the test name a timer by its number.
    TaskId call_later(double, std::function<void()> task) override {
        tasks_.emplace(next_id_, std::move(task));
        armed_.push_back(next_id_);
        return next_id_++;
    }
    // Only the armed list forgets the id. The task itself stays stored, so run can still fire it
    // after the cancellation.
    void cancel(TaskId id) override { std::erase(armed_, id); }
    void run(TaskId id) {
        std::erase(armed_, id);
        tasks_.at(id)();
    }
    const std::vector<TaskId>& armed() const { return armed_; }

private:
    // A map keeps its entries in place when it grows. That is needed because a running task arms
    // the next timer, which inserts here while the task's own function is still executing.
    std::map<TaskId, std::function<void()>> tasks_;
    std::vector<TaskId> armed_;
    TaskId next_id_ = 1;
};

TEST(KeepAliveRace, AFiringWhoseTimerWasReplacedOrCancelledDoesNothing) {
    RacingScheduler timers;
    QueuedPoster main_thread;
    std::vector<std::string> sent;
    BrailleKeepAlive keep_alive([&](const std::string& text) { sent.push_back(text); }, main_thread, timers);
    keep_alive.configure(true, 3);  // no window yet: nothing armed
    keep_alive.update(WINDOW);      // arms timer 1
    keep_alive.update(OTHER_WINDOW);  // replaces it by timer 2
    ASSERT_THAT(timers.armed(), ElementsAre(2u));
    // Timer 1 was replaced but fires late. It must neither post a request nor arm another timer,
    // or two chains of timers would run side by side.
    timers.run(1);
    EXPECT_EQ(main_thread.queued(), 0u);
    EXPECT_THAT(timers.armed(), ElementsAre(2u));
    timers.run(2);  // the armed one posts and arms the next
    EXPECT_THAT(timers.armed(), ElementsAre(3u));
    main_thread.run_all();
    EXPECT_THAT(sent, ElementsAre(WINDOW, OTHER_WINDOW, OTHER_WINDOW));

    keep_alive.suspend();  // cancels timer 3
    timers.run(3);
    EXPECT_THAT(timers.armed(), IsEmpty());
    EXPECT_EQ(main_thread.queued(), 0u);
}

// ---------------------------------------------------------------------------
// The real timer thread

TEST(KeepAliveRealTimer, ResendsOnceAfterTheIntervalAndNeverAfterStop) {
    QueuedPoster main_thread;
    // Needs no lock: the callback runs inside update or run_all, both called on this thread, while
    // the timer thread only posts.
    std::vector<std::string> sent;
    BrailleKeepAlive keep_alive([&](const std::string& text) { sent.push_back(text); }, main_thread);
    constexpr double interval = 0.05;
    keep_alive.configure(true, interval);
    // Taken before the update that arms the timer, so the measured time cannot come out shorter
    // than the interval. Only a lower bound is checked, because a busy machine may delay the
    // firing.
    const auto start = std::chrono::steady_clock::now();
    keep_alive.update(WINDOW);
    ASSERT_THAT(sent, ElementsAre(WINDOW));
    ASSERT_TRUE(test_support::eventually([&] { return main_thread.queued() > 0; }));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), interval);
    main_thread.run_all();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1], WINDOW);

    keep_alive.stop();  // joins the timer thread
    // Read once the timer thread has been joined, so the number is final. It serves only as a hint
    // in the failure message below.
    const auto posted_before_stop = main_thread.queued();
    main_thread.run_all();  // what was posted before stop is dropped now
    const auto sent_at_stop = sent.size();
    // Six intervals, 0.3 seconds, give a timer that survived the stop ample time to post.
    std::this_thread::sleep_for(std::chrono::duration<double>(6 * interval));
    EXPECT_EQ(main_thread.queued(), 0u) << posted_before_stop;
    main_thread.run_all();
    EXPECT_EQ(sent.size(), sent_at_stop);
    EXPECT_EQ(keep_alive.viewport(), WINDOW);
}

TEST(KeepAliveRealTimer, HammeringUpdateWhileTheTimerFiresNeverArmsTwoTimers) {
    QueuedPoster main_thread;
    TimerThread timers("keepalive-test");
    std::vector<std::string> sent;
    {
        BrailleKeepAlive keep_alive([&](const std::string& text) { sent.push_back(text); }, main_thread, timers);
        keep_alive.configure(true, 0.0005);
        std::size_t most_armed = 0;
        const std::string windows[] = {WINDOW, OTHER_WINDOW};
        for (int i = 0; i < 3000; ++i) {
            // The text changes every seven updates, so the timer races both with updates that
            // repeat the held window and with ones that replace it.
            const std::string& window = windows[(i / 7) % 2];
            keep_alive.update(window);
            most_armed = std::max(most_armed, timers.pending());
            if (i % 50 == 0) {
                main_thread.run_all();
                // A served request never sends anything but the window held now.
                EXPECT_EQ(sent.back(), window);
                std::this_thread::sleep_for(std::chrono::microseconds(600));  // let the timer fire
                // Sampled again after the sleep of 600 microseconds, longer than the interval of
                // 500, when a firing has probably just armed its successor. A second timer left by
                // a race would show up here.
                most_armed = std::max(most_armed, timers.pending());
            }
        }
        EXPECT_LE(most_armed, 1u);
        // Idle again: the timer fires and asks for a re-send, and exactly one
        // timer keeps the window alive.
        ASSERT_TRUE(test_support::eventually([&] { return main_thread.queued() > 0; }));
        main_thread.run_all();
        EXPECT_EQ(timers.pending(), 1u);
        keep_alive.stop();
        EXPECT_EQ(timers.pending(), 0u);
        timers.stop();  // no firing may outlive the keep-alive
    }
    // Requests still queued now belong to a destroyed keep-alive and must be dropped without
    // touching it.
    main_thread.run_all();
    EXPECT_GT(sent.size(), 3000u);  // some re-sends were served between updates
}

}  // namespace
}  // namespace brisel
