// The list box: its LM_* messages and results, the keyboard and the mouse as a user drives
// them, the notifications its owner gets, and how it draws.
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/control_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ravlet_test;

namespace {

// The list puts this id in the low half of mp1 of each WM_CONTROL, which is how notifications()
// tells its messages apart.
constexpr USHORT k_list_id = 20;
// Counts whole rows only. Paging with the keys moves one row less than this, paging with the
// scroll bar moves the full number.
constexpr int k_visible_rows = 5;

// A row is one line of text with 3 pixels above and below; the box has a 1-pixel border.
int row_height() { return pm::line_height() + 6; }

// Each test gets a new fixture object, so a new session, frame and list. Input goes in through the
// session's driver or as LM_* messages. Results come back by querying the list or by reading
// recorded(), where the client window, which is both parent and owner of the list, logs what it
// receives.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and keeps the test body from running, so tests may use
        // the handles without checking them.
        ASSERT_TRUE(session.ok());
        // The log is a function-local static that outlives the fixture, so entries of an earlier
        // test would still be in it. The second clear, at the end of SetUp, drops what creating,
        // sizing and focusing the windows logged.
        recorded().clear();
        frame = create_recording_frame(session.hab(), "List", &client);
        ASSERT_NE(frame, NULLHANDLE);
        list = WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 0, 0, client, HWND_TOP,
                               k_list_id, nullptr, nullptr);
        ASSERT_NE(list, NULLHANDLE);
        // Room for five whole rows and half of a sixth, as a real window rarely fits rows exactly.
        list_cy = 2 + k_visible_rows * row_height() + row_height() / 2;
        WinSetWindowPos(frame, HWND_TOP, 100, 100, list_cx, list_cy + 20,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        WinSetWindowPos(list, NULLHANDLE, 0, 20, list_cx, list_cy, SWP_MOVE | SWP_SIZE);
        WinSetFocus(HWND_DESKTOP, list);
        session.pump();
        recorded().clear();
    }

    int insert(const char* text, SHORT where = LIT_END)
    {
        // LIT_END and its like are negative SHORTs: they go through USHORT to be packed into the
        // parameter, and the result goes back through SHORT so that 0xFFFF reads as -1 and not
        // 65535.
        return static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(where)), MPFROMP(text))));
    }
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            insert(("Item " + std::to_string(i)).c_str());
    }
    // As the application reads it: the low half of the result, sign-extended.
    int selection() const
    {
        return static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
    }
    bool select(int index, BOOL on = TRUE)
    {
        // Passing LIT_NONE with FALSE clears the selection whatever is selected. An index the list
        // refuses gives false.
        return LONGFROMMR(WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(index)), MPFROMLONG(on))) !=
               0;
    }
    int top_index() const
    {
        return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)));
    }
    int count() const { return static_cast<int>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID))); }
    std::string text(int index) const
    {
        char buffer[256] = {};
        // The string is built from the returned length, not by looking for the terminator, so a
        // wrong count shows up as wrong text. The buffer size includes the terminator, so at most
        // 255 bytes come back.
        const auto n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT,
                                             MPFROM2SHORT(static_cast<USHORT>(index), sizeof buffer), MPFROMP(buffer)));
        return std::string(buffer, n);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < count(); ++i)
            out.push_back(text(i));
        return out;
    }
    // How many WM_CONTROL notifications `code` the owner got from the list.
    int notifications(USHORT code) const
    {
        // Matches the whole of mp1, id in the low half and code in the high half: code 1 from id
        // 20 would be 65556. The count runs from the last recorded().clear(), so tests either
        // clear first or expect a running total.
        int n = 0;
        for (const auto& m : recorded_for(client, WM_CONTROL))
            if (m.mp1 == (k_list_id | (static_cast<ULONG>(code) << 16)) && m.mp2 == list)
                ++n;
        return n;
    }
    // The virtual keys of the key-down WM_CHARs that reached the owner.
    std::vector<USHORT> keys_at_owner() const
    {
        // Releasing a key also sends a WM_CHAR, so key-ups are left out to get one entry per
        // press. The high half of mp2 is the virtual key, the low half the character.
        std::vector<USHORT> out;
        for (const auto& m : recorded_for(client, WM_CHAR))
            if ((m.mp1 & KC_VIRTUALKEY) && !(m.mp1 & KC_KEYUP))
                out.push_back(static_cast<USHORT>(m.mp2 >> 16));
        return out;
    }
    void key(USHORT vk, USHORT shift_flags = 0)
    {
        // The pump handles the queued input, so a test can check the outcome as soon as key()
        // returns.
        session.driver().press_key(vk, shift_flags);
        session.pump();
    }
    // Window y (lower-left origin) of the middle of visible row `row` (0: the top one shown).
    int row_y(int row) const { return list_cy - 1 - (1 + row * row_height() + row_height() / 2); }
    // Window x inside the scroll bar.
    int bar_x() const { return list_cx - 8; }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND list = NULLHANDLE;
    int list_cx = 320;
    // Stays 0 until SetUp works it out from the line height; row_y() depends on it.
    int list_cy = 0;
};

// --- Messages and results --------------------------------------------------------------------

TEST_F(ListBoxTest, InsertReturnsThePositionAtTheEndOrAtAnIndex)
{
    // The list grows as a, then a b, then a x b, then a x b z, where index 99 becomes 3. Inserting
    // at 0 moves the rest down by one.
    EXPECT_EQ(insert("a"), 0);
    EXPECT_EQ(insert("b"), 1);
    EXPECT_EQ(insert("x", 1), 1);
    EXPECT_EQ(insert("z", 99), 3);  // past the end appends
    EXPECT_EQ(insert("first", 0), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "a", "x", "b", "z"}));
    EXPECT_EQ(count(), 5);
    // A null text pointer is refused with LIT_ERROR.
    EXPECT_EQ(static_cast<SHORT>(
                  SHORT1FROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPVOID))),
              LIT_ERROR);
}

TEST_F(ListBoxTest, SortedInsertPlacesItemsInOrder)
{
    struct Case {
        SHORT how;
        std::vector<std::string> expected;
    };
    // Apple and apple differ only in case but still have a fixed order. The descending list is the
    // exact mirror of the ascending one, although the items go in in the same order both times.
    const Case cases[] = {
        {LIT_SORTASCENDING, {"Apple", "apple", "fig", "pear"}},
        {LIT_SORTDESCENDING, {"pear", "fig", "apple", "Apple"}},
    };
    for (const Case& c : cases) {
        WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
        for (const char* t : {"pear", "Apple", "fig", "apple"})
            insert(t, c.how);
        EXPECT_EQ(texts(), c.expected) << "insert mode " << c.how;
    }
}

TEST_F(ListBoxTest, DeletingKeepsTheSelectionOnItsItemAndDeleteAllClearsIt)
{
    for (const char* t : {"a", "b", "c", "d", "e"})
        insert(t);
    select(3);
    // The result is the number of items left. Removing b, above the selected d, moves d from index
    // 3 to 2, and the selection has to follow it.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(1), MPVOID)), 4u);
    EXPECT_EQ(selection(), 2);
    EXPECT_EQ(text(selection()), "d");
    // This removes the selected item itself. The selection is then empty and does not pass to e,
    // which takes over index 2.
    WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(2), MPVOID);
    EXPECT_EQ(selection(), -1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c", "e"}));

    select(0);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID)), TRUE);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(selection(), -1);
    EXPECT_EQ(top_index(), LIT_NONE);
}

TEST_F(ListBoxTest, SelectItemTellsTheOwnerAndQueryGivesMinusOneWhenNothingIsSelected)
{
    EXPECT_EQ(selection(), -1);
    fill(4);
    EXPECT_TRUE(select(2));
    EXPECT_EQ(selection(), 2);
    EXPECT_EQ(notifications(LN_SELECT), 1);
    EXPECT_TRUE(select(2));  // already selected: no news for the owner
    EXPECT_EQ(notifications(LN_SELECT), 1);

    EXPECT_TRUE(select(1, FALSE));  // deselecting another item leaves the selection alone
    EXPECT_EQ(selection(), 2);
    EXPECT_TRUE(select(2, FALSE));
    EXPECT_EQ(selection(), -1);
    EXPECT_TRUE(select(3));
    EXPECT_TRUE(select(LIT_NONE, FALSE));
    EXPECT_EQ(selection(), -1);

    // With four items, index 4 is the first one out of range. The -5 arrives as 65531 and must be
    // taken neither as an index nor as LIT_NONE.
    EXPECT_FALSE(select(4));
    EXPECT_FALSE(select(-5));
    EXPECT_EQ(selection(), -1);
}

TEST_F(ListBoxTest, ItemTextIsTheListsOwnCopyAndIsCutToTheBuffer)
{
    char source[] = "summary line";
    insert(source);
    // Changing the caller's buffer after the insert shows whether the list kept a pointer or a
    // copy.
    source[0] = 'X';
    EXPECT_EQ(text(0), "summary line");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), MPVOID)), 12u);

    // Five bytes hold four characters and the terminator, and the result counts only the
    // characters. The question marks make it visible that the list wrote the terminator itself.
    char small[5] = "????";
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof small), MPFROMP(small))), 4u);
    EXPECT_STREQ(small, "summ");

    // Item 7 does not exist. The length is 0, and the buffer must still be made an empty string
    // and not left as it was.
    char none[8] = "???????";
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(7, sizeof none), MPFROMP(none))), 0u);
    EXPECT_STREQ(none, "");
}

// --- Keyboard ----------------------------------------------------------------------------------

TEST_F(ListBoxTest, NavigationKeysMoveTheSelectionAndTellTheOwner)
{
    constexpr int n = 20;
    // One row of the old page stays in view: from 0, page down goes to 4, and from 19, page up
    // goes to 15. Near the ends the move is clamped, so 18 goes to 19 and 2 goes to 0.
    constexpr int page = k_visible_rows - 1;
    struct Case {
        int from;  // -1: nothing selected
        USHORT vk;
        int to;
    };
    const Case cases[] = {
        {0, VK_DOWN, 1},
        {5, VK_UP, 4},
        {0, VK_UP, 0},
        {n - 1, VK_DOWN, n - 1},
        {7, VK_HOME, 0},
        {7, VK_END, n - 1},
        {0, VK_PAGEDOWN, page},
        {n - 1, VK_PAGEUP, n - 1 - page},
        {n - 2, VK_PAGEDOWN, n - 1},
        {2, VK_PAGEUP, 0},
        {-1, VK_DOWN, 0},
        {-1, VK_END, n - 1},
    };
    fill(n);
    for (const Case& c : cases) {
        select(c.from < 0 ? LIT_NONE : c.from, c.from >= 0);
        // Has to come after select(), which sends an LN_SELECT of its own when it changes the
        // selection.
        recorded().clear();
        key(c.vk);
        EXPECT_EQ(selection(), c.to) << "from " << c.from << " key " << c.vk;
        // A key that cannot move the selection, such as up on the first item, sends no
        // notification, yet the list still uses it up and the owner does not see it.
        EXPECT_EQ(notifications(LN_SELECT), c.from == c.to ? 0 : 1) << "from " << c.from << " key " << c.vk;
        EXPECT_TRUE(keys_at_owner().empty()) << "the list used key " << c.vk;
    }
}

TEST_F(ListBoxTest, TheSelectedItemIsKeptInView)
{
    fill(20);
    key(VK_END);
    EXPECT_EQ(top_index(), 20 - k_visible_rows);
    key(VK_HOME);
    EXPECT_EQ(top_index(), 0);
    // From top 0 any scroll that shows item 12 is accepted, which means a top between 8 and 12.
    // Going back up to item 3 is exact: it becomes the top row.
    select(12);
    EXPECT_LE(top_index(), 12);
    EXPECT_GT(top_index() + k_visible_rows, 12);
    select(3);
    EXPECT_EQ(top_index(), 3);
}

TEST_F(ListBoxTest, EnterTellsTheOwner)
{
    fill(3);
    select(1);
    key(VK_NEWLINE);
    key(VK_ENTER);
    EXPECT_EQ(notifications(LN_ENTER), 2);
    EXPECT_EQ(selection(), 1);
}

TEST_F(ListBoxTest, ShiftEnterReachesTheOwnerAsAKeyAndCtrlEnterIsEnter)
{
    fill(3);
    select(1);
    recorded().clear();
    key(VK_NEWLINE, KC_SHIFT);
    key(VK_ENTER, KC_SHIFT);
    EXPECT_EQ(keys_at_owner(), (std::vector<USHORT>{VK_NEWLINE, VK_ENTER}));
    EXPECT_EQ(notifications(LN_ENTER), 0);
    // Ctrl decides over Shift: with both held the key still counts as Enter, and only Shift alone
    // hands it to the owner.
    key(VK_NEWLINE, KC_CTRL);
    key(VK_NEWLINE, KC_CTRL | KC_SHIFT);
    EXPECT_EQ(notifications(LN_ENTER), 2);
    EXPECT_EQ(selection(), 1);
}

TEST_F(ListBoxTest, KeysTheListDoesNotUseReachItsOwner)
{
    fill(3);
    select(1);
    recorded().clear();
    for (USHORT vk : {VK_F2, VK_DELETE, VK_ESC, VK_TAB})
        key(vk);
    EXPECT_EQ(keys_at_owner(), (std::vector<USHORT>{VK_F2, VK_DELETE, VK_ESC, VK_TAB}));
    EXPECT_EQ(selection(), 1);
    EXPECT_EQ(notifications(LN_SELECT), 0);
}

TEST_F(ListBoxTest, TypingALetterSelectsTheNextItemStartingWithIt)
{
    // The last literal is split because c is a hex digit and would otherwise be read as part of
    // the \xa9 escape. The fifth item is not valid UTF-8, and the search has to get past it.
    for (const char* t : {"apple", "Banana", "avocado", "blueberry", "\xff broken",
                          "\xc3\xa9"
                          "clair"})
        insert(t);
    select(0);
    struct Step {
        char32_t ch;
        int to;
    };
    // The search starts after the selected item, wraps at the end and ignores case. From 0, b
    // finds Banana at 1, B goes on to 3, and the next b wraps round to 1. The capital É finds the
    // item with the small é, so case is ignored outside ASCII too.
    const Step steps[] = {{'b', 1}, {'B', 3}, {'b', 1}, {'a', 2}, {'a', 0}, {U'\u00c9', 5}};
    for (const Step& s : steps) {
        session.driver().press_char(s.ch);
        session.pump();
        EXPECT_EQ(selection(), s.to) << "after typing " << static_cast<unsigned>(s.ch);
    }
    recorded().clear();
    session.driver().press_char('z');  // no item starts with it: the owner gets it
    session.pump();
    EXPECT_EQ(selection(), 5);
    ASSERT_FALSE(recorded_for(client, WM_CHAR).empty());
    EXPECT_EQ(recorded_for(client, WM_CHAR).front().mp2 & 0xFFFF, static_cast<ULONG>('z'));
}

// --- Mouse -------------------------------------------------------------------------------------

TEST_F(ListBoxTest, ClickSelectsTheRowAndTakesTheFocus)
{
    fill(10);
    // Takes the focus away from the list, so that the click has to bring it back.
    WinSetFocus(HWND_DESKTOP, client);
    session.pump();
    recorded().clear();
    // row_y() counts from the lower edge. With rows of 20 pixels the list is 112 high, and the
    // middle of row 2 is at 112 - 1 - (1 + 40 + 10) = 60.
    ASSERT_TRUE(session.click(list, 40, row_y(2)));
    session.pump();
    EXPECT_EQ(selection(), 2);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    EXPECT_EQ(notifications(LN_SELECT), 1);

    key(VK_DOWN);  // the keys now go to the list
    EXPECT_EQ(selection(), 3);
}

TEST_F(ListBoxTest, ClickBelowTheLastItemChangesNothing)
{
    fill(2);
    select(0);
    recorded().clear();
    // Row 4 is inside the box but has no item, as there are only two.
    ASSERT_TRUE(session.click(list, 40, row_y(4)));
    session.pump();
    EXPECT_EQ(selection(), 0);
    EXPECT_EQ(notifications(LN_SELECT), 0);
}

TEST_F(ListBoxTest, DoubleClickSelectsTheRowAndTellsTheOwnerEnter)
{
    fill(10);
    ASSERT_TRUE(session.double_click(list, 40, row_y(1)));
    session.pump();
    EXPECT_EQ(selection(), 1);
    EXPECT_EQ(notifications(LN_ENTER), 1);
}

TEST_F(ListBoxTest, WheelScrollsThreeRowsANotchAndLeavesTheSelection)
{
    fill(20);
    select(0);
    // Negative notches scroll down, three rows each: 0, 3, 9. Ten more would reach 39 but stop at
    // 15, the last top that fills the box, and one notch back gives 12. Item 0 stays selected
    // although it is out of view.
    ASSERT_TRUE(session.wheel(list, 40, row_y(1), -1));
    session.pump();
    EXPECT_EQ(top_index(), 3);
    ASSERT_TRUE(session.wheel(list, 40, row_y(1), -2));
    session.pump();
    EXPECT_EQ(top_index(), 9);
    ASSERT_TRUE(session.wheel(list, 40, row_y(1), -10));
    session.pump();
    EXPECT_EQ(top_index(), 20 - k_visible_rows);
    ASSERT_TRUE(session.wheel(list, 40, row_y(1), 1));
    session.pump();
    EXPECT_EQ(top_index(), 20 - k_visible_rows - 3);
    EXPECT_EQ(selection(), 0);
}

TEST_F(ListBoxTest, ScrollBarTrackPagesAndThumbDrags)
{
    fill(40);
    // A click on the track below the thumb shows the next page.
    ASSERT_TRUE(session.click(list, bar_x(), 6));
    session.pump();
    // The track moves by all five visible rows, without the one-row overlap of the page keys.
    EXPECT_EQ(top_index(), k_visible_rows);
    // ... and above it the previous one.
    ASSERT_TRUE(session.click(list, bar_x(), list_cy - 4));
    session.pump();
    EXPECT_EQ(top_index(), 0);

    // The thumb sits at the top now; dragging it to the bottom shows the end.
    const int thumb_y = list_cy - 1 - 3 - 8;
    // The press is 12 pixels below the upper edge: the border, 3 more pixels, and 8 to land inside
    // the thumb.
    ASSERT_TRUE(session.press(list, bar_x(), thumb_y));
    ASSERT_TRUE(session.move(list, bar_x(), list_cy / 2));
    session.pump();
    const int halfway = top_index();
    // Only a range is checked, because the exact row depends on the line height.
    EXPECT_GT(halfway, 5);
    EXPECT_LT(halfway, 40 - k_visible_rows);
    ASSERT_TRUE(session.move(list, bar_x(), -200));  // far below the box: still the last page
    ASSERT_TRUE(session.release(list, bar_x(), -200));
    session.pump();
    EXPECT_EQ(top_index(), 40 - k_visible_rows);
    EXPECT_EQ(selection(), -1);  // scrolling is not selecting
    // The drag needs the mouse capture to go on outside the box, and the release must give it
    // back.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(ListBoxTest, DraggingOverTheRowsMovesTheSelection)
{
    fill(10);
    ASSERT_TRUE(session.press(list, 40, row_y(0)));
    ASSERT_TRUE(session.move(list, 40, row_y(3)));
    ASSERT_TRUE(session.release(list, 40, row_y(3)));
    session.pump();
    EXPECT_EQ(selection(), 3);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(ListBoxTest, DisabledListTakesNoInput)
{
    fill(10);
    select(0);
    WinEnableWindow(list, FALSE);
    session.pump();
    recorded().clear();
    // The results of the mouse calls are not checked; what counts is that the list's state stays
    // the same.
    session.click(list, 40, row_y(3));
    session.wheel(list, 40, row_y(3), -1);
    session.pump();
    // Sent straight to the list, so it does not depend on where the focus is. FALSE means the key
    // was not used.
    EXPECT_EQ(WinSendMsg(list, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY, 1, 0), MPFROM2SHORT(0, VK_DOWN)), MRFROMLONG(FALSE));
    EXPECT_EQ(selection(), 0);
    EXPECT_EQ(top_index(), 0);
    EXPECT_EQ(notifications(LN_SELECT), 0);
}

// --- Drawing -----------------------------------------------------------------------------------

// The colour of a pixel of the list as last presented (window coordinates, top-down y).
pm::Rgb pixel(HeadlessSession& session, HWND list, int x, int y_down)
{
    cairo_surface_t* image = session.driver().presented_image(session.surface_of(list));
    // No theme colour has negative channels, so with no image the comparison fails and nothing is
    // read through a null pointer.
    if (image == nullptr)
        return {-1, -1, -1};
    POINTL origin{0, 0};
    WinMapWindowPoints(list, top_level_of(list), &origin, 1);
    RECTL top{};
    WinQueryWindowRect(top_level_of(list), &top);
    RECTL r{};
    WinQueryWindowRect(list, &r);
    const int ix = origin.x + x;
    // Window coordinates run upwards and image rows downwards. If the top-level window is 400 high
    // and the list's lower edge is at 50 with a height of 112, the list starts at image row 400 -
    // 162 = 238.
    const int iy = (top.yTop - (origin.y + r.yTop)) + y_down;
    // Cairo requires a flush before the pixels are read directly, so that pending drawing is in
    // them.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // The stride is in bytes and may be more than four times the width. Each pixel is a 32-bit
    // word with red, green and blue in its lower three bytes; the top byte is ignored.
    const auto px = *reinterpret_cast<const std::uint32_t*>(data + iy * stride + ix * 4);
    return {((px >> 16) & 0xFF) / 255.0, ((px >> 8) & 0xFF) / 255.0, (px & 0xFF) / 255.0};
}

bool near(const pm::Rgb& a, const pm::Rgb& b)
{
    // Allows for rounding to 8 bits: a channel may be off by up to 5 steps of 255, and 6 steps
    // already fail.
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
}

TEST_F(ListBoxTest, FollowsTheDesktopsColourSchemeWhileShown)
{
    insert("first");
    insert("second");
    select(1);
    session.pump();
    // Two pixels into the second row is still in the 3-pixel padding above its text, so the pixel
    // is pure background. The other probe is on row 4, below both items, where only the field
    // colour shows.
    const int selected_row_y = 1 + row_height() + 2;
    const int empty_y = 1 + 4 * row_height();
    const std::pair<pm::ColorScheme, const char*> schemes[] = {
        {pm::ColorScheme::Dark, "list_box_dark"},
        {pm::ColorScheme::HighContrast, "list_box_high_contrast"},
        {pm::ColorScheme::Light, "list_box_light_again"},
    };
    for (const auto& [scheme, name] : schemes) {
        // Nothing is sent to the list here; pumping alone must get it redrawn in the new colours.
        session.driver().set_color_scheme(scheme);
        session.pump();
        const pm::Theme& t = pm::theme_of(scheme);
        EXPECT_TRUE(near(pixel(session, list, 3, selected_row_y), t.selection)) << name;
        EXPECT_TRUE(near(pixel(session, list, 3, empty_y), t.field)) << name;
        EXPECT_FALSE(session.save_png(list, name).empty());
    }
}

TEST_F(ListBoxTest, InvalidUtf8ItemsAreKeptByteForByteAndDrawn)
{
    // The last string needs its explicit length of 10, as the constructor would otherwise stop at
    // the zero byte. The list gets it through c_str() and sees only the first three characters.
    const std::string bad[] = {"\xff\xfe broken", "cut \xc3", "\xe2\x82 half euro", std::string("nul\0inside", 10)};
    for (const std::string& b : bad)
        insert(b.c_str());
    select(0);
    session.pump();
    EXPECT_EQ(text(0), bad[0]);
    EXPECT_EQ(text(1), bad[1]);
    EXPECT_EQ(text(2), bad[2]);
    EXPECT_EQ(text(3), "nul");  // items are C strings
    EXPECT_FALSE(session.save_png(list, "list_box_invalid_utf8").empty());
}

TEST_F(ListBoxTest, RendersSelectionInTheAccentColourWhenFocusedAndGreyWhenNot)
{
    insert("Short line");
    insert("A very long line that cannot fit into the width of this list box and so ends in an ellipsis");
    insert("Non-ASCII: Grüße, Ελληνικά, 日本語, emoji \xF0\x9F\x99\x82");
    insert("\tTabbed\tline with  spaces");
    // Makes twelve items, more than the five rows, so the list is drawn with more content than
    // fits.
    fill(8);
    select(2);
    session.pump();
    const std::string path = session.save_png(list, "list_box");
    EXPECT_FALSE(path.empty());
    const int selected_row_y = 1 + 2 * row_height() + 2;
    EXPECT_TRUE(near(pixel(session, list, 3, selected_row_y), pm::theme().selection));
    EXPECT_TRUE(near(pixel(session, list, 3, 1 + row_height() / 2 - 5), pm::theme().field));

    // The selection itself does not change; losing the focus alone must switch its colour.
    WinSetFocus(HWND_DESKTOP, client);
    session.pump();
    EXPECT_TRUE(near(pixel(session, list, 3, selected_row_y), pm::theme().selection_unfocused));
    EXPECT_FALSE(session.save_png(list, "list_box_unfocused").empty());

    // Focused with nothing selected: a focus ring instead of a selection.
    select(LIT_NONE, FALSE);
    WinSetFocus(HWND_DESKTOP, list);
    session.pump();
    EXPECT_FALSE(session.save_png(list, "list_box_focused_no_selection").empty());
}

}  // namespace
