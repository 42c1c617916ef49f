// Copies of clipboard text held by the controls are zeroed before their memory can go back.
#include "platform/controls/wiped_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool all_zero(const char* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Short texts live inside the string object, long ones on the heap: both buffers are zeroed.
TEST(WipedString, WipeZeroesTheWholeBufferOfShortAndLongTexts)
{
    for (const std::size_t length : {5u, 15u, 16u, 300u}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        const char* buffer = text.data();
        const std::size_t capacity = text.capacity();
        pm::wipe_string(text);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.data(), buffer) << "the buffer is kept, only zeroed";
        EXPECT_TRUE(all_zero(buffer, capacity));
    }
}

TEST(WipedString, MovingAwayLeavesNoCopyBehind)
{
    for (const std::size_t length : {5u, 300u}) {
        SCOPED_TRACE(length);
        pm::WipedString from(std::string(length, 'y'));
        const char* left_behind = from.str().data();
        pm::WipedString to(std::move(from));
        EXPECT_EQ(to.str(), std::string(length, 'y'));
        EXPECT_TRUE(from.str().empty());
        // A short text was copied out of the object; a long one took its buffer along.
        if (left_behind == from.str().data()) {
            EXPECT_TRUE(all_zero(left_behind, from.capacity()));
        }
    }
}

TEST(WipedString, AssignmentWipesTheTextItReplaces)
{
    pm::WipedString item(std::string("a summary line of a copied text, long enough for the heap"));
    const char* old_buffer = item.str().data();
    const std::size_t old_size = item.size();
    item = std::string_view("x");
    EXPECT_EQ(item.str(), "x");
    if (item.str().data() == old_buffer) {
        EXPECT_TRUE(all_zero(old_buffer + 1, old_size - 1));
    }
}

}  // namespace
