// The real ravlet on Xvfb with openbox as a screen reader sees it: a bus of the test's own with
// at-spi2-core's launcher and registry, accessibility switched on through org.a11y.Status, and a
// reader (pyatspi) that walks the tree and follows the events as Orca does; Orca itself reads
// the entry the focus moves to. And what no reader may get: anything while accessibility is off,
// a hidden window's entries, a deleted entry's text.
#include "tests/e2e/accessibility/accessibility_bus.h"
#include "tests/e2e/accessibility/accessibility_reader.h"
#include "tests/e2e/accessibility/orca_session.h"
#include "tests/e2e/accessibility/tree_json.h"
#include "tests/e2e/support/x_session.h"
#include "tests/support/marker_scan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// Drives a real ravlet with key presses, clipboard copies and actions sent over a private
// accessibility bus, and compares what a reader gets back with what the user would see. Most tests
// start the bus and reader first, then ravlet, whose history is filled by copying texts one at a
// time. Ravlet reacts in its own time, so results are polled with wait_until or awaited as events.
// For events the order is fixed: listen, take a mark, act, then wait for something after that
// mark. Trees are snapshots: an object's path from one serves to act on it, but its new state
// needs a new read.
const std::string k_app = "ravlet";

// Bus and reader stay null until start_bus runs, which lets a test start ravlet with no bus at
// all.
class RavletAccessibility : public XSessionTest {
protected:
    void TearDown() override
    {
        // Taken down in reverse order of need: ravlet ends while its bus and display still exist,
        // the reader goes before the bus it was built on, and the base class comes last.
        ravlet.stop();
        reader.reset();
        bus.reset();
        XSessionTest::TearDown();
    }

    // Returns void because gtest's ASSERT macros need it: they leave the function with a plain
    // return. The same holds for copy and start_ravlet.
    void start_bus(bool enabled)
    {
        AccessibilityBus::Options options;
        options.enabled = enabled;
        options.display = session->display_name();
        bus = std::make_unique<AccessibilityBus>(options);
        ASSERT_TRUE(bus->ok()) << bus->error();
        reader = std::make_unique<AccessibilityReader>(*bus);
        ASSERT_TRUE(reader->ok()) << reader->error();
    }

    void copy(const std::string& text)
    {
        // xclip reads the text from its standard input and stays behind as the selection's owner.
        // Success here says nothing of ravlet having taken the copy, so callers wait for that
        // themselves.
        ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, text).exit_code, 0);
    }

    // Starts ravlet on the bus, the history holding `texts` (the last one newest), its window
    // focused.
    void start_ravlet(const std::vector<std::string>& texts, std::map<std::string, std::string> env = {})
    {
        SpawnOptions options;
        options.env = bus ? bus->environment() : std::map<std::string, std::string>{};
        // Written after the bus's own variables, so a value the test passes wins over the one from
        // the bus.
        for (auto& [k, v] : env)
            options.env[k] = v;
        // Kept in a file for two uses: the message when no window appears, and the tests that
        // expect ravlet to have written nothing.
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = session->spawn({RAVLET_BINARY}, options);
        const auto w = session->wait_for_window("Ravlet6");
        ASSERT_TRUE(w) << read_file(options.stderr_path);
        window = *w;
        // Keys sent by xdotool go to the window with the focus, so no test may press one before
        // this holds.
        ASSERT_TRUE(wait_until([&] { return session->has_focus(window); }));
        for (const std::string& text : texts) {
            copy(text);
            // Each text must reach the top before the next is copied, or the next could replace it
            // on the clipboard before ravlet reads it. {"a", "b"} thus ends as b, a. The check
            // reads through the accessibility tree, so `texts` must be empty when there is no bus
            // or accessibility is off. The size is tested first because front() on an empty vector
            // is undefined.
            ASSERT_TRUE(wait_until([&] { return list_names().size() > 0 && list_names().front() == text; }, 10s))
                << text;
        }
    }

    // The tree of ravlet's window, nothing when the reader does not find it.
    std::optional<Json> ravlet_tree()
    {
        if (!reader->wait_for_application(k_app))
            return std::nullopt;
        return reader->tree(k_app);
    }
    // The names of the list's entries, as the reader reads them now.
    std::vector<std::string> list_names()
    {
        // No reader, no tree and no list object all give an empty result, the same as a list
        // without entries. A wait for names can therefore poll from the start, but an empty answer
        // alone doesn't prove an empty history.
        const auto tree = reader ? reader->tree(k_app) : std::nullopt;
        const Json* list = tree ? in_tree(*tree, "list") : nullptr;
        return list ? child_names(*list) : std::vector<std::string>{};
    }

    std::unique_ptr<AccessibilityBus> bus;
    std::unique_ptr<AccessibilityReader> reader;
    ChildProcess ravlet;
    XWindow window = 0;
};

TEST_F(RavletAccessibility, TheWindowItsMenusAndItsEntriesAreRead)
{
    start_bus(true);
    start_ravlet({"oldest text", "middle text", "newest text"});
    const auto app = reader->wait_for_application(k_app);
    ASSERT_TRUE(app) << reader->error();
    // The name alone could belong to another process; the pid ties the object to the ravlet
    // started here.
    EXPECT_EQ((*app)["pid"], ravlet.pid());
    const auto tree = ravlet_tree();
    ASSERT_TRUE(tree) << reader->error();

    const Json* frame = in_tree(*tree, "frame", "Ravlet6");
    ASSERT_TRUE(frame) << tree->dump(1);
    EXPECT_TRUE(has_state(*frame, "active"));
    const Json* bar = in_tree(*frame, "menu bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(child_names(*bar), (std::vector<std::string>{"File", "Help"}));
    const Json* file = in_tree(*bar, "menu", "File");
    ASSERT_TRUE(file);
    std::vector<std::string> items;
    // Nameless children are left out so that the labelled items can be compared as one list. A
    // child the reader could not name comes as "?", not as empty, and still fails the comparison.
    for (const std::string& name : child_names(*file))
        if (!name.empty())
            items.push_back(name);
    EXPECT_EQ(items, (std::vector<std::string>{"Edit...", "Copy", "Paste into previous window", "Delete",
                                               "Pause history", "Clear all", "Quit"}));
    const Json* copy_item = in_tree(*file, "menu item", "Copy");
    ASSERT_TRUE(copy_item);
    ASSERT_FALSE((*copy_item)["actions"].empty());
    EXPECT_EQ((*copy_item)["actions"][0]["name"], "click");
    EXPECT_NE((*copy_item)["actions"][0]["key_binding"].get<std::string>().find("<Control>c"), std::string::npos)
        << (*copy_item)["actions"].dump();
    // rfind with position 0 can match only at the very start, so this is a prefix test: more may
    // follow "<Alt>f" in the binding.
    EXPECT_EQ((*file)["actions"][0]["key_binding"].get<std::string>().rfind("<Alt>f", 0), 0u)
        << (*file)["actions"].dump();

    // The entries by their summaries, newest first, each with its place, the newest selected
    // and focused.
    const Json* list = in_tree(*frame, "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(child_names(*list), (std::vector<std::string>{"newest text", "middle text", "oldest text"}));
    const Json& newest = (*list)["children"][0];
    const Json& middle = (*list)["children"][1];
    EXPECT_TRUE(has_state(newest, "selected"));
    EXPECT_TRUE(has_state(newest, "focused"));
    EXPECT_FALSE(has_state(middle, "selected"));
    // The position counts from 1 and attributes are strings: the child at index 1 of three has
    // posinset "2" and setsize "3".
    EXPECT_EQ(attribute(middle, "posinset"), "2");
    EXPECT_EQ(attribute(middle, "setsize"), "3");
    // Fatal, unlike the checks around it, because the next line reads element 0.
    ASSERT_EQ((*list)["selected"].size(), 1u);
    EXPECT_EQ((*list)["selected"][0]["name"], "newest text");
    // Asks for the focus by another route than the states in the tree; both must name the same
    // entry.
    const auto focus = reader->focused(k_app);
    ASSERT_TRUE(focus) << reader->error();
    EXPECT_EQ((*focus)["name"], "newest text");
}

TEST_F(RavletAccessibility, DownMovesTheFocusAndDeleteTakesTheEntryOut)
{
    start_bus(true);
    start_ravlet({"second entry", "first entry"});
    ASSERT_TRUE(ravlet_tree());
    ASSERT_TRUE(reader->listen({"object:state-changed:focused", "object:active-descendant-changed"}));
    // Taken before the key, so an event that arrives before the wait begins still counts.
    const long before = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"key", "Down"}));
    // The last text copied is on top, so the focus starts on "first entry" and Down takes it to
    // "second entry".
    const auto moved =
        reader->wait_for_event(before, event_of("object:state-changed:focused", "list item", "second entry"));
    EXPECT_TRUE(moved) << Json(reader->events_after(before)).dump(1);
    // Searches from the same mark as the wait above, so the two events may come in either order.
    // The defaults given to value() let events without such an object pass by as no match.
    const auto descendant = reader->wait_for_event(before, [](const Json& e) {
        return e["type"] == "object:active-descendant-changed" &&
               e.value("any_data_object", Json::object()).value("name", std::string()) == "second entry";
    });
    EXPECT_TRUE(descendant) << Json(reader->events_after(before)).dump(1);

    // Acts on the entry Down moved to, which is why "first entry" is the one left.
    ASSERT_TRUE(session->xdotool({"key", "Delete"}));
    EXPECT_TRUE(wait_until([&] {
        const std::vector<std::string> names = list_names();
        return names == std::vector<std::string>{"first entry"};
    })) << testing::PrintToString(list_names());
}

TEST_F(RavletAccessibility, TheFilterFieldAndThePauseItemAreRead)
{
    start_bus(true);
    start_ravlet({"middle text", "newest text"});
    // Typed with the focus on the list, yet the text lands in the filter field. "mid" fits "middle
    // text" and not "newest text", so one entry remains.
    ASSERT_TRUE(session->xdotool({"type", "mid"}));
    EXPECT_TRUE(wait_until([&] {
        const auto tree = reader->tree(k_app);
        const Json* field = tree ? in_tree(*tree, "text") : nullptr;
        // Field and list are checked in the same poll, as the list may follow the field a moment
        // later.
        return field && (*field)["text"]["text"] == "mid" && list_names() == std::vector<std::string>{"middle text"};
    })) << reader->tree(k_app).value_or(Json()).dump(1);
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    // While a filter is set, Escape brings the full list back and the window stays; with none set,
    // it minimises the window, as the hidden window test uses it.
    EXPECT_TRUE(wait_until([&] { return list_names().size() == 2; }));

    auto tree = ravlet_tree();
    ASSERT_TRUE(tree);
    const Json* pause = in_tree(*tree, "menu item", "Pause history");
    ASSERT_TRUE(pause);
    ASSERT_TRUE(reader->action((*pause)["path"], "click")) << reader->error();
    // The title shows that the pause took effect, before the menu is opened to look at its mark.
    ASSERT_TRUE(wait_until([&] {
        const auto t = reader->tree(k_app);
        return t && in_tree(*t, "frame", "Ravlet6 (paused)");
    }));
    // The menu's items are brought up to date as it opens, as the user opens it.
    ASSERT_TRUE(session->xdotool({"key", "alt+f"}));
    EXPECT_TRUE(wait_until([&] {
        const auto t = reader->tree(k_app);
        // The role differs from the one searched before the click: the item was a plain "menu
        // item" then and is a "check menu item" once it carries a mark.
        const Json* item = t ? in_tree(*t, "check menu item", "Pause history") : nullptr;
        return item && has_state(*item, "checked");
    })) << reader->tree(k_app).value_or(Json()).dump(1);
}

TEST_F(RavletAccessibility, TheEditorIsAModalDialogWithItsTextCaretAndButtons)
{
    start_bus(true);
    start_ravlet({"edit me"});
    ASSERT_TRUE(reader->listen({"object:text-changed", "object:text-caret-moved", "object:state-changed:focused"}));
    // Set before F2, so the focus event sent while the dialog opens is not missed.
    long mark = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"key", "F2"}));
    const auto dialog = reader->wait_for(k_app, "dialog", "Edit entry");
    ASSERT_TRUE(dialog) << reader->error();
    EXPECT_TRUE(reader->wait_for_event(mark, event_of("object:state-changed:focused", "text")))
        << Json(reader->events_after(mark)).dump(1);
    // tree() takes an object's path as well as an application's name; here it reads the dialog
    // alone, so the "text" found below cannot be the filter field.
    const auto tree = reader->tree((*dialog)["path"]);
    ASSERT_TRUE(tree) << reader->error();
    EXPECT_TRUE(has_state(*tree, "modal"));
    const Json* text = in_tree(*tree, "text");
    ASSERT_TRUE(text) << tree->dump(1);
    EXPECT_EQ((*text)["text"]["text"], "edit me");
    EXPECT_TRUE(has_state(*text, "editable"));
    EXPECT_TRUE(has_state(*text, "focused"));
    EXPECT_TRUE(in_tree(*tree, "push button", "OK"));
    EXPECT_TRUE(in_tree(*tree, "push button", "Cancel"));

    // The caret as keys move it, and typed text as the reader reads it.
    mark = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"key", "End"}));
    EXPECT_TRUE(reader->wait_for_event(mark, [](const Json& e) {
        // "edit me" has 7 characters, so the caret behind the last one is at offset 7.
        return e["type"] == "object:text-caret-moved" && e["detail1"] == 7;
    })) << Json(reader->events_after(mark)).dump(1);
    mark = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"type", "!"}));
    EXPECT_TRUE(reader->wait_for_event(mark, [](const Json& e) {
        // The "!" goes in at offset 7, the old end; the text is then 8 long with the caret at 8,
        // as the next check reads.
        return e["type"] == "object:text-changed:insert" && e["detail1"] == 7 && e["any_data"] == "!";
    })) << Json(reader->events_after(mark)).dump(1);
    EXPECT_TRUE(wait_until([&] {
        // `text` points into the earlier snapshot, which still holds the old content; only its
        // path is used, to read the object afresh.
        const auto t = reader->node((*text)["path"]);
        return t && (*t)["text"]["text"] == "edit me!" && (*t)["text"]["caret"] == 8;
    }));
    // Written through the bus, as a reader's user may.
    ASSERT_TRUE(reader->set_text((*text)["path"], "rewritten"));
    EXPECT_TRUE(wait_until([&] {
        const auto t = reader->node((*text)["path"]);
        return t && (*t)["text"]["text"] == "rewritten";
    }));

    // Esc closes it, and the focus is back on the entry.
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    EXPECT_TRUE(wait_until([&] {
        const auto t = reader->tree(k_app);
        return t && !in_tree(*t, "dialog");
    }));
    // Still the old text: Escape dropped both the typed "!" and the text written through the bus.
    EXPECT_EQ(list_names(), std::vector<std::string>{"edit me"});
}

TEST_F(RavletAccessibility, ClearAllAsksAsAnAlertWhoseButtonsThePressReaches)
{
    start_bus(true);
    start_ravlet({"kept text"});
    auto tree = ravlet_tree();
    ASSERT_TRUE(tree) << reader->error();
    const Json* clear = in_tree(*tree, "menu item", "Clear all");
    ASSERT_TRUE(clear);
    ASSERT_TRUE(reader->action((*clear)["path"], "click")) << reader->error();
    const auto alert = reader->wait_for(k_app, "alert");
    ASSERT_TRUE(alert) << reader->error();
    const auto question = reader->tree((*alert)["path"]);
    ASSERT_TRUE(question);
    EXPECT_TRUE(in_tree(*question, "push button", "Yes"));
    const Json* no = in_tree(*question, "push button", "No");
    ASSERT_TRUE(no) << question->dump(1);
    EXPECT_TRUE(has_state(*question, "modal"));
    // Buttons are triggered by the action "press", menu items by "click".
    ASSERT_TRUE(reader->action((*no)["path"], "press")) << reader->error();
    EXPECT_TRUE(wait_until([&] {
        const auto t = reader->tree(k_app);
        return t && !in_tree(*t, "alert");
    }));
    // Answering No must leave the history as it was.
    EXPECT_EQ(list_names(), std::vector<std::string>{"kept text"});

    // Quit through the bus: the program ends as it does from its menu, the bridge gone with it
    // cleanly (a sanitizer build checks for leaks here).
    tree = ravlet_tree();
    // The new tree replaced the one `clear` pointed into, so that pointer must not be used from
    // here on.
    ASSERT_TRUE(tree);
    const Json* quit = in_tree(*tree, "menu item", "Quit");
    ASSERT_TRUE(quit);
    ASSERT_TRUE(reader->action((*quit)["path"], "click")) << reader->error();
    const auto status = ravlet.wait_for_exit(10s);
    ASSERT_TRUE(status) << "ravlet did not end";
    EXPECT_EQ(ravlet.exit_code(), 0);
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

TEST_F(RavletAccessibility, WhileOffRavletIsNotOnTheBusAndComesAndGoesWithTheSwitch)
{
    start_bus(false);
    // Starts with an empty history, because start_ravlet could not see any text arrive while
    // accessibility is off.
    start_ravlet({});
    // Time for a watcher that would register anyway.
    std::this_thread::sleep_for(1s);
    auto apps = reader->applications();
    ASSERT_TRUE(apps) << reader->error();
    for (const Json& a : *apps)
        EXPECT_NE(a.value("name", std::string()), k_app) << apps->dump(1);

    ASSERT_TRUE(bus->set_enabled(true));
    EXPECT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    ASSERT_TRUE(bus->set_enabled(false));
    EXPECT_TRUE(wait_until([&] {
        const auto now = reader->applications();
        // A failed read is no proof that ravlet has gone, so it polls again.
        if (!now)
            return false;
        for (const Json& a : *now)
            if (a.value("name", std::string()) == k_app)
                return false;
        return true;
    })) << reader->applications().value_or(Json()).dump(1);
    // Switched on a second time to show that ravlet still watches the switch after it has left the
    // bus once.
    ASSERT_TRUE(bus->set_enabled(true));
    EXPECT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

// Without a session bus, Ravlet asks for none: GLib's own lookup would start one (dbus-launch),
// which a dbus-launch first on the PATH would see.
TEST_F(RavletAccessibility, WithoutASessionBusNoneIsStarted)
{
    const std::string bin = test_output_dir() + "/bin";
    const std::string called = test_output_dir() + "/dbus-launch-called";
    mkdir(bin.c_str(), 0755);
    {
        std::ofstream launcher(bin + "/dbus-launch");
        launcher << "#!/bin/sh\necho \"$@\" >> '" << called << "'\nexit 1\n";
    }
    // A file made by ofstream isn't executable. The block above closes it first, so the script is
    // complete on disk before it can be run.
    chmod((bin + "/dbus-launch").c_str(), 0755);
    // An empty directory of its own, since D-Bus clients may also look for a socket named "bus"
    // under XDG_RUNTIME_DIR and would find the user's real one.
    const std::string runtime = test_output_dir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    start_ravlet({}, {{"PATH", bin + ":" + std::string(std::getenv("PATH"))},
                      {"DBUS_SESSION_BUS_ADDRESS", ""},
                      {"XDG_RUNTIME_DIR", runtime}});
    copy("a copy after the start");
    // Nothing can be polled for when the expected result is that nothing happens, so the test
    // gives a late call a fixed time to show up.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(ravlet.running());
    struct stat st {};
    // stat fails when the file was never made; if it exists, the message shows the arguments of
    // the call.
    EXPECT_NE(stat(called.c_str(), &st), 0) << read_file(called);
}

TEST_F(RavletAccessibility, AHiddenWindowsEntriesHaveNoNamesAndADeletedEntryLeavesNoCopy)
{
    enum { k_deleted, k_kept, k_count };
    ravlet_test::MarkerSet markers(k_count);
    std::string deleted = markers.text_with(k_deleted, 40);
    std::string kept = markers.text_with(k_kept, 40);
    start_bus(true);
    // `deleted` is copied last and so stands on top, with `kept` below it.
    start_ravlet({kept, deleted});
    // The reader reads both names (as a screen reader walking the list would).
    EXPECT_EQ(list_names().size(), 2u);

    // Minimised (Esc), no entry has a name.
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    EXPECT_TRUE(wait_until([&] {
        const std::vector<std::string> names = list_names();
        return names.size() == 2 && names[0].empty() && names[1].empty();
    })) << testing::PrintToString(list_names());

    // A copy made meanwhile is told to no reader.
    ASSERT_TRUE(reader->listen({"object", "window"}));
    const long hidden = reader->mark(k_app);
    copy("copied while hidden");
    // Waits until the copy is in the list; searching the events earlier could pass just because
    // nothing had happened yet.
    ASSERT_TRUE(wait_until([&] { return list_names().size() == 3; }));
    for (const Json& e : reader->events_after(hidden))
        EXPECT_EQ(e.dump().find("copied while hidden"), std::string::npos) << e.dump();
    EXPECT_TRUE(wait_until([&] {
        const std::vector<std::string> names = list_names();
        return names.size() == 3 && names[0].empty();
    })) << testing::PrintToString(list_names());

    // Back, the marked one deleted.
    ASSERT_TRUE(session->xdotool({"windowactivate", "--sync", std::to_string(window)}));
    EXPECT_TRUE(wait_until([&] { return list_names().size() == 3 && !list_names()[0].empty(); }));
    // The order is now the new copy, `deleted`, `kept`. Down goes from index 0 to index 1, so
    // Delete hits the marked entry and the new copy stays in front.
    ASSERT_TRUE(session->xdotool({"key", "Down"}));
    ASSERT_TRUE(session->xdotool({"key", "Delete"}));
    ASSERT_TRUE(wait_until([&] { return list_names().size() == 2; }));
    EXPECT_EQ(list_names().front(), "copied while hidden");
    ravlet_test::wipe_text(deleted);
    ravlet_test::wipe_text(kept);
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a ravlet built with AddressSanitizer keeps freed memory to itself: the memory scan runs in "
                    "the normal build";
#endif
    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    // An empty result means the memory could not be read, and must be caught before it is indexed
    // below.
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    // The control for the next check: only if the scan finds the entry that must be there does
    // failing to find the other one mean anything.
    EXPECT_TRUE(found[k_kept]) << "the kept entry is not in memory: the scan is blind";
    EXPECT_FALSE(found[k_deleted]) << "a copy of the deleted entry is still in ravlet's memory";
}

TEST_F(RavletAccessibility, OrcaReadsTheEntryTheFocusMovesTo)
{
    start_bus(true);
    // A separate switch from the accessibility one that start_bus sets.
    ASSERT_TRUE(bus->set_screen_reader_enabled(true));
    start_ravlet({"the second entry", "the first entry"});
    ASSERT_TRUE(reader->wait_for_application(k_app));
    // A local object, so Orca ends when the test returns or skips, before TearDown takes the bus
    // away.
    OrcaSession orca(*bus, *session);
    // Asked before ok(), which is false in this case too: a real user's Orca should skip the test,
    // not fail it.
    if (orca.another_orca_runs())
        GTEST_SKIP() << "another Orca of this user runs";
    ASSERT_TRUE(orca.ok()) << orca.error();
    // What Orca said while starting is left out by counting it before the key is pressed.
    const std::size_t before = orca.spoken().size();
    ASSERT_TRUE(session->xdotool({"key", "Down"}));
    // Looks for the text within the utterance, as Orca may say more along with it.
    const auto said = orca.wait_for_speech(
        before, [](const std::string& s) { return s.find("the second entry") != std::string::npos; });
    EXPECT_TRUE(said) << testing::PrintToString(orca.spoken());
}

}  // namespace
}  // namespace e2e
