// The X11 driver's input translation on a real X server: keys typed with xdotool (virtual keys,
// text, Ctrl and Alt, dead keys and compose through the input method, auto-repeat), physical
// keys pressed through XTest under non-Latin layouts, and mouse buttons, double clicks and the
// wheel, as a small program of the windowing API receives them.
#include "platform/pm.h"
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

struct CharMessage {
    unsigned flags = 0;
    unsigned repeat = 0;
    unsigned scancode = 0;
    unsigned ch = 0;
    unsigned vkey = 0;
};

bool parse_char(const std::string& line, CharMessage& m)
{
    return std::sscanf(line.c_str(), "char %x %x %x %x %x", &m.flags, &m.repeat, &m.scancode, &m.ch, &m.vkey) == 5;
}

bool is_modifier(const CharMessage& m)
{
    return (m.flags & KC_VIRTUALKEY) && (m.vkey == VK_SHIFT || m.vkey == VK_CTRL || m.vkey == VK_ALT);
}

class X11Input : public XSessionTest {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        prepare_keyboard();
        if (HasFatalFailure())
            return;
        SpawnOptions options;
        m_out = test_output_dir() + "/probe.out";
        options.stdout_path = m_out;
        options.stderr_path = test_output_dir() + "/probe.stderr";
        // A known locale for the input method's compose table; no input-method server.
        options.env = {{"LC_ALL", "C.UTF-8"}, {"XMODIFIERS", ""}};
        m_probe = session->spawn({RAVLET_INPUT_PROBE}, options);
        auto w = session->wait_for_window("Input probe");
        ASSERT_TRUE(w);
        window = *w;
        ASSERT_TRUE(wait_until([&] { return session->has_focus(window); }));
    }

    // Runs before the probe starts: a fixture may change the keyboard here. xdotool types a
    // keysym the keymap lacks by mapping a spare key to it for a moment and back right after;
    // Xlib fetches a changed map only when it next looks a key up, which may be after the
    // restore, and then the key gives nothing. So the keysyms the cases need that the server's
    // keymap lacks get spare keys of their own before anything is typed.
    virtual void prepare_keyboard() { map_to_spare_keys({XK_udiaeresis, XK_dead_acute, XK_Multi_key}); }

    void map_to_spare_keys(std::initializer_list<KeySym> keysyms)
    {
        Display* display = session->display();
        int min_keycode = 0, max_keycode = 0, per_keycode = 0;
        XDisplayKeycodes(display, &min_keycode, &max_keycode);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1,
                                          &per_keycode);
        ASSERT_NE(map, nullptr);
        int keycode = max_keycode;
        for (KeySym keysym : keysyms) {
            if (XKeysymToKeycode(display, keysym) != 0)
                continue;
            const auto unused = [&](int k) {
                for (int i = 0; i < per_keycode; ++i) {
                    if (map[(k - min_keycode) * per_keycode + i] != NoSymbol)
                        return false;
                }
                return true;
            };
            while (keycode >= min_keycode && !unused(keycode))
                --keycode;
            ASSERT_GE(keycode, min_keycode) << "no spare key for " << XKeysymToString(keysym);
            XChangeKeyboardMapping(display, keycode, 1, &keysym, 1);
            --keycode;
        }
        XFree(map);
        XSync(display, False);
    }

    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(m_out));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Presses `keys` (xdotool key syntax, one argument each) and returns the key messages they
    // gave, modifiers left out. F12 is pressed after them as a marker of the end.
    std::vector<CharMessage> press(const std::vector<std::string>& keys)
    {
        const std::size_t start = lines().size();
        std::vector<std::string> args{"key", "--clearmodifiers", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        args.push_back("F12");
        EXPECT_TRUE(session->xdotool(args));
        return messages_until_f12(start);
    }

    // The key messages of the lines after `start` until F12's release, modifiers left out.
    std::vector<CharMessage> messages_until_f12(std::size_t start)
    {
        std::vector<CharMessage> result;
        const bool ended = wait_until([&] {
            result.clear();
            auto all = lines();
            for (std::size_t i = start; i < all.size(); ++i) {
                CharMessage m;
                if (!parse_char(all[i], m) || is_modifier(m))
                    continue;
                if ((m.flags & KC_VIRTUALKEY) && m.vkey == VK_F12) {
                    if (m.flags & KC_KEYUP)
                        return true;
                    continue;
                }
                result.push_back(m);
            }
            return false;
        });
        EXPECT_TRUE(ended) << "the end marker never arrived";
        return result;
    }

    // Mouse lines (buttons and wheel) after `start`.
    std::vector<std::string> mouse_lines(std::size_t start)
    {
        std::vector<std::string> out;
        auto all = lines();
        for (std::size_t i = start; i < all.size(); ++i) {
            if (all[i].rfind("button", 0) == 0 || all[i].rfind("wheel", 0) == 0)
                out.push_back(all[i]);
        }
        return out;
    }

    bool click(int x, int y, const std::string& button, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{"mousemove",       "--window",        std::to_string(window),
                                      std::to_string(x), std::to_string(y), "click"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(button);
        return session->xdotool(args);
    }

    XWindow window = 0;

private:
    std::string m_out;
    ChildProcess m_probe;
};

TEST_F(X11Input, KeysGiveTheirFlagsCharactersAndVirtualKeys)
{
    struct Case {
        std::vector<std::string> keys;
        unsigned flags;  // besides KC_SCANCODE, which every key that is not composed has
        unsigned ch;
        unsigned vkey;
    };
    const Case cases[] = {
        {{"Return"}, KC_VIRTUALKEY | KC_CHAR, 0x0D, VK_NEWLINE},
        {{"KP_Enter"}, KC_VIRTUALKEY | KC_CHAR, 0x0D, VK_ENTER},
        {{"Escape"}, KC_VIRTUALKEY | KC_CHAR, 0x1B, VK_ESC},
        {{"Delete"}, KC_VIRTUALKEY, 0, VK_DELETE},
        {{"F2"}, KC_VIRTUALKEY, 0, VK_F2},
        {{"Prior"}, KC_VIRTUALKEY, 0, VK_PAGEUP},
        {{"Next"}, KC_VIRTUALKEY, 0, VK_PAGEDOWN},
        {{"Home"}, KC_VIRTUALKEY, 0, VK_HOME},
        {{"End"}, KC_VIRTUALKEY, 0, VK_END},
        {{"Left"}, KC_VIRTUALKEY, 0, VK_LEFT},
        {{"Up"}, KC_VIRTUALKEY, 0, VK_UP},
        {{"Right"}, KC_VIRTUALKEY, 0, VK_RIGHT},
        {{"Down"}, KC_VIRTUALKEY, 0, VK_DOWN},
        {{"Tab"}, KC_VIRTUALKEY | KC_CHAR, 0x09, VK_TAB},
        {{"shift+Tab"}, KC_VIRTUALKEY | KC_SHIFT, 0, VK_BACKTAB},
        {{"BackSpace"}, KC_VIRTUALKEY | KC_CHAR, 0x08, VK_BACKSPACE},
        {{"Insert"}, KC_VIRTUALKEY, 0, VK_INSERT},
        {{"space"}, KC_VIRTUALKEY | KC_CHAR, ' ', VK_SPACE},
        {{"a"}, KC_CHAR, 'a', 0},
        {{"shift+a"}, KC_CHAR | KC_SHIFT, 'A', 0},
        {{"ctrl+c"}, KC_CHAR | KC_CTRL, 'c', 0},
        {{"ctrl+shift+c"}, KC_CHAR | KC_CTRL | KC_SHIFT, 'c', 0},
        {{"alt+f"}, KC_CHAR | KC_ALT, 'f', 0},
        {{"udiaeresis"}, KC_CHAR, 0xFC, 0},
        // The input method composes; the dead key itself gives nothing.
        {{"dead_acute", "e"}, KC_CHAR | KC_COMPOSITE, 0xE9, 0},
        {{"Multi_key", "o", "e"}, KC_CHAR | KC_COMPOSITE, 0x153, 0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& k : c.keys)
            name += k + " ";
        SCOPED_TRACE(name);
        const auto messages = press(c.keys);
        std::vector<CharMessage> downs, ups;
        for (const auto& m : messages)
            ((m.flags & KC_KEYUP) ? ups : downs).push_back(m);
        ASSERT_EQ(downs.size(), 1u) << "key-down messages";
        const auto& d = downs[0];
        EXPECT_EQ(d.flags & ~(KC_SCANCODE | KC_PREVDOWN), c.flags) << std::hex << d.flags;
        const bool composed = c.flags & KC_COMPOSITE;
        EXPECT_EQ((d.flags & KC_SCANCODE) != 0, !composed);
        EXPECT_EQ(d.scancode != 0, !composed);
        EXPECT_EQ(d.repeat, 1u);
        EXPECT_EQ(d.ch, c.ch) << std::hex << d.ch;
        EXPECT_EQ(d.vkey, c.vkey) << std::hex << d.vkey;
        // The key's release repeats it, marked as such.
        ASSERT_FALSE(ups.empty());
        EXPECT_EQ(ups.back().flags & (KC_KEYUP | KC_PREVDOWN), unsigned(KC_KEYUP | KC_PREVDOWN));
        EXPECT_EQ(ups.back().vkey, c.vkey);
    }
}

TEST_F(X11Input, AHeldKeyRepeatsWithPrevDownAndIsReleasedOnce)
{
    const std::size_t start = lines().size();
    ASSERT_TRUE(session->xdotool({"keydown", "x"}));
    // The server repeats a held key after its delay; wait for the first repeat.
    const bool repeated = wait_until([&] {
        auto all = lines();
        for (std::size_t i = start; i < all.size(); ++i) {
            CharMessage m;
            if (parse_char(all[i], m) && m.ch == 'x' && (m.flags & KC_PREVDOWN) && !(m.flags & KC_KEYUP))
                return true;
        }
        return false;
    });
    ASSERT_TRUE(session->xdotool({"keyup", "x"}));
    EXPECT_TRUE(repeated) << "no repeated key-down arrived";
    std::vector<CharMessage> messages;
    ASSERT_TRUE(wait_until([&] {
        messages.clear();
        auto all = lines();
        for (std::size_t i = start; i < all.size(); ++i) {
            CharMessage m;
            if (parse_char(all[i], m) && m.ch == 'x')
                messages.push_back(m);
        }
        return !messages.empty() && (messages.back().flags & KC_KEYUP);
    }));
    ASSERT_GE(messages.size(), 3u);
    EXPECT_FALSE(messages.front().flags & KC_PREVDOWN) << "the first press is a fresh one";
    for (std::size_t i = 1; i + 1 < messages.size(); ++i)
        EXPECT_EQ(messages[i].flags & (KC_PREVDOWN | KC_KEYUP), unsigned(KC_PREVDOWN)) << i;
    int releases = 0;
    for (const auto& m : messages)
        releases += (m.flags & KC_KEYUP) ? 1 : 0;
    EXPECT_EQ(releases, 1) << "auto-repeat must not fake releases";
}

TEST_F(X11Input, ButtonsDoubleClicksAndTheWheelWithPositionsFromTheLowerLeft)
{
    auto wait_lines = [&](std::size_t start, std::size_t count) {
        std::vector<std::string> got;
        wait_until([&] { return (got = mouse_lines(start)).size() >= count; });
        return got;
    };
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // Left button; positions grow to the right and upwards.
    std::size_t start = lines().size();
    ASSERT_TRUE(click(100, 120, "1"));
    auto got = wait_lines(start, 2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(std::sscanf(got[0].c_str(), "button 1down %d %d", &x1, &y1), 2) << got[0];
    EXPECT_EQ(got[1].rfind("button 1up", 0), 0u) << got[1];
    start = lines().size();
    // Far enough apart and later than a double click allows: a single click again.
    ASSERT_TRUE(click(140, 60, "1"));
    got = wait_lines(start, 2);
    ASSERT_EQ(std::sscanf(got[0].c_str(), "button 1down %d %d", &x2, &y2), 2) << got[0];
    EXPECT_EQ(x2 - x1, 40);
    EXPECT_EQ(y2 - y1, 60);

    // The right button is the window system's button 2, the middle one button 3.
    start = lines().size();
    ASSERT_TRUE(click(140, 60, "3"));
    got = wait_lines(start, 2);
    EXPECT_EQ(got[0].rfind("button 2down", 0), 0u) << got[0];
    start = lines().size();
    ASSERT_TRUE(click(140, 60, "2"));
    got = wait_lines(start, 2);
    EXPECT_EQ(got[0].rfind("button 3down", 0), 0u) << got[0];

    // Two quick presses in place: the second is a double click.
    start = lines().size();
    ASSERT_TRUE(click(60, 60, "1", {"--repeat", "2", "--delay", "60"}));
    got = wait_lines(start, 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].rfind("button 1down", 0), 0u) << got[0];
    EXPECT_EQ(got[2].rfind("button 1dblclk", 0), 0u) << got[2];

    // The wheel: away from the user is positive.
    start = lines().size();
    ASSERT_TRUE(click(60, 60, "4"));
    ASSERT_TRUE(click(60, 60, "5"));
    got = wait_lines(start, 2);
    EXPECT_EQ(got, (std::vector<std::string>{"wheel 1", "wheel -1"}));
}

// Physical keys pressed through XTest (keycodes, as a keyboard sends them) with a non-Latin
// group of the layout active. xdotool would remap a spare key to the asked keysym instead.
class X11InputLayout : public X11Input, public ::testing::WithParamInterface<const char*> {
protected:
    void prepare_keyboard() override
    {
        // 1. The keycodes of the physical keys, read under the Latin layout the server starts with.
        Display* display = session->display();
        for (auto& [keysym, keycode] : m_keycodes) {
            keycode = XKeysymToKeycode(display, keysym);
            ASSERT_NE(keycode, 0u) << keysym;
        }
        // 2. The non-Latin group first, so it is the active one, and Latin as the second.
        const auto result = session->run({"setxkbmap", "-layout", std::string(GetParam()) + ",us"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }

    unsigned keycode(KeySym keysym) const
    {
        for (const auto& [k, code] : m_keycodes)
            if (k == keysym)
                return code;
        return 0;
    }

    // Presses the physical key of `key` with the modifiers' keys held, then F12, and returns the
    // key messages up to F12's release.
    std::vector<CharMessage> press_physical(const std::vector<KeySym>& modifiers, KeySym key)
    {
        const std::size_t start = lines().size();
        Display* display = session->display();
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(display, keycode(m), True, CurrentTime);
        XTestFakeKeyEvent(display, keycode(key), True, CurrentTime);
        XTestFakeKeyEvent(display, keycode(key), False, CurrentTime);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            XTestFakeKeyEvent(display, keycode(*m), False, CurrentTime);
        XTestFakeKeyEvent(display, keycode(XK_F12), True, CurrentTime);
        XTestFakeKeyEvent(display, keycode(XK_F12), False, CurrentTime);
        XFlush(display);
        return messages_until_f12(start);
    }

private:
    std::vector<std::pair<KeySym, unsigned>> m_keycodes{{XK_c, 0},     {XK_f, 0},       {XK_Control_L, 0},
                                                        {XK_Alt_L, 0}, {XK_Shift_L, 0}, {XK_F12, 0}};
};

TEST_P(X11InputLayout, TextIsTheLayoutsOwnAndShortcutsAndMnemonicsAreLatin)
{
    const std::string layout = GetParam();
    // The letters of the keys of C and F in the layout, lower and upper case.
    const unsigned c_lower = layout == "ru" ? 0x441 : 0x3C8;
    const unsigned c_upper = layout == "ru" ? 0x421 : 0x3A8;
    struct Case {
        const char* name;
        std::vector<KeySym> modifiers;
        KeySym key;
        unsigned flags;  // besides KC_SCANCODE
        unsigned ch;
    };
    const Case cases[] = {
        {"C", {}, XK_c, KC_CHAR, c_lower},
        {"Shift+C", {XK_Shift_L}, XK_c, KC_CHAR | KC_SHIFT, c_upper},
        {"Ctrl+C", {XK_Control_L}, XK_c, KC_CHAR | KC_CTRL, 'c'},
        {"Ctrl+Shift+C", {XK_Control_L, XK_Shift_L}, XK_c, KC_CHAR | KC_CTRL | KC_SHIFT, 'c'},
        {"Alt+F", {XK_Alt_L}, XK_f, KC_CHAR | KC_ALT, 'f'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto messages = press_physical(c.modifiers, c.key);
        std::vector<CharMessage> downs;
        for (const auto& m : messages)
            if (!(m.flags & KC_KEYUP))
                downs.push_back(m);
        ASSERT_EQ(downs.size(), 1u) << "key-down messages";
        EXPECT_EQ(downs[0].flags & ~(KC_SCANCODE | KC_PREVDOWN), c.flags) << std::hex << downs[0].flags;
        EXPECT_EQ(downs[0].scancode, keycode(c.key));
        EXPECT_EQ(downs[0].ch, c.ch) << std::hex << downs[0].ch;
    }
}

INSTANTIATE_TEST_SUITE_P(NonLatinGroupActive, X11InputLayout, ::testing::Values("ru", "gr"));

}  // namespace
}  // namespace e2e
