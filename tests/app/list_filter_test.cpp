// Type-to-filter in the main window: what the list shows for what is typed, the keys that edit and
// clear the filter, and the commands and captures while it is typed.
#include "tests/app/app_run.h"

#include "editor/editor_text.h"
#include "history/entry_summary.h"
#include "history/history_store.h"
#include "mainwin/list_filter.h"
#include "mainwin/main_window.h"
#include "mainwin/menu_bar.h"

namespace ravlet_test {
namespace {

// The history of every case, oldest first: Latin with an invalid byte (Latin-1 e acute), a sharp
// s, Greek with a final sigma and capitals, Cyrillic capitals, and two Latin ones that differ in
// case.
const std::vector<std::string> k_texts = {
    "apple pie recipe",
    "caf\xe9 au lait",
    "Stra\xc3\x9f"
    "e 5",
    "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82 \xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\x9c\xd0\x98\xd0\xa0",
    "Apple juice",
};
const std::string& k_apple_pie = k_texts[0];
const std::string& k_cafe = k_texts[1];
const std::string& k_strasse = k_texts[2];
const std::string& k_greek = k_texts[3];
const std::string& k_russian = k_texts[4];
const std::string& k_apple_juice = k_texts[5];

// The summary line a text is shown as.
std::string summary_of(const std::string& text)
{
    char line[SUMMARY_BUFFER_SIZE];
    make_summary(text.c_str(), line, sizeof line);
    return line;
}

std::vector<std::string> summaries(const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    for (const std::string& t : texts)
        lines.push_back(summary_of(t));
    return lines;
}

class ListFilterTest : public AppRun {
protected:
    void with_texts()
    {
        then([this] {
            for (const std::string& text : k_texts)
                peer_copies(text);
        });
    }
    std::string filter() const
    {
        char text[FILTER_TEXT_LIMIT + 1] = {};
        WinQueryWindowText(g_filter_field, sizeof text, text);
        return text;
    }
    bool field_shown() const { return WinIsWindowVisible(g_filter_field) != FALSE; }
    // The selected row's entry, "" for none.
    std::string selected_entry() const
    {
        const char* entry = list_selected_entry();
        return entry ? entry : "";
    }
};

struct FilterCase {
    const char* name;
    const char* typed;  // UTF-8, one key per character
    int backspaces;     // pressed after the typing
    std::vector<std::string> shown;
};

TEST_F(ListFilterTest, TheListShowsTheEntriesThatContainWhatIsTypedCaseFolded)
{
    // clang-format off
    const FilterCase cases[] = {
        {"upper case finds both cases", "APPLE", 0, {k_apple_juice, k_apple_pie}},
        {"a word inside the text, not only at its start", "recipe", 0, {k_apple_pie}},
        {"Greek capitals find a final sigma", "\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3", 0, {k_greek}},
        {"Greek small letters find capitals", "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1", 0, {k_greek}},
        {"Cyrillic small letters find capitals", "\xd0\xbc\xd0\xb8\xd1\x80", 0, {k_russian}},
        {"SS finds a sharp s", "STRASSE", 0, {k_strasse}},
        {"an invalid byte matches only itself", "caf\xc3\xa9", 0, {}},
        {"the text around an invalid byte matches", "CAF", 0, {k_cafe}},
        {"no match", "zebra", 0, {}},
        {"Backspace edits the filter", "juicx", 1, {k_apple_juice}},
    };
    // clang-format on
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        with_texts();
        then([&] {
            driver().type_text(c.typed);
            for (int i = 0; i < c.backspaces; ++i)
                driver().press_key(VK_BACKSPACE);
        });
        then([&] {
            EXPECT_TRUE(field_shown());
            EXPECT_EQ(list_items(), summaries(c.shown));
            // The newest match is selected; with none, nothing is, and the commands are greyed.
            EXPECT_EQ(selected_entry(), c.shown.empty() ? "" : c.shown.front());
            if (c.shown.empty()) {
                driver().press_key(VK_DELETE);
                driver().press_char(U'c', KC_CTRL);
            }
        });
        then([&] {
            EXPECT_EQ(g_history.count, static_cast<int>(k_texts.size())) << "Del with no match deleted";
            EXPECT_EQ(driver().peer_clipboard(), k_apple_juice) << "Ctrl+C with no match copied";
            quit();
        });
        EXPECT_EQ(run(), 0);
    }
}

// The field shows what was typed below the list; Backspace to empty takes it away and brings the
// whole list back; Esc clears a filter without minimising, and only a second Esc minimises.
TEST_F(ListFilterTest, BackspaceToEmptyAndEscClearTheFilterAndOnlyEscWithoutOneMinimises)
{
    with_texts();
    then([&] {
        EXPECT_FALSE(field_shown());
        driver().type_text("ap");
    });
    then([&] {
        EXPECT_TRUE(field_shown());
        EXPECT_EQ(filter(), "ap");
        RECTL field{};
        WinQueryWindowRect(g_filter_field, &field);
        SWP list_pos{};
        WinQueryWindowPos(g_list_box, &list_pos);
        EXPECT_EQ(list_pos.y, field.yTop) << "the list stands on the field";
        save_png(main_frame(), "main_window_filtered");
        driver().press_key(VK_BACKSPACE);
        driver().press_key(VK_BACKSPACE);
    });
    then([&] {
        EXPECT_FALSE(field_shown());
        EXPECT_EQ(list_items().size(), k_texts.size());
        driver().type_text("\xd0\xbc\xd0\xb8\xd1\x80");
    });
    then([&] {
        EXPECT_EQ(list_items(), summaries({k_russian}));
        driver().press_key(VK_ESC);
    });
    then([&] {
        EXPECT_FALSE(field_shown());
        EXPECT_EQ(list_items().size(), k_texts.size());
        EXPECT_EQ(selected_entry(), k_russian) << "the match stays selected";
        EXPECT_FALSE(driver().surface(surface_titled("Ravlet6"))->minimized);
        driver().press_key(VK_ESC);
    });
    then([&] {
        EXPECT_TRUE(driver().surface(surface_titled("Ravlet6"))->minimized);
        quit();
    });
    EXPECT_EQ(run(), 0);
}

// Copy, Edit and Delete act on the selected match's entry, never on the entry at the same row of
// the whole list.
TEST_F(ListFilterTest, CommandsActOnTheSelectedMatchsEntry)
{
    with_texts();
    then([&] {
        driver().type_text("apple");
        driver().press_key(VK_DOWN);
    });
    then([&] {
        EXPECT_EQ(selected_entry(), k_apple_pie);
        driver().press_char(U'c', KC_CTRL);
    });
    then([&] {
        EXPECT_EQ(driver().peer_clipboard(), k_apple_pie);
        EXPECT_EQ(list_items(), summaries({k_apple_pie, k_apple_juice}));
        EXPECT_EQ(selected_entry(), k_apple_pie);
        driver().press_key(VK_DOWN);
        driver().press_key(VK_F2);
    });
    then([&] {
        const HWND editor = window_titled("Edit entry");
        ASSERT_NE(editor, NULLHANDLE);
        char text[EDITOR_TEXT_LIMIT + 1] = {};
        WinQueryWindowText(WinWindowFromID(WinWindowFromID(editor, FID_CLIENT), ID_EDITOR_TEXT), sizeof text, text);
        EXPECT_EQ(std::string(text), k_apple_juice);
        driver().press_key(VK_ESC);
    });
    then([&] { driver().press_key(VK_DELETE); });
    then([&] {
        // Apple juice is gone; the Russian entry at that row of the whole list stays.
        EXPECT_EQ(list_items(), summaries({k_apple_pie}));
        EXPECT_EQ(selected_entry(), k_apple_pie);
        EXPECT_EQ(g_history.count, static_cast<int>(k_texts.size()) - 1);
        EXPECT_EQ(std::string(g_history.entries[1]), k_russian);
        EXPECT_TRUE(field_shown()) << "Delete keeps the filter";
        quit();
    });
    EXPECT_EQ(run(), 0);
}

// A capture the filter shows is selected, as without a filter; one it hides leaves the selected
// entry selected. Clear all keeps the filter.
TEST_F(ListFilterTest, CapturesWhileFilteringAndClearAllKeepTheFilter)
{
    with_texts();
    then([&] {
        driver().type_text("apple");
        driver().press_key(VK_DOWN);
    });
    then([&] { peer_copies("banana"); });
    then([&] {
        EXPECT_EQ(list_items(), summaries({k_apple_juice, k_apple_pie}));
        EXPECT_EQ(selected_entry(), k_apple_pie);
        peer_copies("APPLE tart");
    });
    then([&] {
        EXPECT_EQ(list_items(), summaries({"APPLE tart", k_apple_juice, k_apple_pie}));
        EXPECT_EQ(selected_entry(), "APPLE tart");
        choose_file_item('l');
    });
    then([&] { driver().press_char(U'y'); });
    then([&] {
        EXPECT_EQ(g_history.count, 0);
        EXPECT_TRUE(field_shown());
        EXPECT_EQ(filter(), "apple");
        peer_copies("an apple a day");
        peer_copies("kiwi");
    });
    then([&] {
        EXPECT_EQ(list_items(), summaries({"an apple a day"}));
        EXPECT_EQ(selected_entry(), "an apple a day");
        quit();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
