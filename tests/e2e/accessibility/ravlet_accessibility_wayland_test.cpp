// The real ravlet on a headless sway through its Wayland driver, as a screen reader sees it on a
// test's own accessibility bus: its window and entries, the focus moving with the keys, and the
// places of its objects given within its window (a Wayland client does not know where the
// compositor puts it).
#include "tests/e2e/accessibility/accessibility_bus.h"
#include "tests/e2e/accessibility/accessibility_reader.h"
#include "tests/e2e/accessibility/tree_json.h"
#include "tests/e2e/wayland/wayland_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string k_app = "ravlet";

class RavletAccessibilityWayland : public WaylandSessionTest {
protected:
    void TearDown() override
    {
        ravlet.stop();
        reader.reset();
        bus.reset();
        WaylandSessionTest::TearDown();
    }

    std::vector<std::string> list_names()
    {
        const auto tree = reader->tree(k_app);
        const Json* list = tree ? in_tree(*tree, "list") : nullptr;
        return list ? child_names(*list) : std::vector<std::string>{};
    }

    std::unique_ptr<AccessibilityBus> bus;
    std::unique_ptr<AccessibilityReader> reader;
    ChildProcess ravlet;
};

TEST_F(RavletAccessibilityWayland, TheEntriesAreReadAndTheFocusFollowsTheKeys)
{
    bus = std::make_unique<AccessibilityBus>();
    ASSERT_TRUE(bus->ok()) << bus->error();
    reader = std::make_unique<AccessibilityReader>(*bus);
    ASSERT_TRUE(reader->ok()) << reader->error();
    SpawnOptions options;
    options.env = bus->environment();
    options.stderr_path = test_output_dir() + "/ravlet.stderr";
    ravlet = session->spawn({RAVLET_BINARY}, options);
    ASSERT_TRUE(wait_until([&] {
        const auto w = session->window("ravlet", "Ravlet6");
        return w && w->focused;
    })) << read_file(options.stderr_path);
    ASSERT_TRUE(reader->wait_for_application(k_app)) << reader->error();
    for (const char* text : {"older on wayland", "newer on wayland"}) {
        ASSERT_EQ(session->run({"wl-copy"}, text).exit_code, 0);
        ASSERT_TRUE(wait_until([&] {
            const std::vector<std::string> names = list_names();
            return !names.empty() && names.front() == text;
        })) << testing::PrintToString(list_names());
    }

    const auto tree = reader->tree(k_app);
    ASSERT_TRUE(tree) << reader->error();
    const Json* frame = in_tree(*tree, "frame", "Ravlet6");
    ASSERT_TRUE(frame) << tree->dump(1);
    const Json* list = in_tree(*frame, "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(child_names(*list), (std::vector<std::string>{"newer on wayland", "older on wayland"}));
    EXPECT_TRUE(has_state((*list)["children"][0], "focused"));
    // Within the window, and the same asked either way: the window's place is the compositor's.
    const Json& extents = (*list)["extents"];
    EXPECT_EQ(extents["screen"], extents["window"]) << extents.dump();
    EXPECT_GT(extents["window"][2].get<int>(), 0) << extents.dump();

    ASSERT_TRUE(reader->listen({"object:state-changed:focused"}));
    const long mark = reader->mark(k_app);
    ASSERT_TRUE(session->wtype({"-k", "Down"}));
    EXPECT_TRUE(reader->wait_for_event(mark, event_of("object:state-changed:focused", "list item", "older on wayland")))
        << Json(reader->events_after(mark)).dump(1);
    EXPECT_EQ(without_build_notice(read_file(options.stderr_path)), "");
}

}  // namespace
}  // namespace e2e
