// Sending, posting, the order of WinGetMsg, nested loops, default processing and subclassing.
#include "tests/core/core_fixture.h"

#include <cstring>

namespace ravlet_test {
namespace {

// Checks how messages travel from the queue to the window procedures. Posted messages and driver
// input wait until a loop takes them, while WinSendMsg calls the procedure directly. The windows'
// recording procedure logs a message before it asks the test's handler, so the log shows the order
// of arrival even for nested sends. A handler that returns a value answers the message;
// std::nullopt leaves it to the usual processing. Tests clear the log after setting up, so that
// creating the windows does not count.
class Messages : public CoreTest {};

constexpr ULONG k_a = WM_USER + 1;
constexpr ULONG k_b = WM_USER + 2;
constexpr ULONG k_c = WM_USER + 3;

// The messages WinGetMsg hands out until nothing waits, dispatching each.
std::vector<ULONG> drain(HAB hab)
{
    std::vector<ULONG> got;
    QMSG q{};
    while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
        got.push_back(q.msg);
        // WinPeekMsg returns true for WM_QUIT as well, unlike WinGetMsg, so the quit is recorded
        // here but not dispatched.
        if (q.msg != WM_QUIT)
            WinDispatchMsg(hab, &q);
    }
    return got;
}

TEST_F(Messages, SendRunsAtOncePostedWaitInOrderAndPaintComesLast)
{
    HWND client = 0;
    make_frame("Order", &client);
    log.clear();

    ASSERT_TRUE(WinPostMsg(client, k_a, MPFROMLONG(1), MPVOID));
    ASSERT_TRUE(WinPostMsg(client, k_b, MPFROMLONG(2), MPVOID));
    // Pressed before k_c is posted, yet it comes out after it: posted messages go ahead of input
    // whatever their order in time.
    driver().press_key(VK_F5);
    ASSERT_TRUE(WinPostMsg(client, k_c, MPFROMLONG(3), MPVOID));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(client, WM_USER + 9, MPVOID, MPVOID)), 0u);
    // Only the sent message has reached the window; the three posted ones and the key still wait.
    EXPECT_EQ(messages_of(client), std::vector<ULONG>{WM_USER + 9});

    // Posted messages in order, then input, then the paint the new frame still owes.
    const std::vector<ULONG> got = drain(hab());
    // Three posted messages, the key's press and release, and at least one paint. The test does
    // not pump after make_frame, so that the paint is still owed here.
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ((std::vector<ULONG>(got.begin(), got.begin() + 5)),
              (std::vector<ULONG>{k_a, k_b, k_c, WM_CHAR, WM_CHAR}));
    for (std::size_t i = 5; i < got.size(); ++i)
        EXPECT_EQ(got[i], WM_PAINT);
}

TEST_F(Messages, PeekCanLookWithoutTakingAndFilterByWindowAndRange)
{
    HWND client = 0;
    make_frame("Peek", &client);
    HWND child = make_child(client, 1);
    // Clears what the new windows still owe; a paint left waiting for the child would make the
    // later peek for it succeed.
    session.pump();
    WinPostMsg(client, k_a, MPVOID, MPVOID);
    WinPostMsg(child, k_b, MPVOID, MPVOID);
    WinPostMsg(client, k_c, MPVOID, MPVOID);

    QMSG q{};
    // Looks only: k_a stays at the head of the queue and is what WinGetMsg returns further down.
    ASSERT_TRUE(WinPeekMsg(hab(), &q, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(q.msg, k_a);
    // The window filter passes over k_a, which is older but belongs to the client.
    ASSERT_TRUE(WinPeekMsg(hab(), &q, child, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, k_b);
    // First and last are both k_c, which selects that single message for whatever window.
    ASSERT_TRUE(WinPeekMsg(hab(), &q, 0, k_c, k_c, PM_REMOVE));
    EXPECT_EQ(q.msg, k_c);
    EXPECT_FALSE(WinPeekMsg(hab(), &q, child, 0, 0, PM_REMOVE));
    ASSERT_TRUE(WinGetMsg(hab(), &q, 0, 0, 0));
    EXPECT_EQ(q.msg, k_a);
    EXPECT_EQ(q.hwnd, client);
    EXPECT_FALSE(WinPeekMsg(hab(), &q, 0, 0, 0, PM_REMOVE));
}

TEST_F(Messages, MessageSentDuringDispatchArrivesBeforeOnePostedEarlier)
{
    HWND client = 0;
    make_frame("Nested send", &client);
    handler = [client](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd == client && msg == k_a) {
            // This only queues k_b, while the send on the next line runs k_c to its end before k_a
            // returns. The log therefore reads k_a, k_c, k_b.
            WinPostMsg(client, k_b, MPVOID, MPVOID);
            return WinSendMsg(client, k_c, MPVOID, MPVOID);
        }
        if (msg == k_c)
            return MRFROMLONG(42);
        return std::nullopt;
    };
    log.clear();
    WinPostMsg(client, k_a, MPVOID, MPVOID);
    drain(hab());
    EXPECT_EQ(messages_of(client, {k_a, k_b, k_c}), (std::vector<ULONG>{k_a, k_c, k_b}));
}

TEST_F(Messages, QuitTakenByNestedLoopIsPostedAgainAndEndsTheOuterLoop)
{
    HWND client = 0;
    HWND frame = make_frame("Loops", &client);
    int depth = 0;
    std::vector<std::pair<ULONG, int>> seen;
    bool inner_ended_by_quit = false;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd != client)
            return std::nullopt;
        // The depth tells which loop dispatched the message: 0 for the outer one, 1 for the one
        // started by k_a.
        if (msg == k_b || msg == k_c)
            seen.emplace_back(msg, depth);
        if (msg == k_a) {
            // The editor's way: a loop of its own until WM_QUIT, which it hands on.
            ++depth;
            WinPostMsg(client, k_b, MPVOID, MPVOID);
            // The default processing turns the close into WM_QUIT, which ends the loop below. k_c,
            // posted before k_a was dispatched, and k_b are ahead of it and are handled first.
            WinPostMsg(client, WM_CLOSE, MPVOID, MPVOID);
            QMSG q{};
            while (WinGetMsg(hab(), &q, 0, 0, 0))
                WinDispatchMsg(hab(), &q);
            inner_ended_by_quit = q.msg == WM_QUIT;
            // The inner loop has taken the quit out of the queue, so without this the outer loop
            // would not see it.
            WinPostMsg(frame, WM_QUIT, MPVOID, MPVOID);
            --depth;
            return MRFROMLONG(0);
        }
        return std::nullopt;
    };
    WinPostMsg(client, k_a, MPVOID, MPVOID);
    WinPostMsg(client, k_c, MPVOID, MPVOID);

    int outer_messages = 0;
    QMSG q{};
    while (WinGetMsg(hab(), &q, 0, 0, 0)) {
        WinDispatchMsg(hab(), &q);
        ++outer_messages;
    }
    EXPECT_TRUE(inner_ended_by_quit);
    EXPECT_EQ(q.msg, WM_QUIT);
    // The window is the frame to which the handler posted the quit again.
    EXPECT_EQ(q.hwnd, frame);
    // The inner loop dispatched every message of the thread, the outer one's too.
    EXPECT_EQ(seen, (std::vector<std::pair<ULONG, int>>{{k_c, 1}, {k_b, 1}}));
    // The loop ended by the quit, not because the driver had nothing more to give.
    EXPECT_FALSE(driver().ran_out());
}

TEST_F(Messages, CloseEndsTheLoopThroughTheFrameAndTheDefaultProcessing)
{
    HWND client = 0;
    HWND frame = make_frame("Close", &client);
    session.pump();
    log.clear();
    // The request is made to the frame's surface, as a window manager would, and not to the
    // client, which still gets exactly one WM_CLOSE.
    driver().close_request(surface_of_window(frame));
    session.pump();
    EXPECT_EQ(messages_of(client, {WM_CLOSE}), std::vector<ULONG>{WM_CLOSE});
    EXPECT_TRUE(session.quit_seen());
}

TEST_F(Messages, KeysAndWheelAChildLeavesGoToItsOwner)
{
    HWND client = 0;
    make_frame("Keys", &client);
    HWND child = make_child(client, 20, 10, 10, 100, 50);
    // The child uses F5 and leaves every other key and the wheel alone.
    handler = [child](HWND hwnd, ULONG msg, MPARAM, MPARAM mp2) -> std::optional<MRESULT> {
        // TRUE marks the key as used and stops it here. The test covers press and release alike,
        // so neither reaches the owner.
        if (hwnd == child && msg == WM_CHAR && SHORT2FROMMP(mp2) == VK_F5)
            return MRFROMLONG(TRUE);
        return std::nullopt;
    };
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, child));
    session.pump();
    log.clear();

    driver().press_key(VK_F5);
    driver().press_key(VK_F2);
    driver().press_key(VK_DELETE, KC_SHIFT);
    session.wheel(child, 5, 5, -2);
    session.pump();

    // Three keys, each with a press and a release; the child sees them all before any is passed
    // on.
    EXPECT_EQ(logged(child, WM_CHAR).size(), 6u);
    const auto at_owner = logged(client, WM_CHAR);
    ASSERT_EQ(at_owner.size(), 4u);  // F5 (down and up) went no further
    EXPECT_EQ(SHORT2FROMMP(at_owner[0].mp2), VK_F2);
    EXPECT_EQ(SHORT1FROMMP(at_owner[0].mp1) & (KC_VIRTUALKEY | KC_KEYUP), KC_VIRTUALKEY);
    EXPECT_EQ(SHORT1FROMMP(at_owner[1].mp1) & KC_KEYUP, KC_KEYUP);
    EXPECT_EQ(SHORT1FROMMP(at_owner[2].mp1) & (KC_VIRTUALKEY | KC_SHIFT), KC_VIRTUALKEY | KC_SHIFT);
    EXPECT_EQ(SHORT2FROMMP(at_owner[2].mp2), VK_DELETE);
    const auto wheel = logged(client, WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    // SHORT1FROMMP gives an unsigned value, so -2 would read as 65534 without the cast.
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(wheel[0].mp2)), -2);
    // Coordinates stay the child's: the owner gets the message as the child did.
    EXPECT_EQ(SHORT1FROMMP(wheel[0].mp1), 5);
    // The child sits at (10, 10) in the client, so converted coordinates would be 15 and 15.
    EXPECT_EQ(SHORT2FROMMP(wheel[0].mp1), 5);
}

TEST_F(Messages, KeyOfAWindowWithoutOwnerIsNotHandled)
{
    HWND lonely = WinCreateWindow(HWND_DESKTOP, k_class, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    // Sent straight to the window, so it needs no focus. With no owner to pass the key to, the
    // default processing answers FALSE.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(lonely, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY, 1, 0), MPFROM2SHORT(0, VK_F2))), FALSE);
}

TEST_F(Messages, TypedTextBeyondSixteenBitsComesAsSurrogatePairs)
{
    HWND client = 0;
    make_frame("Text", &client);
    session.pump();
    log.clear();
    driver().type_text("a\xC3\xA9\xF0\x9F\x98\x80");  // a, é, U+1F600
    session.pump();
    std::vector<USHORT> chars;
    for (const Logged& l : logged(client, WM_CHAR))
        if (!(SHORT1FROMMP(l.mp1) & KC_KEYUP)) {
            EXPECT_TRUE(SHORT1FROMMP(l.mp1) & KC_CHAR);
            chars.push_back(SHORT1FROMMP(l.mp2));
        }
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(chars, (std::vector<USHORT>{'a', 0xE9, 0xD83D, 0xDE00}));
}

// A subclass procedure that counts and answers k_a itself.
int g_subclass_calls = 0;
// What WinSubclassWindow returned. counting_proc calls it unchecked, so it must be set before a
// message other than k_a arrives.
PFNWP g_previous = nullptr;
MRESULT counting_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ++g_subclass_calls;
    if (msg == k_a)
        return MRFROMLONG(7);
    return g_previous(hwnd, msg, mp1, mp2);
}

TEST_F(Messages, SubclassProcedureSeesMessagesFirstAndPassesTheRestOn)
{
    HWND client = 0;
    make_frame("Subclass", &client);
    // Globals outlive a test, so the count starts again here.
    g_subclass_calls = 0;
    g_previous = WinSubclassWindow(client, counting_proc);
    EXPECT_EQ(g_previous, &CoreTest::recording_proc);
    log.clear();

    EXPECT_EQ(LONGFROMMR(WinSendMsg(client, k_a, MPVOID, MPVOID)), 7u);
    WinSendMsg(client, k_b, MPVOID, MPVOID);
    EXPECT_EQ(g_subclass_calls, 2);
    // k_a is missing because counting_proc answered it before the recording procedure could log
    // it.
    EXPECT_EQ(messages_of(client), std::vector<ULONG>{k_b});

    // Undone: the procedure from before the subclassing again.
    EXPECT_EQ(WinSubclassWindow(client, g_previous), &counting_proc);
    WinSendMsg(client, k_a, MPVOID, MPVOID);
    EXPECT_EQ(g_subclass_calls, 2);
    // A null procedure is refused with a null result.
    EXPECT_EQ(WinSubclassWindow(client, nullptr), nullptr);
}

TEST_F(Messages, WindowTextGoesThroughTheWindowsOwnMessages)
{
    HWND client = 0;
    HWND frame = make_frame("First title", &client);
    const pm::HeadlessSurface* surface = driver().surface(surface_of_window(frame));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->desc.title, "First title");

    EXPECT_TRUE(WinSetWindowText(frame, "Second"));
    EXPECT_EQ(driver().surface(surface_of_window(frame))->desc.title, "Second");
    char buffer[16];
    EXPECT_EQ(WinQueryWindowText(frame, sizeof buffer, buffer), 6);
    EXPECT_STREQ(buffer, "Second");
    // The size counts the terminator, so 4 bytes hold three characters, and the result is the
    // number copied.
    EXPECT_EQ(WinQueryWindowText(frame, 4, buffer), 3);
    EXPECT_STREQ(buffer, "Sec");
    EXPECT_EQ(WinQueryWindowTextLength(frame), 6);

    // A window that keeps its text itself answers for it.
    handler = [client](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (hwnd != client || msg != WM_QUERYWINDOWPARAMS)
            return std::nullopt;
        auto* wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        const char own[] = "own text";
        // With WPM_TEXT the caller wants the characters; otherwise only the length is filled in,
        // which is what WinQueryWindowTextLength relies on.
        if (wp->fsStatus & WPM_TEXT) {
            // Never more than the caller has room for. The terminator is written after these n
            // characters, so cchText is taken not to include it.
            const ULONG n = std::min<ULONG>(wp->cchText, sizeof own - 1);
            std::memcpy(wp->pszText, own, n);
            wp->pszText[n] = '\0';
            wp->cchText = n;
        } else {
            wp->cchText = sizeof own - 1;
        }
        return MRFROMLONG(TRUE);
    };
    EXPECT_EQ(WinQueryWindowText(client, sizeof buffer, buffer), 8);
    EXPECT_STREQ(buffer, "own text");
    EXPECT_EQ(WinQueryWindowTextLength(client), 8);
}

}  // namespace
}  // namespace ravlet_test
