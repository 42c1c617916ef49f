// The menu: MM_* messages on an action bar and its pull-downs, and menu mode driven by mouse
// and keyboard through a real frame, as the application builds and uses its menu bar.
#include "tests/support/headless_session.h"

#include "platform/controls/menu_items.h"
#include "platform/core/control_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ravlet_test;

namespace {

// k_file and k_help do double duty: each is the id of a bar item and also the window id of its
// pull-down, so the id in WM_INITMENU can be compared with either.
constexpr USHORT k_file = 300, k_copy = 301, k_edit = 302, k_delete = 303, k_clear = 304, k_separator = 305,
                 k_quit = 306, k_help = 307, k_about = 308;
constexpr PCSZ k_client_class = "Test.MenuClient";

// What the client saw of the menu.
struct ClientLog {
    // One record per WM_INITMENU, in order of arrival, so a test can check which pull-downs
    // opened, in what sequence, and that the message came before the window showed.
    struct InitMenu {
        USHORT id;
        HWND menu;
        bool menu_showing;  // the pull-down was already visible when WM_INITMENU came
    };
    std::vector<InitMenu> init_menus;
    std::vector<std::pair<USHORT, USHORT>> commands;  // id, source
    // Zero means no greying. A test sets it before opening the menu, and it stays in force for
    // later openings in that test.
    USHORT grey_on_init = 0;                          // an item the client greys on WM_INITMENU
};

// A window procedure gets no pointer to the fixture, so the log is one static object shared by
// client_proc and the tests. It outlives a single test, which is why SetUp empties it.
ClientLog& client_log()
{
    static ClientLog log;
    return log;
}

// The application's client in miniature: it greys an item when a pull-down opens, as the
// history's File menu does, and records the commands.
MRESULT client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ClientLog& log = client_log();
    switch (msg) {
    // Visibility is sampled here, inside the handler, because by the time the test code runs again
    // the pull-down is already on screen.
    case WM_INITMENU: {
        const HWND menu = HWNDFROMMP(mp2);
        log.init_menus.push_back({SHORT1FROMMP(mp1), menu, WinIsWindowVisible(menu) != FALSE});
        if (log.grey_on_init != 0)
            WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(log.grey_on_init, TRUE),
                       MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    // The second short of mp2's partner mp1 is not used: the id comes from mp1 and the source,
    // such as CMDSRC_MENU, from mp2. Returning 0 without the default procedure marks the command
    // as handled.
    case WM_COMMAND: log.commands.emplace_back(SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)); return MRFROMLONG(0);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Returns the index the item landed at. The cast to SHORT turns an error reply of 0xFFFF into -1,
// so a failed insertion cannot pass for a large index. `at` defaults to MIT_END, which appends.
int insert_item(HWND menu, USHORT id, USHORT style, const char* text, HWND submenu = NULLHANDLE, SHORT at = MIT_END)
{
    MENUITEM item{at, style, 0, id, submenu, 0};
    return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text))));
}

// With `deep` set the search goes on into the submenus of `menu`; otherwise it stays with that
// menu's own items. Bits outside `mask` come back as 0, so the default mask also reveals
// attributes a test did not expect.
USHORT attributes(HWND menu, USHORT id, bool deep, USHORT mask = 0xFFFF)
{
    return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, deep), MPFROMSHORT(mask)));
}

// Measures a string in pixels for working out where the bar titles lie. The surface is a single
// pixel because a layout needs a cairo context, but nothing is drawn on it.
int text_width(const char* text)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    int w = 0;
    // The layout's scope ends with this if, so it is released before the context it was made from
    // is destroyed. Without a layout the width stays 0.
    if (pm::LayoutPtr layout = pm::make_layout(cr, text))
        pango_layout_get_pixel_size(layout.get(), &w, nullptr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return w;
}

// Each test gets a fresh frame with a client, a list box that holds the focus, and a menu bar with
// File and Help. The list stands for the control the user was working in, to which the focus has
// to return.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok());
        // Must come before the windows are created, since client_proc writes to the log and a
        // previous test's records or grey_on_init would otherwise leak in.
        client_log() = {};
        ASSERT_TRUE(WinRegisterClass(session.hab(), k_client_class, client_proc, CS_SIZEREDRAW, 0));
        // FCF_MENU is left out because the bar is not loaded with the frame; build_menu creates it
        // and tells the frame about it afterwards.
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_client_class, "Menus", 0, 0, 0, &client);
        ASSERT_NE(frame, NULLHANDLE);
        build_menu();
        // The list is owned by the client, so a key it has no use for travels up from list to
        // client to frame. The F10 and Alt+letter tests depend on that route.
        list =
            WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE, 0, 0, 200, 100, client, HWND_TOP, 20, nullptr, nullptr);
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 420, 320, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        // Activating the frame may put the focus elsewhere, so it is set on the list explicitly
        // afterwards. Tests compare the focus with `list` once menu mode has ended.
        WinSetFocus(HWND_DESKTOP, list);
        session.pump();
    }

    // The menu bar as the application builds it.
    void build_menu()
    {
        // The id FID_MENU is how the frame recognises its menu bar. The size is given as zero
        // because the frame lays the bar out when it formats its controls.
        bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP, FID_MENU,
                              nullptr, nullptr);
        // Created without WS_VISIBLE, as a hidden child of the bar. While open it has the desktop
        // as its parent instead, and on closing it returns here; is_open and expect_closed test
        // for exactly this.
        file = WinCreateWindow(bar, WC_MENU, "", 0, 0, 0, 0, 0, bar, HWND_TOP, k_file, nullptr, nullptr);
        ASSERT_NE(bar, NULLHANDLE);
        ASSERT_NE(file, NULLHANDLE);
        // A tilde marks the mnemonic letter and a tab starts the key text. The insertion order
        // fixes the indices used by item_point: Copy is 1, the separator 3, Clear all 4 and Quit
        // 5.
        EXPECT_EQ(insert_item(file, k_edit, MIS_TEXT, "~Edit...\tEnter"), 0);
        EXPECT_EQ(insert_item(file, k_copy, MIS_TEXT, "~Copy"), 1);
        EXPECT_EQ(insert_item(file, k_delete, MIS_TEXT, "~Delete\tDel"), 2);
        EXPECT_EQ(insert_item(file, k_separator, MIS_SEPARATOR, nullptr), 3);
        EXPECT_EQ(insert_item(file, k_clear, MIS_TEXT, "C~lear all"), 4);
        EXPECT_EQ(insert_item(file, k_quit, MIS_TEXT, "~Quit"), 5);
        // The item in the bar is what ties the title to the pull-down: MIS_SUBMENU together with
        // the window handle. Until this insertion `file` is a window the bar would not open.
        EXPECT_EQ(insert_item(bar, k_file, MIS_SUBMENU, "~File", file), 0);
        help = WinCreateWindow(bar, WC_MENU, "", 0, 0, 0, 0, 0, bar, HWND_TOP, k_help, nullptr, nullptr);
        ASSERT_NE(help, NULLHANDLE);
        EXPECT_EQ(insert_item(help, k_about, MIS_TEXT, "~About..."), 0);
        EXPECT_EQ(insert_item(bar, k_help, MIS_SUBMENU, "~Help", help), 1);
        // Makes the frame take notice of the bar added after its creation and lay out its controls
        // again, so that the bar gets its real position and size.
        WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    }

    // Pressing a key queues input at the driver; pumping afterwards lets the whole effect,
    // including posted commands, arrive before the caller checks anything.
    void key(USHORT vk, USHORT shifts = 0)
    {
        session.driver().press_key(vk, shifts);
        session.pump();
    }
    void letter(char32_t ch, USHORT shifts = 0)
    {
        session.driver().press_char(ch, shifts);
        session.pump();
    }

    // The middle of a bar title, in the bar's window coordinates.
    POINTL title_point(USHORT id) const
    {
        SWP b{};
        WinQueryWindowPos(bar, &b);
        // Titles start 4 pixels from the left edge and are 20 pixels wider than their text. If
        // "File" measures 24 and "Help" 28, File spans 4 to 48 with its middle at 26, and Help
        // starts at 48 with its middle at 72.
        const int file_w = text_width("File") + 20;
        const int x = id == k_file ? 4 + file_w / 2 : 4 + file_w + (text_width("Help") + 20) / 2;
        return {x, b.cy / 2};
    }
    void click_title(USHORT id)
    {
        const POINTL p = title_point(id);
        ASSERT_TRUE(session.click(bar, p.x, p.y));
        session.pump();
    }
    // The middle of the pull-down item at `index`, in its window coordinates: the items start
    // 5 pixels below the top edge; text rows are a line and 10 pixels, separators 9.
    POINTL item_point(HWND menu, int index) const
    {
        // Rows are counted downwards from the top, but window coordinates grow upwards, so the
        // result is flipped at the end. With a line height of 16 a row is 26; for index 4 of File,
        // y is 5 + 3 * 26 + 9 = 92 and the middle lies at 105 from the top. In a window 150 high
        // that gives 150 - 1 - 105 = 44.
        RECTL r{};
        WinQueryWindowRect(menu, &r);
        const int row = pm::line_height() + 10;
        int y = 5;
        for (int i = 0; i < index; ++i)
            y += (menu == file && i == 3) ? 9 : row;
        return {20, r.yTop - 1 - (y + row / 2)};
    }
    void click_item(HWND menu, int index)
    {
        const POINTL p = item_point(menu, index);
        ASSERT_TRUE(session.click(menu, p.x, p.y));
        session.pump();
    }
    bool is_open(HWND menu) const
    {
        // Both conditions are needed: a menu that is visible but still under the bar, or moved to
        // the desktop but hidden, does not count as open.
        return WinIsWindowVisible(menu) && WinQueryWindow(menu, QW_PARENT) == HWND_DESKTOP;
    }
    // Closed: hidden, back under the bar, the mouse free.
    void expect_closed(HWND menu) const
    {
        EXPECT_FALSE(WinIsWindowVisible(menu));
        EXPECT_EQ(WinQueryWindow(menu, QW_PARENT), bar);
        // Compares with this one menu rather than with NULLHANDLE, because after a switch between
        // titles the other pull-down may rightly hold the capture.
        EXPECT_NE(WinQueryCapture(HWND_DESKTOP), menu);
    }
    std::vector<USHORT> init_ids() const
    {
        std::vector<USHORT> ids;
        for (const auto& i : client_log().init_menus)
            ids.push_back(i.id);
        return ids;
    }
    std::vector<USHORT> command_ids() const
    {
        std::vector<USHORT> ids;
        for (const auto& c : client_log().commands)
            ids.push_back(c.first);
        return ids;
    }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND list = NULLHANDLE;
    HWND bar = NULLHANDLE;
    HWND file = NULLHANDLE;
    HWND help = NULLHANDLE;
};

// --- Item text ---------------------------------------------------------------------------------

TEST(MenuText, MnemonicAndKeyTextAreReadFromTheItemText)
{
    // `start` and `end` are byte offsets into the label after the tilde has been taken out, and
    // both are -1 when there is no mnemonic. The mnemonic itself is kept in lower case.
    struct Case {
        const char* text;
        const char* label;
        const char* key;
        int start;
        int end;
        char32_t mnemonic;
    };
    // In the row with invalid bytes, \xff turns into the three-byte replacement character, so the
    // two-byte letter after the tilde covers bytes 3 to 5. A tilde at the end, or directly before
    // the tab, has no letter to mark and just disappears.
    const Case cases[] = {
        {"~Edit...\tEnter", "Edit...", "Enter", 0, 1, U'e'},
        {"C~lear all", "Clear all", "", 1, 2, U'l'},
        {"~Delete\tDel", "Delete", "Del", 0, 1, U'd'},
        {"No mnemonic", "No mnemonic", "", -1, -1, 0},
        {"Trailing~", "Trailing", "", -1, -1, 0},
        {"\xff~\xc3\x84rger\tCtrl+\xff", "\xef\xbf\xbd\xc3\x84rger", "Ctrl+\xef\xbf\xbd", 3, 5, U'\u00e4'},
        {"Tab~\tin key", "Tab", "in key", -1, -1, 0},
    };
    for (const Case& c : cases) {
        const pm::MenuLabel l = pm::parse_menu_text(c.text);
        EXPECT_EQ(l.label, c.label) << c.text;
        EXPECT_EQ(l.key, c.key) << c.text;
        EXPECT_EQ(l.mnemonic_start, c.start) << c.text;
        EXPECT_EQ(l.mnemonic_end, c.end) << c.text;
        EXPECT_EQ(l.mnemonic, c.mnemonic) << c.text;
    }
}

TEST(MenuText, HighlightMovesOverSeparatorsAndWrapsRound)
{
    pm::MenuItemList items;
    // Indices 1 and 3 can be selected; 0, 2 and 4 are separators. A start of -1 means nothing is
    // highlighted yet, so going up from there begins at the first item and going down at the last.
    const USHORT styles[] = {MIS_SEPARATOR, MIS_TEXT, MIS_SEPARATOR, MIS_TEXT, MIS_SEPARATOR};
    for (USHORT style : styles)
        items.insert(MIT_END, pm::MenuEntry{style, 0, 1, NULLHANDLE, 0, "~x"});
    EXPECT_EQ(items.next_selectable(-1, 1), 1);
    EXPECT_EQ(items.next_selectable(-1, -1), 3);
    EXPECT_EQ(items.next_selectable(1, 1), 3);
    // Wraps past two separators in a row: from 3 it tries 4, then 0, and stops at 1.
    EXPECT_EQ(items.next_selectable(3, 1), 1);
    EXPECT_EQ(items.next_selectable(1, -1), 3);
    // Every entry carries the text "~x", the separators too, so the answer 1 shows that separators
    // are passed over and that the first match wins. The capital X shows that case does not
    // matter.
    EXPECT_EQ(items.find_mnemonic(U'X'), 1);

    // With nothing selectable the search has to give up with -1 instead of going round for ever.
    pm::MenuItemList separators;
    separators.insert(MIT_END, pm::MenuEntry{MIS_SEPARATOR, 0, 1, NULLHANDLE, 0, ""});
    EXPECT_EQ(separators.next_selectable(-1, 1), -1);
    EXPECT_EQ(separators.find_mnemonic(U'x'), -1);
}

// --- Messages ----------------------------------------------------------------------------------

TEST_F(MenuTest, ItemsCanBeQueriedAsInserted)
{
    // The separator counts as an item: five texts and one line make 6.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(file, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 6u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(bar, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 2u);

    MENUITEM item{};
    // Asked of the bar with TRUE, the search descends into the pull-downs, and the position
    // reported is the one inside File, not in the bar. The same question with FALSE fails further
    // down.
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(k_separator, TRUE), MPFROMP(&item))));
    EXPECT_EQ(item.iPosition, 3);
    EXPECT_EQ(item.afStyle, MIS_SEPARATOR);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(k_separator, FALSE), MPFROMP(&item))));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(k_help, FALSE), MPFROMP(&item))));
    EXPECT_EQ(item.hwndSubMenu, help);

    char text[32] = {};
    // The length excludes the terminating zero: 8 characters for "~Edit...", one tab and 5 for
    // "Enter" make 14. The tilde and tab come back as they were inserted.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(file, MM_QUERYITEMTEXT, MPFROM2SHORT(k_edit, sizeof text), MPFROMP(text))), 14u);
    EXPECT_STREQ(text, "~Edit...\tEnter");
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(file, MM_ITEMIDFROMPOSITION, MPFROMSHORT(4), MPVOID)), k_clear);

    // An index inserts in the middle; a new text shows in place of the old one.
    EXPECT_EQ(insert_item(file, 399, MIS_TEXT, "~New", NULLHANDLE, 1), 1);
    // Copy was at 1 and has been pushed to 2 by the item inserted in front of it.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(file, MM_ITEMIDFROMPOSITION, MPFROMSHORT(2), MPVOID)), k_copy);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(file, MM_SETITEMTEXT, MPFROMSHORT(399), MPFROMP("~Renamed"))));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(file, MM_QUERYITEMTEXT, MPFROM2SHORT(399, sizeof text), MPFROMP(text))), 8u);
    // The reply is the number of items left: 7 with the extra item, 6 once it is gone.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(file, MM_DELETEITEM, MPFROM2SHORT(399, FALSE), MPVOID)), 6u);
}

TEST_F(MenuTest, SetItemAttrFromTheBarReachesPullDownItemsWhenAskedTo)
{
    // Sent to the File menu as the application does it, and to the bar searching its pull-downs.
    for (HWND target : {file, bar}) {
        EXPECT_TRUE(LONGFROMMR(
            WinSendMsg(target, MM_SETITEMATTR, MPFROM2SHORT(k_copy, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED))));
        EXPECT_EQ(attributes(file, k_copy, false, MIA_DISABLED), MIA_DISABLED);
        EXPECT_TRUE(
            LONGFROMMR(WinSendMsg(target, MM_SETITEMATTR, MPFROM2SHORT(k_copy, TRUE), MPFROM2SHORT(MIA_DISABLED, 0))));
        // Queried with the full mask, so this also shows that un-greying left no other attribute
        // behind.
        EXPECT_EQ(attributes(file, k_copy, false), 0);
    }
    // Without searching submenus the bar does not find a File item.
    EXPECT_FALSE(LONGFROMMR(
        WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(k_copy, FALSE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED))));
    EXPECT_EQ(attributes(file, k_copy, false), 0);

    // The mask limits the change: a check mark survives greying and un-greying.
    WinSendMsg(file, MM_SETITEMATTR, MPFROM2SHORT(k_quit, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
    WinSendMsg(file, MM_SETITEMATTR, MPFROM2SHORT(k_quit, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_EQ(attributes(bar, k_quit, true), MIA_CHECKED | MIA_DISABLED);
    // The first short selects the bits to change and the second gives their values. Here
    // MIA_DISABLED is selected with value 0, so CHECKED | DISABLED becomes CHECKED alone.
    WinSendMsg(file, MM_SETITEMATTR, MPFROM2SHORT(k_quit, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
    EXPECT_EQ(attributes(bar, k_quit, true, MIA_CHECKED | MIA_DISABLED), MIA_CHECKED);
}

// --- Mouse -------------------------------------------------------------------------------------

TEST_F(MenuTest, ClickOnATitleSendsInitMenuThenShowsThePullDownBelowIt)
{
    click_title(k_file);
    ASSERT_EQ(client_log().init_menus.size(), 1u);
    EXPECT_EQ(client_log().init_menus[0].id, k_file);
    EXPECT_EQ(client_log().init_menus[0].menu, file);
    EXPECT_FALSE(client_log().init_menus[0].menu_showing);

    ASSERT_TRUE(is_open(file));
    // An open pull-down has a surface of its own, which lets it reach beyond the frame's edges.
    EXPECT_NE(session.surface_of(file), session.surface_of(frame));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), file);
    // Its top-left corner meets the bottom-left corner of the title.
    SWP menu_pos{};
    WinQueryWindowPos(file, &menu_pos);
    // The first title begins at x = 4, and y = 0 is the bar's bottom edge because y grows upwards.
    // For the same reason the menu's top edge below is y + cy.
    POINTL bar_bottom_left{4, 0};
    WinMapWindowPoints(bar, HWND_DESKTOP, &bar_bottom_left, 1);
    EXPECT_EQ(menu_pos.x, bar_bottom_left.x);
    EXPECT_EQ(menu_pos.y + menu_pos.cy, bar_bottom_left.y);
    EXPECT_GT(menu_pos.cx, text_width("Edit...") + text_width("Enter"));
    // Five text rows and the separator are the least the height can be: with a line height of 16
    // that is 5 * 26 + 9 = 139, before the space at the top and bottom.
    EXPECT_GE(menu_pos.cy, 5 * (pm::line_height() + 10) + 9);
}

TEST_F(MenuTest, PullDownOpensUpwardsWhenTheScreenEndsBelowTheBar)
{
    // With the frame standing on the bottom of the screen and only 120 high, there is too little
    // room under the bar: the menu needs at least 139 pixels at a line height of 16.
    WinSetWindowPos(frame, HWND_TOP, 100, 0, 420, 120, SWP_MOVE | SWP_SIZE);
    session.pump();
    click_title(k_file);
    ASSERT_TRUE(is_open(file));
    SWP menu_pos{};
    WinQueryWindowPos(file, &menu_pos);
    SWP bar_pos{};
    WinQueryWindowPos(bar, &bar_pos);
    POINTL bar_top_left{4, bar_pos.cy};
    WinMapWindowPoints(bar, HWND_DESKTOP, &bar_top_left, 1);
    EXPECT_EQ(menu_pos.x, bar_top_left.x);
    // Opened upwards, the menu's bottom edge, its y, rests on the top edge of the bar.
    EXPECT_EQ(menu_pos.y, bar_top_left.y);
}

TEST_F(MenuTest, ClickOnAnItemPostsItsCommandAndGivesTheFocusBack)
{
    click_title(k_file);
    click_item(file, 1);
    EXPECT_EQ(client_log().commands, (std::vector<std::pair<USHORT, USHORT>>{{k_copy, CMDSRC_MENU}}));
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    // Closing has to free the capture altogether; expect_closed has shown merely that this menu
    // does not hold it.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    // The handle the application keeps still works after the round trip.
    EXPECT_TRUE(LONGFROMMR(
        WinSendMsg(file, MM_SETITEMATTR, MPFROM2SHORT(k_copy, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED))));
}

TEST_F(MenuTest, PressOnTheTitleDragAndReleaseOnAnItemChoosesIt)
{
    const POINTL t = title_point(k_file);
    ASSERT_TRUE(session.press(bar, t.x, t.y));
    session.pump();
    // The menu is open on the press already, before the button is released, which is what makes
    // dragging into it possible.
    ASSERT_TRUE(is_open(file));
    const POINTL p = item_point(file, 5);
    ASSERT_TRUE(session.move(file, p.x, p.y));
    ASSERT_TRUE(session.release(file, p.x, p.y));
    session.pump();
    EXPECT_EQ(command_ids(), std::vector<USHORT>{k_quit});
    expect_closed(file);
}

TEST_F(MenuTest, ClickOutsideOrOnTheOpenTitleClosesWithoutACommand)
{
    click_title(k_file);
    ASSERT_TRUE(is_open(file));
    // The open pull-down holds the capture, so this click reaches the menu first, which takes it
    // as a sign to close and give the focus back.
    ASSERT_TRUE(session.click(list, 50, 20));
    session.pump();
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);

    click_title(k_file);
    ASSERT_TRUE(is_open(file));
    // The second click on the same title has to close the menu for good; treating it as a fresh
    // click would open it again at once.
    click_title(k_file);
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    EXPECT_TRUE(client_log().commands.empty());
}

TEST_F(MenuTest, AnotherTitleSwitchesThePullDownByClickAndByPointing)
{
    click_title(k_file);
    click_title(k_help);
    EXPECT_TRUE(is_open(help));
    expect_closed(file);
    // Pointing at File while Help is open opens File, as desktop menus follow the pointer.
    const POINTL f = title_point(k_file);
    ASSERT_TRUE(session.move(bar, f.x, f.y));
    session.pump();
    EXPECT_TRUE(is_open(file));
    expect_closed(help);
    // Each opening sends its own WM_INITMENU, so File appears twice, and the client gets a chance
    // to update the items each time.
    EXPECT_EQ(init_ids(), (std::vector<USHORT>{k_file, k_help, k_file}));
    // The first Esc closes the pull-down and leaves the focus on the bar; the second leaves menu
    // mode.
    key(VK_ESC);
    key(VK_ESC);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    EXPECT_TRUE(client_log().commands.empty());
}

// --- Keyboard ----------------------------------------------------------------------------------

TEST_F(MenuTest, F10ThenArrowsAndEnterChooseAnItem)
{
    key(VK_F10);  // reaches the frame unused through the list and the client
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), bar);
    // F10 merely moves the focus to the bar. WM_INITMENU waits until a pull-down really opens.
    EXPECT_TRUE(init_ids().empty());
    // Opening from the keyboard puts the highlight on the first item, Edit, which is where the
    // three steps below start counting.
    key(VK_DOWN);
    ASSERT_TRUE(is_open(file));
    EXPECT_EQ(init_ids(), std::vector<USHORT>{k_file});
    key(VK_DOWN);  // Edit -> Copy
    key(VK_DOWN);  // -> Delete
    key(VK_DOWN);  // -> Clear all, over the separator
    key(VK_NEWLINE);
    EXPECT_EQ(client_log().commands, (std::vector<std::pair<USHORT, USHORT>>{{k_clear, CMDSRC_MENU}}));
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
}

TEST_F(MenuTest, LeftAndRightMoveToTheNeighbouringPullDown)
{
    key(VK_F10);
    key(VK_RIGHT);  // the bar highlight moves to Help
    key(VK_NEWLINE);
    EXPECT_TRUE(is_open(help));
    key(VK_RIGHT);  // wraps round to File
    EXPECT_TRUE(is_open(file));
    expect_closed(help);
    // From File, the first title, Left wraps round to Help, the last.
    key(VK_LEFT);
    EXPECT_TRUE(is_open(help));
    key(VK_UP);  // the only item, whichever way
    key(VK_ENTER);
    EXPECT_EQ(init_ids(), (std::vector<USHORT>{k_help, k_file, k_help}));
    EXPECT_EQ(command_ids(), std::vector<USHORT>{k_about});
}

TEST_F(MenuTest, AltMnemonicOpensThePullDownAndALetterChooses)
{
    letter('f', KC_ALT);
    ASSERT_TRUE(is_open(file));
    EXPECT_EQ(init_ids(), std::vector<USHORT>{k_file});
    letter('L');  // "C~lear all", case-blind
    EXPECT_EQ(command_ids(), std::vector<USHORT>{k_clear});
    expect_closed(file);

    letter('h', KC_ALT);
    ASSERT_TRUE(is_open(help));
    letter('a', KC_ALT);  // Alt held down still picks the item
    EXPECT_EQ(command_ids(), (std::vector<USHORT>{k_clear, k_about}));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
}

TEST_F(MenuTest, KeysWithoutAMenuUseAreHandedBack)
{
    // Sends WM_CHAR straight to the bar, past the focus, because the reply is what matters: FALSE
    // tells the sender that the key is still unused and may go on to others.
    auto send_key = [&](USHORT flags, USHORT ch, USHORT vk) {
        return LONGFROMMR(WinSendMsg(bar, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(ch, vk)));
    };
    EXPECT_EQ(send_key(KC_CHAR | KC_ALT, 'z', 0), FALSE);          // no such mnemonic
    EXPECT_EQ(send_key(KC_VIRTUALKEY | KC_ALT, 0, VK_F4), FALSE);  // the frame's Alt+F4
    // The release of F10 must not count as a second press, or letting go of the key would change
    // menu mode again.
    EXPECT_EQ(send_key(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 0, VK_F10), FALSE);
    // A key the bar does use, sent the same way, shows that the refusals above are due to the keys
    // and not to badly formed messages.
    EXPECT_EQ(send_key(KC_CHAR | KC_ALT, 'f', 0), TRUE);
    EXPECT_TRUE(is_open(file));
}

TEST_F(MenuTest, EscClosesThePullDownThenLeavesMenuMode)
{
    letter('f', KC_ALT);
    ASSERT_TRUE(is_open(file));
    key(VK_ESC);
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), bar);  // still in menu mode, on the bar
    // The bar kept its highlight on File, so Down opens the same pull-down again.
    key(VK_DOWN);
    EXPECT_TRUE(is_open(file));
    key(VK_ESC);
    key(VK_ESC);
    expect_closed(file);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
    key(VK_DOWN);  // keys are the list's again, not the menu's
    EXPECT_FALSE(WinIsWindowVisible(file));
    EXPECT_TRUE(client_log().commands.empty());
}

// --- Greyed items ------------------------------------------------------------------------------

TEST_F(MenuTest, GreyedItemsCannotBeChosenByMouseEnterOrMnemonic)
{
    client_log().grey_on_init = k_copy;  // greyed by the client as the pull-down opens

    click_title(k_file);
    EXPECT_EQ(attributes(file, k_copy, false), MIA_DISABLED);
    click_item(file, 1);
    EXPECT_TRUE(is_open(file));  // nothing chosen: the menu stays

    // Home brings the highlight to Edit wherever the click left it. Down then stops on greyed
    // Copy: unlike a separator, a greyed item can be highlighted, though not chosen.
    key(VK_HOME);
    key(VK_DOWN);  // highlighted, greyed
    key(VK_NEWLINE);
    EXPECT_TRUE(is_open(file));
    letter('c');
    EXPECT_TRUE(is_open(file));
    key(VK_ESC);
    key(VK_ESC);
    expect_closed(file);

    letter('f', KC_ALT);
    // Tried again with Alt held, since that key takes the bar's mnemonic route as well as the
    // plain letter's.
    letter('c', KC_ALT);
    EXPECT_TRUE(is_open(file));
    key(VK_F10);  // F10 leaves menu mode at once
    expect_closed(file);
    EXPECT_TRUE(client_log().commands.empty());
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), list);
}

TEST_F(MenuTest, RendersTheBarAndAnOpenPullDownWithAGreyedAndACheckedItem)
{
    client_log().grey_on_init = k_copy;
    WinSendMsg(file, MM_SETITEMATTR, MPFROM2SHORT(k_delete, TRUE), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
    letter('f', KC_ALT);
    // Alt+F opened the menu with Edit highlighted, so one Down reaches Copy and the next Delete,
    // which carries the check mark.
    key(VK_DOWN);  // the highlight on the greyed Copy
    key(VK_DOWN);  // and on to Delete
    ASSERT_TRUE(is_open(file));
    // save_png returns the path it wrote, so an empty string means that no picture was made.
    EXPECT_FALSE(session.save_png(file, "menu_pulldown").empty());
    EXPECT_FALSE(session.save_png(frame, "menu_bar_open").empty());
    key(VK_F10);
}

TEST_F(MenuTest, DestroyingTheFrameWithAPullDownOpenLeavesNoPopUp)
{
    click_title(k_file);
    ASSERT_TRUE(is_open(file));
    // Noted before the frame goes, because the handle can no longer be used to look up the surface
    // afterwards.
    const pm::SurfaceId popup = session.surface_of(file);
    // While open, the pull-down is a child of the desktop and not a descendant of the frame, so it
    // has to be removed through its owner; its window, surface and capture are checked separately.
    WinDestroyWindow(frame);
    session.pump();
    EXPECT_FALSE(WinIsWindow(session.hab(), file));
    EXPECT_EQ(session.driver().surface(popup), nullptr);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

}  // namespace
