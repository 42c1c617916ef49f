// The real ravlet on Xvfb with openbox in the user's language: German, and Russian with the
// Cyrillic group of a ru,us layout active. What it shows is its catalog's text (read here through
// gettext from the same catalogs, so that the test checks the program, not the wording), what
// peers read stays as it is ("Ravlet6", the window class), and the catalog's mnemonics choose.
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <libintl.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>

namespace e2e {
namespace {

struct Language {
    const char* name;    // the test's name for it
    const char* locale;  // made by the build in TEST_LOCALES
    const char* layout;  // the keyboard's layouts, the first one active
};

class RavletLanguage : public XSessionTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        const RunResult layout = session->run({"setxkbmap", "-layout", GetParam().layout});
        ASSERT_EQ(layout.exit_code, 0) << layout.err;
        env = {{"LOCPATH", TEST_LOCALES}, {"LANG", GetParam().locale}, {"LC_ALL", ""}, {"LANGUAGE", ""}};
    }
    void TearDown() override
    {
        ravlet.stop();
        XSessionTest::TearDown();
    }

    // `text` as the program's catalog for the language has it.
    std::string translated(const char* text, const char* plural = nullptr, unsigned long n = 1)
    {
        setenv("LOCPATH", TEST_LOCALES, 1);
        std::setlocale(LC_MESSAGES, GetParam().locale);
        bindtextdomain("ravlet", CATALOGS);
        bind_textdomain_codeset("ravlet", "UTF-8");
        std::string out = plural ? dngettext("ravlet", text, plural, n) : dgettext("ravlet", text);
        std::setlocale(LC_MESSAGES, "C");
        return out;
    }
    // The Latin key that types the character after "~" of a translated label under the layouts:
    // found by the character's keysym in the keymap (the physical key, as a user presses it).
    KeyCode mnemonic_key(const std::string& label)
    {
        const std::size_t at = label.find('~');
        if (at == std::string::npos || at + 1 >= label.size())
            return 0;
        std::mbstate_t state{};
        wchar_t letter = 0;
        std::setlocale(LC_CTYPE, "C.UTF-8");
        std::mbrtowc(&letter, label.c_str() + at + 1, label.size() - at - 1, &state);
        // The keymap names Cyrillic and Greek letters by X's legacy keysyms, as xkbcommon maps them.
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(std::towlower(letter)));
        return XKeysymToKeycode(session->display(), keysym);
    }
    void press(KeyCode key, bool alt = false)
    {
        Display* d = session->display();
        const KeyCode alt_key = XKeysymToKeycode(d, XK_Alt_L);
        if (alt)
            XTestFakeKeyEvent(d, alt_key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        if (alt)
            XTestFakeKeyEvent(d, alt_key, False, CurrentTime);
        XFlush(d);
    }

    std::map<std::string, std::string> env;
    ChildProcess ravlet;
};

TEST_P(RavletLanguage, SpeaksTheCatalogsTextsAndItsMnemonicsChoose)
{
    // 1. --help, in the language.
    const RunResult help = run_program({RAVLET_BINARY, "--help"}, {}, env);
    ASSERT_EQ(help.exit_code, 0);
    const std::string usage = translated(
        "Usage: ravlet [--minimized] [--hotkey KEY] [--backend NAME] [--pause | --resume] [--help] [--version]\n");
    EXPECT_NE(usage.rfind("Usage:", 0), 0u) << "the catalog translates the usage line";
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;

    // 2. The main window: its title and class are what peers read, never translated.
    SpawnOptions options;
    options.env = env;
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ravlet = session->spawn({RAVLET_BINARY}, options);
    const auto main = session->wait_for_window("Ravlet6");
    ASSERT_TRUE(main);
    EXPECT_EQ(session->wm_class(*main), std::make_pair(std::string("ravlet"), std::string("Ravlet")));
    ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, "an entry").exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, *main) == 1; }));

    // 3. The File menu by its mnemonic in the language, then Clear all by its own: the question
    //    in the language, answered No by its mnemonic.
    press(mnemonic_key(translated("~File")), true);
    ASSERT_TRUE(wait_until([&] { return open_pull_down(*session) != 0; })) << "Alt and the catalog's letter of File";
    session->screenshot_screen("file-menu");
    press(mnemonic_key(translated("C~lear all")));
    std::optional<XWindow> question;
    EXPECT_TRUE(wait_until([&] {
        for (XWindow w : session->windows_titled("Ravlet"))
            if (session->viewable(w))
                question = w;
        return question.has_value();
    })) << "the catalog's letter of Clear all";
    if (question) {
        session->screenshot(*question, "question");
        press(mnemonic_key(translated("~No")));
        EXPECT_TRUE(wait_until([&] { return !session->viewable(*question); })) << "the catalog's letter of No";
    }
    // Read from the screen: until Ravlet has repainted where the question was, its pixels stay.
    EXPECT_TRUE(wait_until([&] { return ravlet_list_rows(*session, *main) == 1; }))
        << ravlet_list_rows(*session, *main) << " rows";

    // 4. The editor's title, and the title of a paused history, in the language.
    ASSERT_TRUE(session->xdotool({"key", "F2"}));
    EXPECT_TRUE(session->wait_for_window(translated("Edit entry"))) << translated("Edit entry");
    session->screenshot_screen("editor");
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    ASSERT_EQ(run_program({RAVLET_BINARY, "--pause"}, {}, {{"DISPLAY", session->display_name()}}).exit_code, 0);
    EXPECT_TRUE(session->wait_for_window(translated("Ravlet6 (paused)")));
    EXPECT_EQ(without_build_notice(read_file(options.stderr_path)), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, RavletLanguage,
                         ::testing::Values(Language{"German", "de_DE.UTF-8", "de"},
                                           Language{"RussianWithTheCyrillicGroupActive", "ru_RU.UTF-8", "ru,us"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
