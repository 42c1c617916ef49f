// Creating and destroying windows, the tree and its queries, and handles that went stale.
#include "tests/core/core_fixture.h"

namespace ravlet_test {
namespace {

// Calls the window functions on a headless session and checks what they return, which messages the
// windows of k_class heard and which surfaces the driver holds. Those windows run recording_proc,
// whose messages the tests read back from `log`. A test sets `handler` to step in on a message: a
// value becomes the answer, an empty optional leaves the message to the usual handling. make_frame
// and make_child build the trees, and their creation is logged too, so tests that judge the log as
// a whole clear it first.
class Windows : public CoreTest {};

TEST_F(Windows, StandardWindowIsAFrameWithItsClientAndKeepsItsFlags)
{
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_class, "Std", 0, 0, 0, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(client, 0u);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), HWND_DESKTOP);
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);
    EXPECT_EQ(WinQueryWindow(client, QW_OWNER), frame);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    EXPECT_EQ(WinQueryWindowUShort(client, QWS_ID), FID_CLIENT);
    EXPECT_EQ(pm::frame_flags(frame), FCF_TITLEBAR | FCF_DLGBORDER);
    EXPECT_EQ(WinQueryAnchorBlock(client), hab());
    char name[8];
    // The length leaves out the closing NUL: the frame's class name has two characters, and the
    // eight-byte buffer holds it whole.
    EXPECT_EQ(WinQueryClassName(frame, sizeof name, name), 2);
    EXPECT_STREQ(name, WC_FRAME);
    // Style 0: hidden, no surface until shown.
    EXPECT_FALSE(WinIsWindowVisible(frame));
    EXPECT_EQ(surface_of_window(frame), 0u);
    // Exactly one WM_CREATE reached the client, so creating the pair does not announce the client
    // twice.
    EXPECT_EQ(messages_of(client, {WM_CREATE}), std::vector<ULONG>{WM_CREATE});
}

TEST_F(Windows, RefusedCreationGivesNoWindow)
{
    // Answering WM_CREATE with TRUE refuses the window. The handler stays set for the whole test,
    // so it also refuses the client that WinCreateStdWindow makes from k_class.
    handler = [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_CREATE)
            return MRFROMLONG(TRUE);
        return std::nullopt;
    };
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, k_class, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr), 0u);

    ULONG flags = FCF_TITLEBAR;
    // Preset to a value that is not zero, so the check for 0 below proves that the failed call
    // writes the variable.
    HWND client = 12345;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, k_class, "No", 0, 0, 0, &client), 0u);
    EXPECT_EQ(client, 0u);
    // With WS_VISIBLE a finished frame would have a surface. None may remain once its client was
    // refused.
    EXPECT_TRUE(driver().surfaces().empty());
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "No.Such.Class", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "No.Such.Class", "", 0, 0, 0, &client), 0u);
}

TEST_F(Windows, DestroyTakesOwnedWindowsFirstThenTheWindowThenItsChildren)
{
    HWND top = WinCreateWindow(HWND_DESKTOP, k_class, "", 0, 0, 0, 100, 100, 0, HWND_TOP, 1, nullptr, nullptr);
    HWND child = make_child(top, 2);
    HWND grandchild = make_child(child, 3);
    // A child of the desktop like `top` but owned by it, so only the ownership ties its life to
    // `top`. The next window has neither tie and must survive.
    HWND owned = WinCreateWindow(HWND_DESKTOP, k_class, "", 0, 0, 0, 10, 10, top, HWND_TOP, 4, nullptr, nullptr);
    HWND stranger = WinCreateWindow(HWND_DESKTOP, k_class, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 5, nullptr, nullptr);
    // Every window can still reach its children while it hears WM_DESTROY.
    std::vector<bool> child_alive;
    // Returning nullopt after looking keeps the destruction on its usual path; the handler only
    // watches.
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_DESTROY && hwnd == top)
            child_alive.push_back(WinIsWindow(hab(), child) != FALSE);
        return std::nullopt;
    };
    log.clear();
    ASSERT_TRUE(WinDestroyWindow(top));

    std::vector<HWND> destroyed;
    for (const Logged& l : log)
        if (l.msg == WM_DESTROY)
            destroyed.push_back(l.hwnd);
    // The log keeps the order in which the windows heard WM_DESTROY: the owned one, then `top`,
    // then down the tree from child to grandchild.
    EXPECT_EQ(destroyed, (std::vector<HWND>{owned, top, child, grandchild}));
    // A single entry also shows that `top` heard WM_DESTROY once.
    EXPECT_EQ(child_alive, std::vector<bool>{true});
    for (HWND h : {top, child, grandchild, owned})
        EXPECT_FALSE(WinIsWindow(hab(), h));
    EXPECT_TRUE(WinIsWindow(hab(), stranger));
    // The handle went stale with the first call, so destroying again reports failure.
    EXPECT_FALSE(WinDestroyWindow(top));
}

TEST_F(Windows, WindowMayDestroyItselfWhileHandlingAMessage)
{
    struct Counter : pm::ControlData {
        int touched = 0;
    };
    HWND client = 0;
    HWND frame = make_frame("Self", &client);
    // The unique_ptr hands the data over to the window, so the test keeps no pointer of its own
    // and has to ask for it by handle.
    ASSERT_TRUE(pm::attach_control_data(client, std::make_unique<Counter>()));
    handler = [frame, client](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd == client && msg == WM_USER) {
            // Must be fetched before the destroy: afterwards the lookup by handle gives nullptr,
            // though this pointer still works inside the handler.
            Counter* data = pm::control_data<Counter>(client);
            // Destroying the frame takes the client along, while the client's own procedure is
            // still running further up the stack.
            WinDestroyWindow(frame);
            // The data lives until the outermost call returns, the handle is stale at once.
            ++data->touched;
            EXPECT_EQ(pm::find_control_data(client), nullptr);
            EXPECT_EQ(WinSendMsg(client, WM_USER + 1, MPVOID, MPVOID), nullptr);
            return MRFROMLONG(1);
        }
        return std::nullopt;
    };
    WinPostMsg(client, WM_USER, MPVOID, MPVOID);
    // Still queued when the first message destroys its window. It must be dropped, not delivered
    // to a stale handle.
    WinPostMsg(client, WM_USER + 2, MPVOID, MPVOID);
    session.pump();
    EXPECT_FALSE(WinIsWindow(hab(), frame));
    // Neither the message sent from inside the handler nor the one left in the queue reached the
    // procedure.
    EXPECT_TRUE(messages_of(client, {WM_USER + 1, WM_USER + 2}).empty());
    EXPECT_TRUE(driver().surfaces().empty());
}

TEST_F(Windows, ParentOwnerAndSiblingsAnswerTheTree)
{
    HWND client = 0;
    HWND frame = make_frame("Tree", &client);
    HWND a = make_child(client, 10);
    HWND b = make_child(client, 11);
    EXPECT_EQ(WinWindowFromID(client, 10), a);
    EXPECT_EQ(WinWindowFromID(client, 99), 0u);
    // A new child goes on top of its siblings, so `b`, made last, is the top one. QW_NEXT steps
    // down the order from `b` to `a`, and QW_PREV steps back up.
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), b);
    EXPECT_EQ(WinQueryWindow(b, QW_NEXT), a);
    EXPECT_EQ(WinQueryWindow(a, QW_PREV), b);
    EXPECT_TRUE(WinSetOwner(a, frame));
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), frame);
    // A window cannot own itself, whereas an owner of 0 is valid and clears the ownership.
    EXPECT_FALSE(WinSetOwner(a, a));
    EXPECT_TRUE(WinSetOwner(a, 0));
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), 0u);
    // A child cannot become the parent of its own ancestor.
    EXPECT_FALSE(WinSetParent(client, a, FALSE));
}

TEST_F(Windows, ChildMovedToTheDesktopBecomesAPopupSurface)
{
    HWND client = 0;
    HWND frame = make_frame("Owner", &client);
    // Parent and owner are both the client. WinSetParent changes only the parent, and the owner
    // that stays is what ties the pop-up to the frame at the end.
    HWND pull_down = WinCreateWindow(client, k_class, "", 0, 0, 0, 80, 60, client, HWND_TOP, 300, nullptr, nullptr);
    ASSERT_TRUE(WinSetParent(pull_down, HWND_DESKTOP, FALSE));
    EXPECT_EQ(WinQueryWindow(pull_down, QW_PARENT), HWND_DESKTOP);
    ASSERT_TRUE(WinSetWindowPos(pull_down, HWND_TOP, 120, 250, 80, 60, SWP_MOVE | SWP_SHOW | SWP_ZORDER));
    // Looked up only after the window was shown, since a hidden window may have no surface yet.
    const pm::HeadlessSurface* s = driver().surface(surface_of_window(pull_down));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->desc.kind, pm::SurfaceKind::Popup);
    EXPECT_TRUE(s->visible);
    EXPECT_EQ(s->desc.rect.x, 120);
    EXPECT_EQ(s->desc.rect.y, 250);
    // Shown pop-ups do not take the activation.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    // Capture inside a pop-up grabs the display's input, and letting go releases it.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, pull_down));
    EXPECT_EQ(driver().grabbed_surface(), surface_of_window(pull_down));
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, 0));
    EXPECT_EQ(driver().grabbed_surface(), 0u);
    // Its owner going away takes it along.
    WinDestroyWindow(frame);
    EXPECT_FALSE(WinIsWindow(hab(), pull_down));
}

TEST_F(Windows, StaleHandleIsRefusedByEveryCall)
{
    HWND client = 0;
    HWND frame = make_frame("Stale", &client);
    HWND stale = make_child(client, 7);
    ASSERT_TRUE(WinDestroyWindow(stale));
    // A new window may take the slot; the old handle must not reach it.
    HWND fresh = make_child(client, 8);
    ASSERT_NE(fresh, stale);
    // From here on an entry in the log would mean that a refused handle still reached a window's
    // procedure.
    log.clear();

    // Besides the destroyed child, these are handles that were never given out. 0x7FFF0010 has 16
    // in its low half, the smallest value a real handle may have there; 5 and 15 lie below that.
    for (HWND bad : {stale, HWND(0x7FFF0010), HWND(0xFFFFFFFF), HWND(5), HWND(15)}) {
        SCOPED_TRACE(bad);
        SWP swp{};
        RECTL r{};
        POINTL p{1, 1};
        char text[8] = "x";
        EXPECT_EQ(WinSendMsg(bad, WM_USER, MPVOID, MPVOID), nullptr);
        EXPECT_FALSE(WinPostMsg(bad, WM_USER, MPVOID, MPVOID));
        EXPECT_FALSE(WinIsWindow(hab(), bad));
        EXPECT_FALSE(WinDestroyWindow(bad));
        EXPECT_FALSE(WinSetWindowPos(bad, HWND_TOP, 0, 0, 5, 5, SWP_SIZE | SWP_SHOW));
        EXPECT_FALSE(WinQueryWindowPos(bad, &swp));
        EXPECT_FALSE(WinQueryWindowRect(bad, &r));
        EXPECT_FALSE(WinShowWindow(bad, TRUE));
        EXPECT_FALSE(WinIsWindowVisible(bad));
        EXPECT_FALSE(WinEnableWindow(bad, FALSE));
        EXPECT_FALSE(WinIsWindowEnabled(bad));
        EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, bad));
        EXPECT_FALSE(WinSetActiveWindow(HWND_DESKTOP, bad));
        EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, bad));
        EXPECT_EQ(WinQueryWindowText(bad, sizeof text, text), 0);
        EXPECT_EQ(WinQueryWindowTextLength(bad), 0);
        EXPECT_FALSE(WinSetWindowText(bad, "y"));
        EXPECT_EQ(WinQueryWindow(bad, QW_PARENT), 0u);
        EXPECT_EQ(WinWindowFromID(bad, 8), 0u);
        EXPECT_EQ(WinQueryWindowUShort(bad, QWS_ID), 0);
        EXPECT_EQ(WinQueryWindowULong(bad, QWL_STYLE), 0u);
        EXPECT_FALSE(WinSetWindowBits(bad, QWL_STYLE, 0, WS_VISIBLE));
        EXPECT_EQ(WinQueryClassName(bad, sizeof text, text), 0);
        EXPECT_EQ(WinSubclassWindow(bad, &CoreTest::recording_proc), nullptr);
        EXPECT_EQ(WinQueryAnchorBlock(bad), 0u);
        EXPECT_FALSE(WinSetOwner(bad, frame));
        // The bad handle is tried in both places, as the window to change and as the owner or
        // parent it would get.
        EXPECT_FALSE(WinSetOwner(fresh, bad));
        EXPECT_FALSE(WinSetParent(bad, frame, FALSE));
        EXPECT_FALSE(WinSetParent(fresh, bad, FALSE));
        EXPECT_FALSE(WinMapWindowPoints(bad, HWND_DESKTOP, &p, 1));
        EXPECT_EQ(WinWindowFromPoint(bad, &p, TRUE), 0u);
        EXPECT_EQ(WinCreateWindow(bad, k_class, "", 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr), 0u);
        // The line above passes the bad handle as the parent; here the parent is good and the
        // owner is bad.
        EXPECT_EQ(WinCreateWindow(client, k_class, "", 0, 0, 0, 1, 1, bad, HWND_TOP, 1, nullptr, nullptr), 0u);
        EXPECT_EQ(WinBeginPaint(bad, 0, &r), 0u);
        EXPECT_FALSE(WinInvalidateRect(bad, nullptr, FALSE));
        EXPECT_FALSE(WinUpdateWindow(bad));
        EXPECT_EQ(WinStartTimer(hab(), bad, 1, 10), 0u);
        EXPECT_FALSE(WinSetClipbrdViewer(hab(), bad));
        EXPECT_FALSE(pm::attach_control_data(bad, std::make_unique<pm::ControlData>()));
        EXPECT_EQ(pm::find_control_data(bad), nullptr);
        EXPECT_EQ(surface_of_window(bad), 0u);
        EXPECT_FALSE(pm::write_window_png(bad, "/nonexistent/x.png"));
    }
    EXPECT_TRUE(log.empty());
    // Had the stale handle reached a reused slot, the destroy call in the loop would have hit
    // `fresh`.
    EXPECT_TRUE(WinIsWindow(hab(), fresh));
    EXPECT_EQ(WinQueryWindowUShort(fresh, QWS_ID), 8);
}

TEST_F(Windows, HandlesHaveNoSpecialValuesAndDieWithTheWindowSystem)
{
    HWND client = 0;
    HWND frame = make_frame("Old", &client);
    // The low half of a window handle starts at 16, so smaller numbers cannot be mistaken for a
    // window.
    EXPECT_GE(frame & 0xFFFF, 16u);
    EXPECT_GE(client & 0xFFFF, 16u);
    const HAB old_hab = hab();
    // The session is a member that the fixture destroys at its end, so a living object has to be
    // put back in the same place at once.
    session.~HeadlessSession();
    new (&session) HeadlessSession();
    ASSERT_TRUE(session.ok());
    // Registered again because the class went away with the old session.
    ASSERT_TRUE(WinRegisterClass(hab(), k_class, recording_proc, 0, 0));
    HWND client2 = 0;
    HWND frame2 = make_frame("New", &client2);
    EXPECT_NE(frame2, frame);
    EXPECT_FALSE(WinIsWindow(hab(), frame));
    EXPECT_EQ(WinSendMsg(client, WM_USER, MPVOID, MPVOID), nullptr);
    // A live window is refused too when the anchor block is the old one: both have to belong to
    // the running session.
    EXPECT_FALSE(WinIsWindow(old_hab, frame2));
    QMSG q{};
    EXPECT_FALSE(WinPeekMsg(old_hab, &q, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(WinOpenClipbrd(old_hab));
}

}  // namespace
}  // namespace ravlet_test
