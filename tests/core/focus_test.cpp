// Focus, activation, disabled frames and mouse routing.
#include "tests/core/core_fixture.h"

namespace ravlet_test {
namespace {

// These tests check how activation, keyboard focus and mouse input move between frames and their
// children. Each builds its windows with the fixture, then causes a change either through a direct
// API call or through display events scripted with the driver and session, which session.pump()
// delivers before the checks. Results are read from the focus, activation and capture queries and
// from the shared message log. Because that log also collects the messages of window creation and
// activation, it is cleared just before the step under test.
class Focus : public CoreTest {};

TEST_F(Focus, LoserHearsFirstThenGainerEachNamingTheOther)
{
    HWND client = 0;
    make_frame("Focus", &client);
    HWND a = make_child(client, 1);
    HWND b = make_child(client, 2);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, a));
    // The entries are checked by index below, so messages from creating the windows and from the
    // first focus change must be gone.
    log.clear();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, b));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].hwnd, a);
    EXPECT_EQ(log[0].msg, WM_SETFOCUS);
    // In WM_SETFOCUS, mp1 names the other window of the exchange and the low short of mp2 tells
    // whether the receiver gains the focus.
    EXPECT_EQ(HWNDFROMMP(log[0].mp1), b);
    EXPECT_EQ(SHORT1FROMMP(log[0].mp2), FALSE);
    EXPECT_EQ(log[1].hwnd, b);
    EXPECT_EQ(HWNDFROMMP(log[1].mp1), a);
    EXPECT_EQ(SHORT1FROMMP(log[1].mp2), TRUE);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b);
    // Setting it where it is changes nothing.
    log.clear();
    // The call still succeeds when the window already has the focus; only the messages are left
    // out.
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, b));
    EXPECT_TRUE(log.empty());
}

TEST_F(Focus, GainerMayPassTheFocusOnAtOnce)
{
    HWND client = 0;
    make_frame("Pass on", &client);
    HWND list = make_child(client, 20);
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM mp2) -> std::optional<MRESULT> {
        // The test of mp2 limits this to the gain. The nested call makes the client lose the
        // focus, which sends it WM_SETFOCUS again, and that one must not start another change.
        if (hwnd == client && msg == WM_SETFOCUS && SHORT1FROMMP(mp2))
            WinSetFocus(HWND_DESKTOP, list);
        return std::nullopt;
    };
    // The list holds the focus first, so it has to lose it to the client and win it back inside
    // the client's own message.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, list));
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, client));
    // The nested change must outlast the outer WinSetFocus, which finishes after it.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
}

TEST_F(Focus, ActivationGivesTheFocusBackWhereItWasInTheFrame)
{
    HWND client_a = 0, client_b = 0;
    HWND a = make_frame("A", &client_a, 100, 100);
    // The client has it the first time.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client_a);
    HWND field = make_child(client_a, 5);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, field));

    HWND b = make_frame("B", &client_b, 500, 100);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client_b);
    EXPECT_EQ(driver().active_surface(), surface_of_window(b));

    log.clear();
    ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, a));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    EXPECT_EQ(driver().active_surface(), surface_of_window(a));
    // One message each for the loser and the gainer, and none for client_a: the focus goes
    // straight to the remembered field without stopping at the client.
    EXPECT_EQ(messages_of(client_b, {WM_SETFOCUS}), std::vector<ULONG>{WM_SETFOCUS});
    EXPECT_EQ(messages_of(field, {WM_SETFOCUS}), std::vector<ULONG>{WM_SETFOCUS});
    EXPECT_TRUE(messages_of(client_a, {WM_SETFOCUS}).empty());

    // The display taking the focus away and giving it back does the same.
    driver().focus_out(surface_of_window(a));
    session.pump();
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), 0u);
    driver().focus_in(surface_of_window(a));
    session.pump();
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    // Here the focus arrives at B without a focus_out for A first, and the switch must still be
    // complete.
    driver().focus_in(surface_of_window(b));
    session.pump();
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client_b);
}

TEST_F(Focus, DisabledFrameAndItsChildrenTakeNoInput)
{
    HWND client = 0;
    HWND frame = make_frame("Disabled", &client);
    // Events pending from showing the frame are delivered now, so they cannot mix with the input
    // sent while it is disabled.
    session.pump();
    ASSERT_TRUE(WinEnableWindow(frame, FALSE));
    EXPECT_FALSE(WinIsWindowEnabled(frame));
    EXPECT_TRUE(WinIsWindowEnabled(client));  // its own style is untouched
    log.clear();

    const pm::SurfaceId s = surface_of_window(frame);
    driver().press_key(VK_F2);
    driver().type_text("x");
    session.click(client, 10, 10);
    session.double_click(client, 10, 10);
    session.wheel(client, 10, 10, 1);
    driver().close_request(s);
    session.pump();
    EXPECT_TRUE(messages_of(client, {WM_CHAR, WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_MOUSEWHEEL, WM_CLOSE})
                    .empty());
    EXPECT_FALSE(session.quit_seen());

    ASSERT_TRUE(WinEnableWindow(frame, TRUE));
    driver().press_key(VK_F2);
    session.click(client, 10, 10);
    session.pump();
    // The key gives two WM_CHAR, press and release. The log was not cleared after enabling, so the
    // exact list also shows that input sent to the disabled frame was dropped rather than
    // delivered late.
    EXPECT_EQ(messages_of(client, {WM_CHAR, WM_BUTTON1DOWN, WM_BUTTON1UP}),
              (std::vector<ULONG>{WM_CHAR, WM_CHAR, WM_BUTTON1DOWN, WM_BUTTON1UP}));
}

TEST_F(Focus, DisabledOwnerHandsActivationToTheDialogItOwns)
{
    HWND main_client = 0, dialog_client = 0;
    HWND main = make_frame("Main", &main_client, 100, 100, 420, 320);
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    HWND dialog = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_class, "Dialog", 0, 0, 0, &dialog_client);
    ASSERT_TRUE(WinSetOwner(dialog, main));
    ASSERT_TRUE(WinSetWindowPos(dialog, HWND_TOP, 80, 110, 460, 300, SWP_ACTIVATE | SWP_SHOW | SWP_MOVE | SWP_SIZE));
    ASSERT_TRUE(WinEnableWindow(main, FALSE));
    EXPECT_EQ(driver().surface(surface_of_window(dialog))->desc.kind, pm::SurfaceKind::Dialog);
    EXPECT_EQ(driver().surface(surface_of_window(dialog))->desc.owner, surface_of_window(main));

    // The display gives the main frame the focus, a click lands on it: the dialog stays on top.
    driver().focus_out(surface_of_window(dialog));
    driver().focus_in(surface_of_window(main));
    session.pump();
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dialog);
    EXPECT_EQ(driver().active_surface(), surface_of_window(dialog));
    log.clear();
    session.click(main_client, 10, 10);
    session.pump();
    EXPECT_TRUE(messages_of(main_client, {WM_BUTTON1DOWN, WM_BUTTON1UP}).empty());
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dialog);
    // The call reports success although the activation lands on the dialog, so its result does not
    // say which frame became active.
    EXPECT_TRUE(WinSetActiveWindow(HWND_DESKTOP, main));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dialog);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), dialog_client);

    // The editor's ending: enable, destroy, activate the owner again.
    ASSERT_TRUE(WinEnableWindow(main, TRUE));
    ASSERT_TRUE(WinDestroyWindow(dialog));
    // This works because main was enabled beforehand; while it was disabled and owned the dialog,
    // the same call activated the dialog.
    ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, main));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), main);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), main_client);
}

TEST_F(Focus, PressInAnInactiveFrameActivatesItAndReachesTheWindowUnderIt)
{
    HWND client_a = 0, client_b = 0;
    HWND a = make_frame("A", &client_a, 0, 0, 200, 200);
    make_frame("B", &client_b, 300, 0, 200, 200);
    HWND button = make_child(client_a, 1, 20, 30, 60, 20);
    session.pump();
    log.clear();

    session.click(button, 5, 6);
    session.pump();
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    // The press that activates the frame goes to the button alone; the client beneath it sees no
    // button message.
    EXPECT_EQ(messages_of(client_a, {WM_ACTIVATE, WM_BUTTON1DOWN}), std::vector<ULONG>{});
    const auto down = logged(button, WM_BUTTON1DOWN);
    ASSERT_EQ(down.size(), 1u);
    // Coordinates are relative to the receiving window: 5, 6 in the button, although it sits at
    // 20, 30 in the client.
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(down[0].mp1)), 5);
    EXPECT_EQ(static_cast<SHORT>(SHORT2FROMMP(down[0].mp1)), 6);
    EXPECT_EQ(logged(button, WM_BUTTON1UP).size(), 1u);

    // The second press of a double click comes as WM_BUTTON1DBLCLK; other buttons likewise.
    log.clear();
    session.double_click(button, 1, 1);
    session.click(button, 1, 1, 2, KC_SHIFT);
    session.pump();
    EXPECT_EQ(messages_of(button, {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON2DOWN, WM_BUTTON2UP}),
              (std::vector<ULONG>{WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP, WM_BUTTON2DOWN,
                                  WM_BUTTON2UP}));
    EXPECT_EQ(SHORT2FROMMP(logged(button, WM_BUTTON2DOWN)[0].mp2), KC_SHIFT);
}

TEST_F(Focus, CaptureGetsTheMouseWhereverItIs)
{
    HWND client = 0;
    make_frame("Capture", &client, 0, 0, 300, 300);
    HWND small = make_child(client, 1, 100, 100, 20, 20);
    session.pump();
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, small));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), small);
    log.clear();
    // The position is given in the client and lies well outside the small window.
    session.move(client, 10, 250);
    session.release(client, 10, 250);
    session.pump();
    const auto moves = logged(small, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // Positions are converted to the capturing window, which sits at 100, 100: 10 - 100 = -90 and
    // 250 - 100 = 150. The cast to SHORT is needed to read the negative value back.
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(moves[0].mp1)), -90);
    EXPECT_EQ(static_cast<SHORT>(SHORT2FROMMP(moves[0].mp1)), 150);
    EXPECT_EQ(logged(small, WM_BUTTON1UP).size(), 1u);
    EXPECT_TRUE(messages_of(client, {WM_MOUSEMOVE, WM_BUTTON1UP}).empty());
    // Passing 0 as the window ends the capture.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, 0));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
}

TEST_F(Focus, DestroyingTheActiveDialogActivatesItsOwner)
{
    HWND main_client = 0, dialog_client = 0;
    HWND main = make_frame("Main", &main_client);
    // make_frame activates what it creates, so the dialog, made second, is the active frame when
    // it is destroyed.
    HWND dialog = make_frame("Dialog", &dialog_client);
    ASSERT_TRUE(WinSetOwner(dialog, main));
    ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dialog);
    ASSERT_TRUE(WinDestroyWindow(dialog));
    // No WinSetActiveWindow call is made here: destroying the dialog is enough to activate its
    // owner and put the focus in the owner's client.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), main);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), main_client);
    EXPECT_EQ(driver().active_surface(), surface_of_window(main));
}

}  // namespace
}  // namespace ravlet_test
