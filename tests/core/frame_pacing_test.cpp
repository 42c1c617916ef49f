// Frame pacing: the display's pace, the storm pace while the clipboard floods, and the user's
// input bringing the display's pace back.
#include "platform/core/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace ravlet_test {
namespace {

using pm::FramePacing;

// Checks how FramePacing chooses the time between frames. Clipboard changes and user input are
// noted first, in the order they came, and then interval_ms or next_frame_at is asked with the
// current time and the display's interval. Time is passed in as plain milliseconds, so no clock or
// window is needed and edges can be hit exactly.
TEST(FramePacing, StormPaceOnlyWhileEnoughChangesCameRecentlyAndTheUserIsIdle)
{
    constexpr int display = 16;
    constexpr int storm = FramePacing::k_storm_interval_ms;
    struct Case {
        const char* what;
        std::vector<std::uint64_t> changes;  // when clipboard changes came (ms)
        std::vector<std::uint64_t> inputs;   // when the user did something (ms)
        std::uint64_t now;
        int expected;
    };
    // The edge is pinned from both sides: with the eighth-last change at 1000, 1250 is still a
    // storm and 1251 is not.
    const Case cases[] = {
        {"no change at all", {}, {}, 1000, display},
        {"seven quick changes are no storm", {1000, 1001, 1002, 1003, 1004, 1005, 1006}, {}, 1010, display},
        {"eight quick changes are one", {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}, {}, 1010, storm},
        {"eight changes spread over 250 ms still are",
         {1000, 1035, 1070, 1105, 1140, 1175, 1210, 1245},
         {},
         1250,
         storm},
        {"the storm is over 250 ms after the eighth-last change",
         {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007},
         {},
         1251,
         display},
        {"changes a second apart are no storm however many",
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
         {},
         9010,
         display},
        {"a key within the last second brings the display's pace back",
         {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007},
         {500},
         1010,
         display},
        {"a key longer ago does not", {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007}, {500}, 2010, storm},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, as noted events would otherwise carry over into the next
        // one.
        FramePacing pacing;
        std::size_t change = 0, input = 0;
        // Both kinds of event in the order they came.
        while (change < c.changes.size() || input < c.inputs.size()) {
            // On equal times the input goes first. The size check before the comparison keeps an
            // exhausted list from being indexed.
            if (input < c.inputs.size() && (change == c.changes.size() || c.inputs[input] <= c.changes[change]))
                pacing.note_input(c.inputs[input++]);
            else
                pacing.note_clipboard_change(c.changes[change++]);
        }
        EXPECT_EQ(pacing.interval_ms(c.now, display), c.expected) << c.what;
    }
}

TEST(FramePacing, TheNextFrameWaitsForTheIntervalThatHoldsNowAndForChangesToSettle)
{
    constexpr int display = 16;
    const std::uint64_t settle = FramePacing::k_settle_ms;
    FramePacing quiet;
    EXPECT_EQ(quiet.next_frame_at(5, std::nullopt, display), 0u) << "the first frame at once";
    // Counted from the last frame's start, 900 + 16, even though that time has already passed.
    EXPECT_EQ(quiet.next_frame_at(1000, 900, display), 916u);

    FramePacing one_change;
    one_change.note_clipboard_change(1000);
    EXPECT_EQ(one_change.next_frame_at(1001, 500, display), 1000 + settle) << "a change settles first";
    one_change.note_input(1002);
    // The input at 1002 lifts the wait for the change at 1000, leaving 500 + 16.
    EXPECT_EQ(one_change.next_frame_at(1003, 500, display), 516u) << "what the user does does not wait";

    // The last frame started before the storm was known: the next one waits the storm pace.
    FramePacing storm;
    for (std::uint64_t t = 0; t < 8; ++t)
        storm.note_clipboard_change(1001 + t);
    // Counted from the frame at 1000, not from the changes at 1001 to 1008.
    EXPECT_EQ(storm.next_frame_at(1010, 1000, display), 1000u + FramePacing::k_storm_interval_ms);
}

TEST(FramePacing, ADisplaySlowerThanTheStormPaceKeepsItsOwn)
{
    FramePacing pacing;
    for (std::uint64_t t = 0; t < 8; ++t)
        pacing.note_clipboard_change(100 + t);
    // Eight changes within 10 ms are a storm, yet the longer display interval wins.
    EXPECT_EQ(pacing.interval_ms(110, 500), 500);
}

}  // namespace
}  // namespace ravlet_test
