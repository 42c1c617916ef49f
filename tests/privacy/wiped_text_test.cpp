// The wiping text type: every text in the arena however short, moves that leave nothing behind,
// the whole buffer zeroed when it is wiped, and edits that behave like a string's.
#include "platform/privacy/wiped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

bool all_zero(const char* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// A std::string keeps texts of up to 15 bytes inside its object, where a move copies them and
// leaves them behind; this type has no such buffer, so a move takes the bytes' only copy along.
TEST(WipedText, MovingHandsTheOneBufferOverForShortAndLongTexts)
{
    for (const std::size_t length : {1u, 5u, 15u, 16u, 300u}) {
        SCOPED_TRACE(length);
        pm::WipedText from(std::string(length, 'y'));
        const char* buffer = from.c_str();
        pm::WipedText to(std::move(from));
        EXPECT_EQ(to.c_str(), buffer);
        EXPECT_EQ(to, std::string(length, 'y'));
        EXPECT_TRUE(from.empty());
        EXPECT_EQ(from.capacity(), 0u) << "the moved-from text holds no memory";
        pm::WipedText assigned;
        assigned = std::move(to);
        EXPECT_EQ(assigned.c_str(), buffer);
        EXPECT_EQ(to.capacity(), 0u);
    }
}

TEST(WipedText, WipeZeroesTheWholeBufferAndKeepsIt)
{
    for (const std::size_t length : {5u, 15u, 16u, 300u}) {
        SCOPED_TRACE(length);
        pm::WipedText text(std::string(length, 'x'));
        text.reserve(2 * length);
        const char* buffer = text.c_str();
        const std::size_t capacity = text.capacity();
        text.wipe();
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.c_str(), buffer);
        EXPECT_TRUE(all_zero(buffer, capacity + 1));
    }
}

TEST(WipedText, TruncateAndShrinkingEditsZeroWhatTheTextGaveUp)
{
    pm::WipedText text(std::string_view("a one-time code: 123456"));
    text.reserve(64);
    const char* buffer = text.c_str();
    text.truncate(16);
    EXPECT_EQ(text, "a one-time code:");
    EXPECT_TRUE(all_zero(buffer + 16, 7));
    text.replace(2, 9, "");
    EXPECT_EQ(text, "a code:");
    EXPECT_EQ(text.c_str(), buffer);
    EXPECT_TRUE(all_zero(buffer + 7, 9));
}

// Edits as a string makes them, including edits that take bytes from the text itself.
TEST(WipedText, EditsGiveWhatAStringWouldGive)
{
    struct Case {
        const char* name;
        void (*edit)(pm::WipedText&);
        std::string expected;
    };
    const Case cases[] = {
        {"append", [](pm::WipedText& t) { t.append(" world"); }, "hello world"},
        {"append past the capacity", [](pm::WipedText& t) { t.append(std::string(100, '!')); },
         "hello" + std::string(100, '!')},
        {"insert at the start", [](pm::WipedText& t) { t.insert(0, ">> "); }, ">> hello"},
        {"replace in the middle", [](pm::WipedText& t) { t.replace(1, 3, "ipp"); }, "hippo"},
        {"replace past the end is clamped", [](pm::WipedText& t) { t.replace(3, 100, "p!"); }, "help!"},
        {"insert a part of itself", [](pm::WipedText& t) { t.insert(0, t.view().substr(2)); }, "llohello"},
        {"assign a part of itself", [](pm::WipedText& t) { t.assign(t.view().substr(1, 3)); }, "ell"},
        {"assign empty", [](pm::WipedText& t) { t = std::string_view(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pm::WipedText text(std::string_view("hello"));
        c.edit(text);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.c_str()[text.size()], '\0') << "always NUL-terminated";
    }
}

TEST(WipedText, AnEmptyTextIsAnEmptyCString)
{
    const pm::WipedText text;
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(text.capacity(), 0u);
}

}  // namespace
