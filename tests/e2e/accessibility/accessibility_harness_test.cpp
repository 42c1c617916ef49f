// The accessibility harness proven on a program that is accessible already: a GTK 3 window
// (gtk_list_window.py) on Xvfb with openbox, a bus of the test's own with the real launcher and
// registry, and the reader seeing, as a screen reader does, the window's objects, the focus
// moving down its list, text typed into it, and its button pressed.
#include "tests/e2e/accessibility/accessibility_bus.h"
#include "tests/e2e/accessibility/accessibility_reader.h"
#include "tests/e2e/accessibility/orca_session.h"
#include "tests/e2e/accessibility/tree_json.h"
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string k_app = "gtk_list_window.py";

class AccessibilityHarness : public XSessionTest {
protected:
    void TearDown() override
    {
        program.stop();
        reader.reset();
        bus.reset();
        XSessionTest::TearDown();
    }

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

    // Starts the GTK window on the bus and waits until it has the keyboard focus.
    void start_program()
    {
        SpawnOptions options;
        options.env = bus->environment();
        options.stdout_path = test_output_dir() + "/program.out";
        options.stderr_path = test_output_dir() + "/program.err";
        program = session->spawn({GTK_PYTHON, GTK_LIST_WINDOW}, options);
        const auto w = session->wait_for_window("Harness");
        ASSERT_TRUE(w) << read_file(options.stderr_path);
        window = *w;
        ASSERT_TRUE(wait_until([&] { return session->has_focus(window); }));
    }

    // Each line the program printed.
    bool program_printed(const std::string& line)
    {
        return wait_until([&] {
            return ("\n" + read_file(test_output_dir() + "/program.out")).find("\n" + line + "\n") != std::string::npos;
        });
    }

    std::unique_ptr<AccessibilityBus> bus;
    std::unique_ptr<AccessibilityReader> reader;
    ChildProcess program;
    XWindow window = 0;
};

// The reader finds the program, its window and each of its controls with their roles, names,
// states, actions and places on the screen.
TEST_F(AccessibilityHarness, ReadsTheProgramsWindowAndItsControls)
{
    start_bus(true);
    start_program();
    const auto app = reader->wait_for_application(k_app);
    ASSERT_TRUE(app) << reader->error();
    EXPECT_EQ((*app)["toolkit"], "gtk");
    EXPECT_EQ((*app)["pid"], program.pid());

    const auto tree = reader->tree(k_app);
    ASSERT_TRUE(tree) << reader->error();
    EXPECT_EQ((*tree)["role"], "application");
    const Json* frame = in_tree(*tree, "frame", "Harness");
    ASSERT_TRUE(frame) << tree->dump(1);
    EXPECT_TRUE(has_state(*frame, "active"));
    for (const char* menu : {"File", "Help"})
        EXPECT_TRUE(in_tree(*tree, "menu", menu)) << menu;
    const Json* quit = in_tree(*tree, "menu item", "Quit");
    ASSERT_TRUE(quit);
    EXPECT_EQ((*quit)["actions"][0]["name"], "click");

    // The list: its rows in order, the first selected and focused, and the list telling so too.
    const Json* alpha = in_tree(*tree, "table cell", "Alpha");
    const Json* bravo = in_tree(*tree, "table cell", "Bravo");
    const Json* charlie = in_tree(*tree, "table cell", "Charlie");
    ASSERT_TRUE(alpha && bravo && charlie);
    EXPECT_TRUE(has_state(*alpha, "selected"));
    EXPECT_TRUE(has_state(*alpha, "focused"));
    EXPECT_FALSE(has_state(*bravo, "selected"));
    EXPECT_EQ((*alpha)["text"]["text"], "Alpha");
    const auto list = reader->find(k_app, "table");
    ASSERT_TRUE(list) << reader->error();
    ASSERT_EQ((*list)["selected"].size(), 1u);
    EXPECT_EQ((*list)["selected"][0]["name"], "Alpha");
    const auto focus = reader->focused(k_app);
    ASSERT_TRUE(focus) << reader->error();
    EXPECT_EQ((*focus)["name"], "Alpha");
    EXPECT_EQ((*focus)["path"], (*alpha)["path"]);

    // Places: the rows one under the other inside the window, which lies where X has it.
    const auto& a = (*alpha)["extents"]["screen"];
    const auto& b = (*bravo)["extents"]["screen"];
    EXPECT_EQ(a[0], b[0]);
    EXPECT_GE(b[1].get<int>(), a[1].get<int>() + a[3].get<int>());
    const auto x_rect = session->geometry(window);
    ASSERT_TRUE(x_rect);
    const auto& f = (*frame)["extents"]["screen"];
    EXPECT_LE(f[0].get<int>(), x_rect->x);
    EXPECT_LE(f[1].get<int>(), x_rect->y);
    EXPECT_GE(f[0].get<int>() + f[2].get<int>(), x_rect->x + x_rect->width);
    EXPECT_GE(f[1].get<int>() + f[3].get<int>(), x_rect->y + x_rect->height);
    EXPECT_GE(a[1].get<int>(), x_rect->y);
    EXPECT_LE(b[1].get<int>() + b[3].get<int>(), x_rect->y + x_rect->height);

    const Json* text = in_tree(*tree, "text", "");
    ASSERT_TRUE(text);
    EXPECT_TRUE((*text)["editable"].get<bool>());
    EXPECT_EQ((*text)["text"]["text"], "");
    const Json* button = in_tree(*tree, "push button", "Press");
    ASSERT_TRUE(button);
    EXPECT_EQ((*button)["actions"][0]["name"], "click");
}

// What a screen reader follows: the program coming onto the desktop, its window becoming the
// active one, and the focus and the selection moving down its list.
TEST_F(AccessibilityHarness, HearsTheProgramArriveAndTheFocusMoveDownItsList)
{
    start_bus(true);
    ASSERT_TRUE(reader->listen({"object:children-changed", "window", "object:state-changed",
                                "object:active-descendant-changed", "object:selection-changed"}))
        << reader->error();
    const long start = reader->mark();
    start_program();
    EXPECT_TRUE(reader->wait_for_event(start, [](const Json& e) {
        return e["type"] == "object:children-changed:add" && e["source"]["role"] == "desktop frame" &&
               e["any_data"] == k_app;
    })) << "the program's arrival on the desktop";
    EXPECT_TRUE(reader->wait_for_event(start, event_of("window:activate", "frame", "Harness")));
    ASSERT_TRUE(reader->wait_for_application(k_app)) << reader->error();

    const long before = reader->mark(k_app);
    ASSERT_GE(before, 0) << reader->error();
    ASSERT_TRUE(session->xdotool({"key", "Down"}));
    const auto focused = reader->wait_for_event(before, [](const Json& e) {
        return (e["type"] == "object:state-changed:focused" && e["detail1"] == 1) ||
               e["type"] == "object:active-descendant-changed";
    });
    ASSERT_TRUE(focused) << "no focus event; events: " << Json(reader->events_after(before)).dump(1);
    const Json named =
        (*focused)["type"] == "object:active-descendant-changed" ? (*focused)["any_data_object"] : (*focused)["source"];
    EXPECT_EQ(named["name"], "Bravo");
    // GTK tells of each row's selected state only for rows a reader has asked for before; the
    // list's own word comes in any case.
    EXPECT_TRUE(reader->wait_for_event(before, event_of("object:selection-changed", "table")));

    // What the events said is what the objects say now: the path of an event's object leads to it.
    const auto bravo = reader->node(named["path"].get<std::string>());
    ASSERT_TRUE(bravo) << reader->error();
    EXPECT_EQ((*bravo)["name"], "Bravo");
    EXPECT_TRUE(has_state(*bravo, "selected"));
    EXPECT_TRUE(has_state(*bravo, "focused"));
    const auto alpha = reader->find(k_app, "table cell", "Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_FALSE(has_state(*alpha, "selected"));
}

// Typing into the text view, clicked where the reader says it is, comes to the reader as the
// text inserted; what the reader writes and the button it presses reach the program.
TEST_F(AccessibilityHarness, FollowsTypedTextAndWritesAndPressesThroughTheProgramsObjects)
{
    start_bus(true);
    start_program();
    ASSERT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    ASSERT_TRUE(reader->listen({"object:text-changed", "object:text-caret-moved", "object:state-changed:focused"}))
        << reader->error();
    const auto text = reader->find(k_app, "text");
    ASSERT_TRUE(text) << reader->error();
    const std::string path = (*text)["path"];
    const auto& r = (*text)["extents"]["screen"];

    long before = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"mousemove", std::to_string(r[0].get<int>() + r[2].get<int>() / 2),
                                  std::to_string(r[1].get<int>() + r[3].get<int>() / 2), "click", "1"}));
    EXPECT_TRUE(reader->wait_for_event(before, [&](const Json& e) {
        return e["type"] == "object:state-changed:focused" && e["detail1"] == 1 && e["source"]["path"] == path;
    })) << "the click on the text view's place gives it the focus";
    before = reader->mark(k_app);
    ASSERT_TRUE(session->xdotool({"type", "--delay", "20", "hello"}));
    std::string inserted;
    EXPECT_TRUE(wait_until([&] {
        inserted.clear();
        for (const Json& e : reader->events_after(before)) {
            if (e["type"] == "object:text-changed:insert" && e["source"]["path"] == path)
                inserted += e["any_data"].get<std::string>();
        }
        return inserted == "hello";
    })) << inserted;
    auto now = reader->node(path);
    ASSERT_TRUE(now) << reader->error();
    EXPECT_EQ((*now)["text"]["text"], "hello");
    EXPECT_EQ((*now)["text"]["caret"], 5);

    // Offsets count characters, not bytes: "¡" is two bytes of UTF-8, one character.
    before = reader->mark(k_app);
    ASSERT_TRUE(reader->insert_text(path, 0, "¡")) << reader->error();
    ASSERT_TRUE(reader->insert_text(path, 6, "!")) << reader->error();
    EXPECT_TRUE(program_printed("text: ¡hello!"));
    const auto insert = reader->wait_for_event(before, event_of("object:text-changed:insert", "text"));
    ASSERT_TRUE(insert);
    EXPECT_EQ((*insert)["detail1"], 0);
    EXPECT_EQ((*insert)["detail2"], 1);
    EXPECT_EQ((*insert)["any_data"], "¡");
    before = reader->mark(k_app);
    ASSERT_TRUE(reader->set_text(path, "Änderung")) << reader->error();
    EXPECT_TRUE(program_printed("text: Änderung"));
    EXPECT_TRUE(reader->wait_for_event(before, event_of("object:text-changed:delete", "text")));
    now = reader->node(path);
    ASSERT_TRUE(now);
    EXPECT_EQ((*now)["text"]["text"], "Änderung");
    EXPECT_EQ((*now)["text"]["characters"], 8);

    const auto button = reader->find(k_app, "push button", "Press");
    ASSERT_TRUE(button) << reader->error();
    ASSERT_TRUE(reader->action((*button)["path"], "click")) << reader->error();
    EXPECT_TRUE(program_printed("clicked"));
    EXPECT_FALSE(reader->action((*button)["path"], "no such action"));
}

// A desktop whose accessibility is off at the start, turned on through the launcher as a
// desktop's settings do. Whether a toolkit joins the bus while it is off is the toolkit's own
// choice, which the test records and leaves alone; once on, a reader finds the program.
TEST_F(AccessibilityHarness, AccessibilityOffAtTheStartIsTurnedOnThroughTheLauncher)
{
    start_bus(false);
    EXPECT_EQ(bus->enabled(), false);
    EXPECT_EQ(bus->screen_reader_enabled(), false);
    start_program();
    const auto app = reader->wait_for_application(k_app, 3s);
    const bool listed_while_off = app.has_value();
    RecordProperty("listed_while_accessibility_off", listed_while_off ? "yes" : "no");
    std::cout << "GTK 3 with IsEnabled false: " << (listed_while_off ? "on the bus" : "not on the bus") << "\n";

    // A screen reader turns accessibility on with it (the launcher's rule); each is set apart.
    ASSERT_TRUE(bus->set_screen_reader_enabled(true));
    EXPECT_EQ(bus->screen_reader_enabled(), true);
    EXPECT_EQ(bus->enabled(), true);
    EXPECT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    ASSERT_TRUE(bus->set_enabled(false));
    EXPECT_EQ(bus->enabled(), false);
    ASSERT_TRUE(bus->set_enabled(true));
    EXPECT_EQ(bus->enabled(), true);
}

// A program that hangs costs the reader a bounded wait and an error answer, never the reader:
// once the program runs again, the reader reads it as before.
TEST_F(AccessibilityHarness, AFrozenProgramGivesErrorAnswersUntilItRunsAgain)
{
    start_bus(true);
    start_program();
    ASSERT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
    const ReaderAnswer frozen = reader->ask({"tree", k_app});
    EXPECT_FALSE(frozen.ok);
    EXPECT_NE(frozen.error.find("hung"), std::string::npos) << frozen.error;
    const ReaderAnswer apps = reader->ask({"apps"});
    EXPECT_TRUE(apps.ok) << "the desktop's list still comes: " << apps.error;
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    const auto tree = reader->tree(k_app);
    ASSERT_TRUE(tree) << reader->error();
    EXPECT_TRUE(in_tree(*tree, "push button", "Press"));
}

// The desktop's screen reader on the same bus speaks the window and then each row the focus moves
// down to: what the harness gives a program is enough for a real assistive technology.
TEST_F(AccessibilityHarness, OrcaSpeaksTheRowTheFocusMovesDownTo)
{
    start_bus(true);
    start_program();
    ASSERT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    OrcaSession orca(*bus, *session);
    if (orca.another_orca_runs())
        GTEST_SKIP() << "Orca runs once per user, and another one runs: " << orca.error();
    ASSERT_TRUE(orca.ok()) << orca.error();
    const auto says = [](const std::string& text) {
        return [text](const std::string& utterance) { return utterance.find(text) != std::string::npos; };
    };
    EXPECT_TRUE(orca.wait_for_speech(0, says("Harness"))) << Json(orca.spoken()).dump();
    for (const char* row : {"Bravo", "Charlie"}) {
        const std::size_t before = orca.spoken().size();
        ASSERT_TRUE(session->xdotool({"key", "Down"}));
        EXPECT_TRUE(orca.wait_for_speech(before, says(row))) << row << ": " << Json(orca.spoken()).dump();
    }
}

}  // namespace
}  // namespace e2e
