// Timers on the driver's clock, and how long the message loop waits.
#include "tests/core/core_fixture.h"

namespace ravlet_test {
namespace {

// Remembers the time limit of every real wait.
class WaitRecordingDriver : public pm::HeadlessDriver {
public:
    std::optional<pm::DriverEvent> wait_event(int timeout_ms) override
    {
        if (timeout_ms != 0)
            waits.push_back(timeout_ms);
        return HeadlessDriver::wait_event(timeout_ms);
    }
    std::vector<int> waits;
};

class Timers : public ::testing::Test {
protected:
    Timers() : session(make_driver()) {}

    std::unique_ptr<pm::HeadlessDriver> make_driver()
    {
        auto d = std::make_unique<WaitRecordingDriver>();
        recorder = d.get();
        return d;
    }

    static MRESULT proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        if (msg == WM_TIMER)
            ticks.emplace_back(SHORT1FROMMP(mp1), WinQueryMsgTime(WinQueryAnchorBlock(hwnd)));
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    void SetUp() override
    {
        ticks.clear();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(WinRegisterClass(session.hab(), "Test.Timer", proc, 0, 0));
        window = WinCreateWindow(HWND_OBJECT, "Test.Timer", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(window, 0u);
    }

    // Runs the loop until WM_QUIT or the driver gives up.
    void run()
    {
        QMSG q{};
        while (WinGetMsg(session.hab(), &q, 0, 0, 0))
            WinDispatchMsg(session.hab(), &q);
    }

    WaitRecordingDriver* recorder = nullptr;
    HeadlessSession session;
    HWND window = 0;
    static inline std::vector<std::pair<USHORT, ULONG>> ticks;
};

TEST_F(Timers, TimerTicksOnTheDriversClockUntilStopped)
{
    const std::uint64_t start = recorder->now_ms();
    ASSERT_EQ(WinStartTimer(session.hab(), window, 7, 100), 7u);
    recorder->then([&] {
        // The first wait runs the step, before any tick.
        EXPECT_EQ(ticks.size(), 0u);
    });
    recorder->set_idle_limit_ms(350);
    run();
    EXPECT_TRUE(recorder->ran_out());
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].first, 7);
        EXPECT_EQ(ticks[i].second, start + 100 * (i + 1));
    }
    // Every wait lasted exactly until the next tick.
    for (int w : recorder->waits)
        EXPECT_EQ(w, 100);

    ASSERT_TRUE(WinStopTimer(session.hab(), window, 7));
    EXPECT_FALSE(WinStopTimer(session.hab(), window, 7));
    EXPECT_EQ(WinStartTimer(session.hab(), window, 0, 100), 0u);
}

TEST_F(Timers, IdleLoopWaitsWithoutATimeLimit)
{
    int steps = 0;
    recorder->then([&] { ++steps; });
    recorder->then([&] { ++steps; });
    run();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(recorder->ran_out());
    // One wait per step and the last one that found nothing: never a time limit.
    EXPECT_EQ(recorder->waits, (std::vector<int>{-1, -1, -1}));
}

TEST_F(Timers, DestroyedWindowsTimersStop)
{
    ASSERT_EQ(WinStartTimer(session.hab(), window, 1, 10), 1u);
    WinDestroyWindow(window);
    run();
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(recorder->waits, std::vector<int>{-1});
}

TEST_F(Timers, LostDisplayEndsEveryLoopFromThenOn)
{
    recorder->then([&] { recorder->lose_display(); });
    run();
    EXPECT_FALSE(recorder->ran_out());
    QMSG q{};
    WinPostMsg(window, WM_USER, MPVOID, MPVOID);
    EXPECT_FALSE(WinGetMsg(session.hab(), &q, 0, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    EXPECT_FALSE(WinGetMsg(session.hab(), &q, 0, 0, 0));
}

}  // namespace
}  // namespace ravlet_test
