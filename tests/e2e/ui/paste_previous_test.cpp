// Paste into previous window on a real X server with openbox: the real program summoned over a
// GTK 3 entry or an xterm, an older entry picked and Shift+Enter; the text must arrive there once,
// also under a layout whose active group is not Latin, and PRIMARY must be given up afterwards. A
// previous window closed meanwhile gets nothing, and the program says so in one box.
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

const char* const k_main_title = "Ravlet6";
const char* const k_target_title = "Paste target";
const char* const k_witness_title = "Witness";
const std::string k_older = "older text to paste 42";
const std::string k_newer = "newest text";

// What is pasted into.
enum class Target {
    GtkEntry,        // a GTK 3 entry: Shift+Insert pastes the clipboard
    Xterm,           // xterm: Shift+Insert pastes PRIMARY
    CtrlShiftVTerm,  // a terminal of the key table (an xterm under kitty's class): Ctrl+Shift+V
};

struct PasteCase {
    const char* name;
    Target target;
    const char* layout;  // for setxkbmap; its first group is the active one
};

std::string case_name(const ::testing::TestParamInfo<PasteCase>& info) { return info.param.name; }

class PastePrevious : public XSessionTest, public ::testing::WithParamInterface<PasteCase> {
protected:
    void SetUp() override
    {
        XSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = session->spawn({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
        auto w = session->wait_for_window(k_main_title);
        ASSERT_TRUE(w);
        main = *w;
        // Two entries: the older one is picked.
        const std::vector<std::string> texts = {k_older, k_newer};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, texts[i]).exit_code, 0);
            const int rows = static_cast<int>(i) + 1;
            ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == rows; }));
        }
    }

    // Starts a program that shows a window titled `title` whose typed text goes to `out`.
    ChildProcess start_target(Target target, const std::string& title, const std::string& out)
    {
        SpawnOptions options;
        options.stdout_path = out;
        options.stderr_path = out + ".stderr";
        // The terminal's input as it comes, unechoed, into the file.
        const std::string shell = "stty -icanon -echo min 1; exec cat > " + out;
        switch (target) {
        case Target::GtkEntry: return session->spawn({GTK_PYTHON, GTK_ENTRY_PEER, title}, options);
        case Target::Xterm: return session->spawn({"xterm", "-title", title, "-e", "sh", "-c", shell}, options);
        case Target::CtrlShiftVTerm:
            // Its Shift+Insert types a marker instead, so that only Ctrl+Shift+V pastes.
            return session->spawn(
                {"xterm", "-class", "kitty", "-title", title, "-xrm",
                 "*VT100.translations: #override Ctrl Shift <KeyPress>V: insert-selection(CLIPBOARD)\\n"
                 "Shift <KeyPress>Insert: string(WRONG KEY)",
                 "-e", "sh", "-c", shell},
                options);
        }
        return {};
    }

    // The text that reached a target: the entry's last line, or what the terminal got.
    static std::string received(Target target, const std::string& out)
    {
        std::string text = read_file(out);
        if (target != Target::GtkEntry)
            return text;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const auto line = text.rfind('\n');
        return line == std::string::npos ? text : text.substr(line + 1);
    }

    // Activates `w` as a user's click would and waits until it has the focus.
    void activate(XWindow w)
    {
        ASSERT_TRUE(session->xdotool({"windowactivate", "--sync", std::to_string(w)}));
        ASSERT_TRUE(wait_until([&] { return session->has_focus(w); }));
    }

    // Ravlet comes over the active window as a second start brings it.
    void summon_ravlet()
    {
        ASSERT_EQ(session->run({RAVLET_BINARY}).exit_code, 0);
        ASSERT_TRUE(wait_until([&] { return session->has_focus(main); })) << "Ravlet was not summoned";
    }

    // Down to the older entry, then Shift+Enter.
    void pick_older_and_paste()
    {
        ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", "Down"}));
        ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", "shift+Return"}));
    }

    XWindow primary_owner() { return XGetSelectionOwner(session->display(), XA_PRIMARY); }

    ChildProcess ravlet;
    XWindow main = 0;
};

TEST_P(PastePrevious, ShiftEnterPastesTheOlderEntryIntoTheWindowBeforeOnce)
{
    const PasteCase& c = GetParam();
    ASSERT_EQ(session->run({"setxkbmap", "-layout", c.layout}).exit_code, 0);
    const std::string out = test_output_dir() + "/target.out";
    ChildProcess target = start_target(c.target, k_target_title, out);
    ASSERT_TRUE(target.running());
    auto w = session->wait_for_window(k_target_title);
    ASSERT_TRUE(w);
    activate(*w);
    summon_ravlet();
    pick_older_and_paste();

    EXPECT_TRUE(wait_until([&] { return received(c.target, out) == k_older; }))
        << "the target got \"" << received(c.target, out) << "\"";
    EXPECT_TRUE(wait_until([&] { return session->wm_state(main) == 3; })) << "Ravlet was not minimised";
    EXPECT_EQ(session->active_window(), *w);
    EXPECT_EQ(session->run({"xclip", "-selection", "clipboard", "-o"}).out, k_older);
    // PRIMARY goes back once it was taken (the terminal) or after its 5 s (the entry).
    EXPECT_TRUE(wait_until([&] { return primary_owner() == 0; })) << "PRIMARY is still held";
    // Once: nothing more came while PRIMARY was given up.
    EXPECT_EQ(received(c.target, out), k_older);
    EXPECT_TRUE(session->windows_titled("Ravlet").empty()) << "no message box";
    EXPECT_FALSE(session->screenshot_screen("pasted").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PastePrevious,
    ::testing::Values(PasteCase{"GtkEntry", Target::GtkEntry, "us"}, PasteCase{"Xterm", Target::Xterm, "us"},
                      PasteCase{"GtkEntryCyrillicGroup", Target::GtkEntry, "ru,us"},
                      PasteCase{"XtermCyrillicGroup", Target::Xterm, "ru,us"},
                      PasteCase{"CtrlShiftVTerminal", Target::CtrlShiftVTerm, "us"},
                      PasteCase{"CtrlShiftVTerminalCyrillicGroup", Target::CtrlShiftVTerm, "ru,us"}),
    case_name);

using PastePreviousGone = PastePrevious;

TEST_F(PastePreviousGone, APreviousWindowClosedMeanwhileGetsNothingAndOneBoxSaysSo)
{
    // A witness that was active before the target: it must stay empty too.
    const std::string witness_out = test_output_dir() + "/witness.out";
    ChildProcess witness = start_target(Target::GtkEntry, k_witness_title, witness_out);
    auto witness_window = session->wait_for_window(k_witness_title);
    ASSERT_TRUE(witness_window);
    activate(*witness_window);
    const std::string out = test_output_dir() + "/target.out";
    ChildProcess target = start_target(Target::Xterm, k_target_title, out);
    auto w = session->wait_for_window(k_target_title);
    ASSERT_TRUE(w);
    activate(*w);
    summon_ravlet();
    target.stop();
    ASSERT_TRUE(wait_until([&] { return session->windows_titled(k_target_title).empty(); }));
    pick_older_and_paste();

    auto box = session->wait_for_window("Ravlet");
    ASSERT_TRUE(box) << "no message box";
    EXPECT_EQ(session->transient_for(*box), main);
    EXPECT_EQ(session->wm_state(main), 1) << "Ravlet stays shown";
    EXPECT_EQ(session->run({"xclip", "-selection", "clipboard", "-o"}).out, k_older) << "the text stays copied";
    EXPECT_EQ(primary_owner(), 0u);
    EXPECT_EQ(read_file(witness_out), "");
    EXPECT_FALSE(session->screenshot_screen("previous-window-gone").empty());
    ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", "Return"}));
    EXPECT_TRUE(wait_until([&] { return session->windows_titled("Ravlet").empty(); }));
}

}  // namespace
}  // namespace e2e
