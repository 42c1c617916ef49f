// The headless driver as tests use it: keys as a keyboard gives them, scripts that drive a run
// with nested loops, and its end when nothing is left to do.
#include "tests/core/core_fixture.h"

namespace ravlet_test {
namespace {

// Checks the headless driver by feeding it keys and script steps and comparing what the windows
// receive. Input given to the driver reaches a window only when a message loop runs, either
// session.pump() or a WinGetMsg loop in the test. Steps queued with then() run from whichever loop
// is waiting, a nested one too, and WinGetMsg returns false once nothing is left.
class HeadlessDriverTest : public CoreTest {};

TEST_F(HeadlessDriverTest, KeysArriveAsTheOriginalKeyboardGivesThem)
{
    HWND client = 0;
    make_frame("Keys", &client);
    session.pump();
    struct Case {
        const char* what;
        std::function<void()> press;
        USHORT down_flags;  // of the key-down message
        USHORT ch;
        USHORT vkey;
    };
    // Keys without a character, F2 and Shift+Del, lack KC_CHAR and carry 0. Ctrl+C is pressed as
    // 'C' but arrives as 'c', without a virtual key.
    const Case cases[] = {
        {"Return", [&] { driver().press_key(VK_NEWLINE); }, KC_VIRTUALKEY | KC_CHAR, 0x0D, VK_NEWLINE},
        {"Enter on the pad", [&] { driver().press_key(VK_ENTER); }, KC_VIRTUALKEY | KC_CHAR, 0x0D, VK_ENTER},
        {"Ctrl+Return", [&] { driver().press_key(VK_NEWLINE, KC_CTRL); }, KC_VIRTUALKEY | KC_CHAR | KC_CTRL, 0x0D,
         VK_NEWLINE},
        {"Esc", [&] { driver().press_key(VK_ESC); }, KC_VIRTUALKEY | KC_CHAR, 0x1B, VK_ESC},
        {"Space", [&] { driver().press_key(VK_SPACE); }, KC_VIRTUALKEY | KC_CHAR, ' ', VK_SPACE},
        {"Tab", [&] { driver().press_key(VK_TAB); }, KC_VIRTUALKEY | KC_CHAR, 0x09, VK_TAB},
        {"Backspace", [&] { driver().press_key(VK_BACKSPACE); }, KC_VIRTUALKEY | KC_CHAR, 0x08, VK_BACKSPACE},
        {"F2", [&] { driver().press_key(VK_F2); }, KC_VIRTUALKEY, 0, VK_F2},
        {"Shift+Del", [&] { driver().press_key(VK_DELETE, KC_SHIFT); }, KC_VIRTUALKEY | KC_SHIFT, 0, VK_DELETE},
        {"Ctrl+C", [&] { driver().press_char('C', KC_CTRL); }, KC_CHAR | KC_CTRL, 'c', 0},
        {"typed z", [&] { driver().type_text("z"); }, KC_CHAR, 'z', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the messages of the case before, so that the count below covers this press alone.
        log.clear();
        c.press();
        session.pump();
        const auto keys = logged(client, WM_CHAR);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(SHORT1FROMMP(keys[0].mp1), c.down_flags);
        EXPECT_EQ(CHAR3FROMMP(keys[0].mp1), 1);  // repeat count
        EXPECT_EQ(SHORT1FROMMP(keys[0].mp2), c.ch);
        EXPECT_EQ(SHORT2FROMMP(keys[0].mp2), c.vkey);
        // The release repeats the flags of the press and adds KC_KEYUP and KC_PREVDOWN.
        EXPECT_EQ(SHORT1FROMMP(keys[1].mp1), c.down_flags | KC_KEYUP | KC_PREVDOWN);
    }
}

TEST_F(HeadlessDriverTest, TypedTextSkipsBytesThatAreNotValidUtf8)
{
    HWND client = 0;
    make_frame("Typing", &client);
    session.pump();
    // An overlong 'A', an encoded surrogate, a value past U+10FFFF, a NUL and a cut euro sign
    // type nothing; the characters around them type as they are.
    constexpr char k_typed[] = "a\xE0\x81\x81\xED\xA0\x80\xF4\x90\x80\x80\0\xC3\xA9\xE2\x82";
    // The length is given because the text holds a NUL, at which a view made from the pointer
    // alone would end. The 1 taken off is the literal's own terminator.
    driver().type_text(std::string_view(k_typed, sizeof k_typed - 1));
    session.pump();
    std::vector<USHORT> typed;
    for (const auto& key : logged(client, WM_CHAR))
        if (!(SHORT1FROMMP(key.mp1) & KC_KEYUP))
            typed.push_back(SHORT1FROMMP(key.mp2));
    // C3 A9 decodes to (3 << 6) | 0x29 = 0xE9.
    EXPECT_EQ(typed, (std::vector<USHORT>{'a', 0xE9}));
}

TEST_F(HeadlessDriverTest, ScriptDrivesARunThroughItsNestedLoopAndThenEndsIt)
{
    HWND client = 0;
    HWND frame = make_frame("Script", &client);
    std::vector<std::string> trace;
    bool done = false;
    handler = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (hwnd != client)
            return std::nullopt;
        if (msg == WM_USER) {
            trace.push_back("modal");
            QMSG q{};
            // done is tested first, so the key press ends this loop without another message being
            // taken; the key's release is left to the outer loop.
            while (!done && WinGetMsg(hab(), &q, 0, 0, 0))
                WinDispatchMsg(hab(), &q);
            trace.push_back("modal ended");
            return MRFROMLONG(0);
        }
        // Presses only, or the release would put a second "key" into the trace.
        if (msg == WM_CHAR && !(SHORT1FROMMP(mp1) & KC_KEYUP)) {
            trace.push_back("key");
            done = true;
            return MRFROMLONG(TRUE);
        }
        return std::nullopt;
    };
    // Posted, not sent, so that the nested loop starts inside the outer one below.
    WinPostMsg(client, WM_USER, MPVOID, MPVOID);
    driver().then([&] {
        trace.push_back("step 1");
        EXPECT_EQ(trace.front(), "modal");
        driver().type_text("q");
    });
    driver().then([&] {
        trace.push_back("step 2");
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    });
    QMSG q{};
    while (WinGetMsg(hab(), &q, 0, 0, 0))
        WinDispatchMsg(hab(), &q);
    // Tells this end from one by WM_QUIT, which also makes WinGetMsg return false.
    EXPECT_TRUE(driver().ran_out());
    EXPECT_EQ(driver().steps_left(), 0u);
    EXPECT_EQ(trace, (std::vector<std::string>{"modal", "step 1", "key", "modal ended", "step 2"}));
}

}  // namespace
}  // namespace ravlet_test
