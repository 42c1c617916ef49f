// The multi-line edit, driven headless as the editor and a user drive it: the editor's set-up and
// read-back give the bytes back unchanged; typing, keys, mouse, clipboard, limit, scrolling and
// the caret's blinking behave as a desktop text field's; random input never corrupts the text.
#include "platform/controls/text_document.h"
#include "tests/controls/recording_window.h"
#include "tests/support/headless_session.h"

#include "platform/core/driver_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace ravlet_test;

namespace {

// notifications() compares this id with the low word of WM_CONTROL's mp1. The extra controls some
// tests create take ids from 102 up, so their notifications to the same client are not counted as
// this one's.
constexpr USHORT k_mle_id = 101;
constexpr ULONG k_editor_style = WS_VISIBLE | MLS_WORDWRAP | MLS_BORDER | MLS_VSCROLL;
// One byte short of 16384. The limit test relies on it being odd: two-byte characters can then
// never fill it exactly.
constexpr ULONG k_editor_limit = 16383;

// WM_TIMER messages the control received, counted by a subclass in front of it.
int g_timer_messages = 0;
// Null until the blinking test stores what WinSubclassWindow returned. counting_proc calls through
// it unchecked, so the subclass and this assignment belong together.
PFNWP g_mle_proc = nullptr;

// Passes each message on after counting, WM_TIMER included. If the timer were swallowed here, the
// control could not run its own blink and rest logic, and the counts would mean nothing.
MRESULT counting_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_TIMER)
        ++g_timer_messages;
    return g_mle_proc(hwnd, msg, mp1, mp2);
}

// Puts a multi-line edit in a client window that records the messages it gets. Keys, mouse and
// clipboard go in through the session, and session.pump() lets the windows handle them; the state
// is then read back by sending MLM messages. The helpers text(), anchor(), cursor() and set_sel()
// address mle alone, so a test that creates a second control has to query that one itself.
class MleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use frame,
        // client and mle without checking them again.
        ASSERT_TRUE(session.ok());
        // The log lives outside the fixture object and so outlasts a single test. It is emptied
        // before the windows exist, which means the messages of creation and set-up stay in it; a
        // test that must not see them clears it once more.
        recorded().clear();
        frame = create_recording_frame(session.hab(), "Edit entry", &client);
        ASSERT_NE(frame, NULLHANDLE);
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 460, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        // The client is both parent and owner, which is why notifications and unused keys show up
        // in its log. The size matters to the mouse tests: their coordinates are worked out from a
        // width of 300 and a height of 150.
        mle = WinCreateWindow(client, WC_MLE, "", k_editor_style, 10, 48, 300, 150, client, HWND_TOP, k_mle_id, nullptr,
                              nullptr);
        ASSERT_NE(mle, NULLHANDLE);
        // Key input goes to the window with the focus, so key(), type() and ctrl() depend on this.
        WinSetFocus(HWND_DESKTOP, mle);
        session.pump();
    }

    // The editor's set-up, message for message: plain-text format, its limit, the start text
    // through the import buffer. Returns MLM_IMPORT's result.
    ULONG setup(const std::string& start)
    {
        // The order counts: the limit has to stand before the import so that it can cut the text,
        // and the buffer has to be named before MLM_IMPORT, which itself passes just a position
        // and a byte count. Text already in the control is not removed, so a test that calls
        // setup() more than once empties the control in between.
        WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_CFTEXT), MPVOID);
        WinSendMsg(mle, MLM_SETTEXTLIMIT, MPFROMLONG(k_editor_limit), MPVOID);
        WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(start.data()), MPFROMLONG(static_cast<ULONG>(start.size())));
        // The import moves this position past what it took in. Starting from 0, it must therefore
        // end equal to the returned byte count.
        IPT ipt = 0;
        const ULONG taken =
            LONGFROMMR(WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(static_cast<ULONG>(start.size()))));
        EXPECT_EQ(static_cast<ULONG>(ipt), taken);
        session.pump();
        return taken;
    }

    // The editor's read-back: the length from the start to the end, then one export of that
    // many bytes; the terminator goes where the count says.
    std::string text()
    {
        // The length of -1 asks for everything from position 0 to the end, counted in bytes of the
        // export format.
        const auto n = static_cast<LONG>(
            LONGFROMMR(WinSendMsg(mle, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(static_cast<ULONG>(-1)))));
        // Empty text returns here, so the export below is not asked for zero bytes.
        if (n <= 0)
            return {};
        std::string buffer(static_cast<std::size_t>(n) + 1, '\x5A');  // the last byte must stay untouched
        // The control is told n bytes although the string has n + 1, which leaves the last one as
        // the guard checked below. The control keeps working with this buffer until another is
        // set, and the string is gone after the return, so any later import or export must name
        // its own buffer first.
        WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(static_cast<ULONG>(n)));
        ULONG count = static_cast<ULONG>(n);
        IPT ipt = 0;
        const ULONG copied = LONGFROMMR(WinSendMsg(mle, MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&count)));
        EXPECT_EQ(copied, count);
        EXPECT_EQ(static_cast<ULONG>(ipt), count);
        EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\x5A') << "export wrote past the buffer";
        // Drops the guard byte. The minimum keeps a wrong, too large count from lengthening the
        // string with bytes that were never exported.
        buffer.resize(std::min<ULONG>(count, static_cast<ULONG>(n)));
        return buffer;
    }

    // Positions are byte offsets into the text, not character counts. MLFQS_MINMAXSEL packs two of
    // them into one result, the smaller in the low 16 bits.
    ULONG query_sel(ULONG which) { return LONGFROMMR(WinSendMsg(mle, MLM_QUERYSEL, MPFROMLONG(which), MPVOID)); }
    ULONG anchor() { return query_sel(MLFQS_ANCHORSEL); }
    ULONG cursor() { return query_sel(MLFQS_CURSORSEL); }
    // The anchor comes first and the caret second, so a > c makes a backward selection. A position
    // of -1 stands for the end of the text.
    void set_sel(ULONG a, ULONG c) { WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(a), MPFROMLONG(c)); }

    void type(std::string_view utf8)
    {
        session.driver().type_text(utf8);
        session.pump();
    }
    void key(USHORT vk, USHORT shifts = 0)
    {
        session.driver().press_key(vk, shifts);
        session.pump();
    }
    // Sends a character with the Ctrl flag, not a virtual key; key() is the way to Ctrl with Home,
    // Insert and the like.
    void ctrl(char32_t ch)
    {
        session.driver().press_char(ch, KC_CTRL);
        session.pump();
    }

    // Notifications with code `code` the owner got from the control.
    std::size_t notifications(USHORT code)
    {
        std::size_t n = 0;
        // The low word of mp1 holds the control's id and the high word the notification code. The
        // count runs from SetUp or the last clear of the log, so successive checks in a test see
        // it grow.
        for (const auto& m : recorded_for(client, WM_CONTROL))
            if ((m.mp1 & 0xFFFF) == k_mle_id && (m.mp1 >> 16) == code)
                ++n;
        return n;
    }
    // True when a key went down at the owner with these flags (among others) and this virtual
    // key or character.
    bool owner_got(USHORT flags, USHORT vk, USHORT ch = 0)
    {
        // mp1 carries the key flags in its low word; mp2 carries the virtual key in its high word
        // and the character in its low word. Key releases are skipped, and flags beyond those
        // asked for do not matter. A ch of 0 means any character, while vk is always compared, so
        // a character key is looked for with vk 0.
        for (const auto& m : recorded_for(client, WM_CHAR)) {
            const auto got_flags = static_cast<USHORT>(m.mp1 & 0xFFFF);
            if (!(got_flags & KC_KEYUP) && (got_flags & flags) == flags && (m.mp2 >> 16) == vk &&
                (ch == 0 || (m.mp2 & 0xFFFF) == ch))
                return true;
        }
        return false;
    }

    // Text-area points in control coordinates (lower-left origin).
    POINTL top_left_text() { return {8, 150 - 8}; }

    HeadlessSession session;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND mle = NULLHANDLE;
};

// --- The editor's set-up and read-back ----------------------------------------------------------

TEST_F(MleTest, EditorSetupAndReadBackGiveTheBytesBackUnchanged)
{
    // Each entry would come back altered if the control normalised line ends, repaired invalid
    // UTF-8 or dropped control characters. The last one fills the limit exactly, 16383 bytes, and
    // must still go in whole.
    const std::string cases[] = {
        "one line",
        "windows\r\nline ends\r\n",
        "lone\rcarriage\rreturns and\nfeeds\n\r",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87",
        "latin-1 \xE9t\xE9 and stray \x80\xFF bytes, cut \xE2\x82 sequence",
        "\ttabs\tand \x01 control \x7F bytes",
        std::string(k_editor_limit, 'x'),
    };
    for (const std::string& start : cases) {
        SCOPED_TRACE(start.substr(0, 40));
        // The import inserts at position 0 without emptying the control, so without this the
        // previous case's text would still follow the new one.
        WinSetWindowText(mle, "");
        EXPECT_EQ(setup(start), start.size());
        // Lengths are in bytes as stored: CR LF counts as two and an invalid byte as one.
        EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID)), start.size());
        EXPECT_EQ(text(), start);
        // The second reading, through the window text.
        std::string again(start.size() + 1, '\0');
        // The size passed includes room for the terminator, while the returned count leaves it
        // out. Hence one byte more is allocated here and trimmed off before the comparison.
        EXPECT_EQ(WinQueryWindowText(mle, static_cast<LONG>(again.size()), again.data()),
                  static_cast<LONG>(start.size()));
        again.resize(start.size());
        EXPECT_EQ(again, start);
        EXPECT_EQ(WinQueryWindowTextLength(mle), static_cast<LONG>(start.size()));
    }
}

TEST_F(MleTest, ImportStopsAtNulAndAtTheLimitOnACharacterBoundary)
{
    // The explicit length of 12 (6 + 1 + 5) keeps the NUL and the word after it in the string;
    // built from the bare literal it would end at "before" and test nothing.
    EXPECT_EQ(setup(std::string("before\0after", 12)), 6u);
    EXPECT_EQ(text(), "before");

    // 8192 two-byte characters are 16384 bytes: the last one does not fit in 16383.
    std::string wide;
    for (int i = 0; i < 8192; ++i)
        wide += "\xC3\xA9";
    WinSetWindowText(mle, "");
    // 8191 characters make 16382 bytes. One byte of room is left, and filling it with half a
    // character would break the text.
    EXPECT_EQ(setup(wide), 16382u);
    EXPECT_EQ(text(), wide.substr(0, 16382));
}

TEST_F(MleTest, ExportInPiecesThroughASmallBufferJoinsToTheText)
{
    // 13 bytes in all: 1 for a, 2 for CR LF, 1 for b, 3 for the euro sign, 1 for the stray byte, 4
    // for the emoji and 1 for z. Pieces of at most 5 bytes therefore cannot line up with the whole
    // text.
    const std::string start = "a\r\nb\xE2\x82\xAC\xFF\xF0\x9F\x98\x80z";
    setup(start);
    char buffer[6];
    std::memset(buffer, '#', sizeof buffer);
    // Announces 5 of the 6 bytes; the sixth keeps its '#' and shows an export that writes too far.
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(5));
    std::string joined;
    IPT ipt = 0;
    // The export advances ipt, so each round continues where the last one stopped, and a count of
    // 0 marks the end. The bound turns an export that never gets there into a failure instead of a
    // hang.
    for (int guard = 0; guard < 100; ++guard) {
        ULONG count = 1000;  // more than the buffer holds: the buffer's size wins
        const ULONG copied = LONGFROMMR(WinSendMsg(mle, MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&count)));
        EXPECT_EQ(copied, count);
        EXPECT_LE(count, 5u);
        EXPECT_EQ(buffer[5], '#');
        if (count == 0)
            break;
        joined.append(buffer, count);
    }
    EXPECT_EQ(joined, start);
    EXPECT_EQ(static_cast<std::size_t>(ipt), start.size());
    // A given length is answered as it is when that much text follows: 4 bytes from position 3.
    // With -1 the answer is the remainder, 13 - 3 = 10.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(3), MPFROMLONG(4))), 4u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(3), MPFROMLONG(static_cast<ULONG>(-1)))),
              start.size() - 3);
}

TEST_F(MleTest, WindowTextSetsAndReadsTheControlsText)
{
    HWND named = WinCreateWindow(client, WC_MLE, "given at creation", WS_VISIBLE, 0, 0, 100, 50, client, HWND_TOP, 102,
                                 nullptr, nullptr);
    ASSERT_NE(named, NULLHANDLE);
    // The text passed to WinCreateWindow becomes the content: 17 bytes, with no terminator
    // counted.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(named, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID)), 17u);

    EXPECT_TRUE(WinSetWindowText(mle, "new \xC3\xA9 text"));
    EXPECT_EQ(text(), "new \xC3\xA9 text");
    char small[5];
    // Five bytes hold four of text and the terminator, and the terminator is not in the returned
    // count.
    EXPECT_EQ(WinQueryWindowText(mle, sizeof small, small), 4);
    EXPECT_STREQ(small, "new ");
}

// --- Selection by message ----------------------------------------------------------------------

TEST_F(MleTest, SetSelClampsAndKeepsOffCharacterMiddles)
{
    // Offsets: a at 0, the euro sign at 1 to 3, CR at 4, LF at 5, b at 6, end at 7.
    setup("a\xE2\x82\xAC\r\nb");
    // Both positions fall inside a unit and move back to its start: 2 lies within the euro sign
    // and becomes 1, 5 lies between CR and LF and becomes 4.
    set_sel(2, 5);
    EXPECT_EQ(anchor(), 1u);
    EXPECT_EQ(cursor(), 4u);
    EXPECT_EQ(query_sel(MLFQS_MINMAXSEL), (4u << 16) | 1u);
    // A backward selection, anchor 7 and caret 0. The minimum and maximum queries must put the two
    // in order whatever the direction.
    set_sel(static_cast<ULONG>(-1), 0);
    EXPECT_EQ(anchor(), 7u);
    EXPECT_EQ(query_sel(MLFQS_MINSEL), 0u);
    EXPECT_EQ(query_sel(MLFQS_MAXSEL), 7u);
}

TEST_F(MleTest, EditingMessagesAnswerWhatTheyDid)
{
    auto send = [&](ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
        return LONGFROMMR(WinSendMsg(mle, msg, mp1, mp2));
    };
    setup("hello world");
    // An import counts as a change but leaves nothing to undo.
    EXPECT_FALSE(send(MLM_QUERYUNDO));
    EXPECT_TRUE(send(MLM_QUERYCHANGED));  // the import changed it
    EXPECT_TRUE(send(MLM_SETCHANGED, MPFROMLONG(FALSE)));
    EXPECT_FALSE(send(MLM_QUERYCHANGED));

    set_sel(0, 5);
    // Replaces the selected "hello" and answers the 7 bytes inserted, not the net growth of 2.
    EXPECT_EQ(send(MLM_INSERT, MPFROMP("goodbye")), 7u);
    EXPECT_EQ(text(), "goodbye world");
    EXPECT_TRUE(send(MLM_QUERYCHANGED));
    // Asks for 100 bytes from position 7, but just the 6 of " world" are there; the answer is what
    // was really deleted.
    EXPECT_EQ(send(MLM_DELETE, MPFROMLONG(7), MPFROMLONG(100)), 6u);
    EXPECT_EQ(text(), "goodbye");
    EXPECT_TRUE(send(MLM_QUERYUNDO));
    // Takes back the deletion alone. The insertion before it is a separate step and stays.
    EXPECT_TRUE(send(MLM_UNDO));
    EXPECT_EQ(text(), "goodbye world");

    session.driver().peer_sets_clipboard("xyz");
    session.pump();
    set_sel(0, 0);
    EXPECT_EQ(send(MLM_PASTE), 3u);
    EXPECT_EQ(text(), "xyzgoodbye world");
    // Full to the limit, a paste whose first character does not fit leaves the selection alone.
    send(MLM_SETTEXTLIMIT, MPFROMLONG(16));
    session.driver().peer_sets_clipboard("\xE2\x82\xAC");
    session.pump();
    // The text is 16 bytes long, exactly the limit. Replacing the selected x would free one byte,
    // and the euro sign needs three. Nothing can go in, so the x must not be deleted either.
    set_sel(0, 1);
    EXPECT_EQ(send(MLM_PASTE), 0u);
    EXPECT_EQ(text(), "xyzgoodbye world");
    send(MLM_SETTEXTLIMIT, MPFROMLONG(k_editor_limit));

    // The answer is the state before the call: FALSE the first time, TRUE once the control has
    // been made read-only.
    EXPECT_FALSE(send(MLM_SETREADONLY, MPFROMLONG(TRUE)));
    EXPECT_TRUE(send(MLM_SETREADONLY, MPFROMLONG(FALSE)));
    EXPECT_TRUE(send(MLM_FORMAT, MPFROMLONG(MLFIE_NOTRANS)));
    EXPECT_EQ(send(MLM_QUERYTEXTLIMIT), k_editor_limit);
}

// --- Typing and keys ---------------------------------------------------------------------------

TEST_F(MleTest, SurrogateHalvesOnlyMakeACharacterInPairs)
{
    setup("");
    // Sends WM_CHAR directly, one UTF-16 unit at a time with no virtual key, because type() takes
    // whole characters and could not produce a lone half.
    auto unit = [&](USHORT u) { WinSendMsg(mle, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT(u, 0)); };
    unit(0xD83D);  // a high half left alone
    unit('a');
    // The high half sent earlier must not pair with this one, since the 'a' came between them.
    // Only the adjacent pair below gives a character, U+1F600, stored as four bytes.
    unit(0xDE00);  // a low half alone
    unit(0xD83D);
    unit(0xDE00);
    EXPECT_EQ(text(), "a\xF0\x9F\x98\x80");
}

TEST_F(MleTest, TabGoesToTheOwnerWithIgnoreTab)
{
    HWND plain = WinCreateWindow(client, WC_MLE, "", WS_VISIBLE | MLS_IGNORETAB, 0, 0, 100, 40, client, HWND_TOP, 103,
                                 nullptr, nullptr);
    ASSERT_NE(plain, NULLHANDLE);
    WinSetFocus(HWND_DESKTOP, plain);
    // Leaves just what follows from the Tab in the log, so that owner_got() cannot match an
    // earlier message.
    recorded().clear();
    key(VK_TAB);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(plain, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID)), 0u);
    EXPECT_TRUE(owner_got(KC_VIRTUALKEY, VK_TAB));
}

TEST_F(MleTest, TypingInsertsUtf8AndEnterInsertsALineFeed)
{
    setup("");
    type("h\xC3\xA9llo \xF0\x9F\x98\x80");  // the emoji arrives as two surrogate halves
    key(VK_NEWLINE);
    key(VK_ENTER, KC_CTRL);  // Ctrl+Enter is a plain Enter to the control
    type("x");
    key(VK_TAB);
    // Both Enter keys insert a bare LF rather than CR LF. The Tab goes in as a character because
    // this control was created without MLS_IGNORETAB.
    EXPECT_EQ(text(), "h\xC3\xA9llo \xF0\x9F\x98\x80\n\nx\t");
    EXPECT_GT(notifications(MLN_CHANGE), 0u);
}

TEST_F(MleTest, EditingKeysWorkByCharacters)
{
    // One row of the table: a start text, a caret position, the keys pressed in order, and the
    // text and selection they must leave.
    struct Case {
        const char* name;
        // Where a hex escape is followed by a letter from a to f or a digit, the rows split the
        // literal in two; otherwise the compiler would read that character as part of the escape.
        std::string start;
        // A byte offset: in the first row, 5 is the position after the one-byte a and the
        // four-byte emoji.
        ULONG caret;
        std::vector<std::pair<USHORT, USHORT>> keys;  // virtual key, shifts
        std::string expected;
        // Also byte offsets. In the row with the short middle line, the caret starts in column 5,
        // stops at the end of "ab" and must return to column 5 below: the third line starts at 10,
        // so 15. In the alt+backspace row, one undo brings back both deleted letters, so a run of
        // backspaces is a single step.
        ULONG expected_anchor, expected_cursor;
    };
    // clang-format off
    const Case cases[] = {
        {"backspace over a 4-byte character", "a\xF0\x9F\x98\x80" "b", 5, {{VK_BACKSPACE, 0}}, "ab", 1, 1},
        {"backspace over CR LF", "a\r\nb", 3, {{VK_BACKSPACE, 0}}, "ab", 1, 1},
        {"delete an invalid byte", "a\xFF" "b", 1, {{VK_DELETE, 0}}, "ab", 1, 1},
        {"delete a selection made with Shift+Right", "abcd", 1, {{VK_RIGHT, KC_SHIFT}, {VK_RIGHT, KC_SHIFT}, {VK_DELETE, 0}}, "ad", 1, 1},
        {"right steps over a whole euro sign", "\xE2\x82\xAC", 0, {{VK_RIGHT, 0}}, "\xE2\x82\xAC", 3, 3},
        {"ctrl+backspace deletes a word", "one two", 7, {{VK_BACKSPACE, KC_CTRL}}, "one ", 4, 4},
        {"ctrl+delete deletes to the next word", "one two", 0, {{VK_DELETE, KC_CTRL}}, "two", 0, 0},
        {"home and shift+end select the line", "ab\ncd", 4, {{VK_HOME, 0}, {VK_END, KC_SHIFT}}, "ab\ncd", 3, 5},
        {"ctrl+home, ctrl+shift+end select all", "ab\ncd", 4, {{VK_HOME, KC_CTRL}, {VK_END, KC_CTRL | KC_SHIFT}}, "ab\ncd", 0, 5},
        {"ctrl+right by words", "one, two", 0, {{VK_RIGHT, KC_CTRL}, {VK_RIGHT, KC_CTRL}}, "one, two", 5, 5},
        {"left collapses a selection to its start", "abcd", 3, {{VK_LEFT, KC_SHIFT}, {VK_LEFT, KC_SHIFT}, {VK_LEFT, 0}}, "abcd", 1, 1},
        {"alt+backspace undoes", "abc", 3, {{VK_BACKSPACE, 0}, {VK_BACKSPACE, 0}, {VK_BACKSPACE, KC_ALT}}, "abc", 3, 3},
        {"up and down keep the column", "abcdef\nab\nabcdef", 5, {{VK_DOWN, 0}, {VK_DOWN, 0}}, "abcdef\nab\nabcdef", 15, 15},
        {"down on the last line goes to the end", "abc\nde", 1, {{VK_DOWN, 0}, {VK_DOWN, 0}}, "abc\nde", 6, 6},
        {"up on the first line goes to the start", "abc\nde", 2, {{VK_UP, 0}}, "abc\nde", 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinSetWindowText(mle, "");
        setup(c.start);
        // An empty selection, anchor and caret together, so a row that ends with the two apart
        // owes it to its Shift keys.
        set_sel(c.caret, c.caret);
        for (const auto& [vk, shifts] : c.keys)
            key(vk, shifts);
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(anchor(), c.expected_anchor);
        EXPECT_EQ(cursor(), c.expected_cursor);
    }
}

TEST_F(MleTest, WordKeysStopAtUnicodeWordEdgesInEveryScript)
{
    // The same kind of table with one key per row, for text where byte values alone do not tell
    // letters from punctuation.
    struct Case {
        const char* name;
        std::string start;
        ULONG caret;
        std::pair<USHORT, USHORT> key;  // virtual key, shifts
        std::string expected;
        // A byte offset. In the fullwidth row each character takes three bytes, so deleting the
        // last two from 15 leaves 9. In the Greek row the caret starts at 6, right behind the
        // two-byte mark, and must land on 4, between the word and the mark.
        ULONG expected_cursor;
    };
    // clang-format off
    const Case cases[] = {
        {"ctrl+right stops before an emoji", "abc\xF0\x9F\x98\x80" "def", 0, {VK_RIGHT, KC_CTRL}, "abc\xF0\x9F\x98\x80" "def", 3},
        {"ctrl+backspace stops at a fullwidth comma", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", 15,
         {VK_BACKSPACE, KC_CTRL}, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C", 9},
        {"ctrl+delete takes a cyrillic word, not the sign after it", "\xD0\xB4\xD0\xBE\xD0\xBC\xE2\x84\x96" "5", 0,
         {VK_DELETE, KC_CTRL}, "\xE2\x84\x96" "5", 0},
        {"ctrl+left stops after a greek question mark", "\xCF\x84\xCE\xB9\xCD\xBE \xCE\xBD\xCE\xB1\xCE\xB9", 6,
         {VK_LEFT, KC_CTRL}, "\xCF\x84\xCE\xB9\xCD\xBE \xCE\xBD\xCE\xB1\xCE\xB9", 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinSetWindowText(mle, "");
        setup(c.start);
        set_sel(c.caret, c.caret);
        key(c.key.first, c.key.second);
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(cursor(), c.expected_cursor);
    }
}

TEST_F(MleTest, SelectAllAndUndoByControlKeys)
{
    setup("some text");
    ctrl('a');
    EXPECT_EQ(query_sel(MLFQS_MINSEL), 0u);
    EXPECT_EQ(query_sel(MLFQS_MAXSEL), 9u);
    // The first letter replaces the whole selection and the others follow it. A single undo must
    // then restore all nine bytes, so replacement and typing form one step.
    type("new");
    EXPECT_EQ(text(), "new");
    ctrl('z');
    EXPECT_EQ(text(), "some text");
    ctrl('z');  // the imported text is not undone
    EXPECT_EQ(text(), "some text");
}

TEST_F(MleTest, KeysTheControlDoesNotUseReachTheOwner)
{
    setup("text");
    recorded().clear();
    // These are near neighbours of keys the control does use: plain Enter and Tab insert text, and
    // Ctrl with a, c, v, x or z is a command. The modified or unassigned forms must go on to the
    // owner and leave the text alone.
    key(VK_F2);
    key(VK_ESC);
    key(VK_NEWLINE, KC_ALT);
    key(VK_TAB, KC_SHIFT);
    ctrl('q');
    EXPECT_TRUE(owner_got(KC_VIRTUALKEY, VK_F2));
    EXPECT_TRUE(owner_got(KC_VIRTUALKEY, VK_ESC));
    EXPECT_TRUE(owner_got(KC_VIRTUALKEY | KC_ALT, VK_NEWLINE));
    EXPECT_TRUE(owner_got(KC_VIRTUALKEY | KC_SHIFT, VK_TAB));
    EXPECT_TRUE(owner_got(KC_CHAR | KC_CTRL, 0, 'q'));
    EXPECT_EQ(text(), "text");
}

TEST_F(MleTest, ReadOnlyAndDisabledTakeNoEdits)
{
    setup("fixed");
    WinSendMsg(mle, MLM_SETREADONLY, MPFROMLONG(TRUE), MPVOID);
    type("x");
    key(VK_BACKSPACE);
    // Selecting and copying change nothing in the text, so they keep working while the control is
    // read-only.
    ctrl('a');
    ctrl('c');
    EXPECT_EQ(text(), "fixed");
    EXPECT_EQ(session.driver().peer_clipboard(), std::optional<std::string>("fixed"));

    WinSendMsg(mle, MLM_SETREADONLY, MPFROMLONG(FALSE), MPVOID);
    WinEnableWindow(mle, FALSE);
    type("y");
    EXPECT_EQ(text(), "fixed");
    WinEnableWindow(mle, TRUE);
    // The typing below needs the focus on the control again after it was disabled.
    WinSetFocus(HWND_DESKTOP, mle);
    // The text is still selected from the Ctrl+A above. Without moving the caret to the end, the
    // "!" would replace it.
    key(VK_END, KC_CTRL);
    type("!");
    EXPECT_EQ(text(), "fixed!");
}

// --- Limit -------------------------------------------------------------------------------------

TEST_F(MleTest, TheLimitRefusesTypingAndCutsPastesAtCharacterBoundaries)
{
    setup("ab");
    WinSendMsg(mle, MLM_SETTEXTLIMIT, MPFROMLONG(6), MPVOID);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYTEXTLIMIT, MPVOID, MPVOID)), 6u);
    key(VK_END, KC_CTRL);
    // After "abcd" there are 2 bytes of room. The euro sign is refused whole, with one overflow
    // notification.
    type("cd\xE2\x82\xAC");  // the euro sign (3 bytes) does not fit after "abcd"
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(notifications(MLN_OVERFLOW), 1u);

    // Four bytes for the 2 that are left: the first character fits and the second is cut off. The
    // paste still reports an overflow, which brings the running count to 2.
    session.driver().peer_sets_clipboard("\xC3\xA9\xC3\xA9");
    session.pump();
    key(VK_INSERT, KC_SHIFT);
    EXPECT_EQ(text(), "abcd\xC3\xA9");
    EXPECT_EQ(notifications(MLN_OVERFLOW), 2u);

    // A limit lowered below the length is kept: the text may shrink, not grow.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(mle, MLM_SETTEXTLIMIT, MPFROMLONG(2), MPVOID)));
    type("z");
    EXPECT_EQ(text(), "abcd\xC3\xA9");
    // Removes both bytes of the last character, from 6 to 4. That is still above the limit of 2,
    // but shrinking is allowed.
    key(VK_BACKSPACE);
    EXPECT_EQ(text(), "abcd");
}

// --- Clipboard ---------------------------------------------------------------------------------

TEST_F(MleTest, CutCopyAndPasteGoThroughTheSystemClipboard)
{
    setup("alpha beta\r\ngamma");
    set_sel(6, 12);  // "beta\r\n"
    ctrl('c');
    EXPECT_EQ(session.driver().peer_clipboard(), std::optional<std::string>("beta\r\n"));
    // Copying left the selection in place, so the cut takes the same bytes. The CR LF goes with
    // them and the two lines join.
    ctrl('x');
    EXPECT_EQ(text(), "alpha gamma");
    key(VK_END, KC_CTRL);
    ctrl('v');
    EXPECT_EQ(text(), "alpha gammabeta\r\n");

    // Another program's text, pasted with Shift+Insert over a selection.
    session.driver().peer_sets_clipboard("\xE2\x82\xAC\xFF");
    session.pump();
    // Selects "alpha". The paste must replace it and carry the invalid byte through the clipboard
    // unchanged.
    set_sel(0, 5);
    key(VK_INSERT, KC_SHIFT);
    EXPECT_EQ(text(), "\xE2\x82\xAC\xFF gammabeta\r\n");

    set_sel(0, 3);
    key(VK_INSERT, KC_CTRL);
    EXPECT_EQ(session.driver().peer_clipboard(), std::optional<std::string>("\xE2\x82\xAC"));
    key(VK_DELETE, KC_SHIFT);
    EXPECT_EQ(text(), "\xFF gammabeta\r\n");
    EXPECT_EQ(session.driver().peer_clipboard(), std::optional<std::string>("\xE2\x82\xAC"));

    // By message too.
    set_sel(1, 7);
    // Offset 0 is the stray byte, so 1 to 7 covers the space and "gamma", 6 bytes. Copying and
    // clearing both answer that number.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_COPY, MPVOID, MPVOID)), 6u);
    EXPECT_EQ(session.driver().peer_clipboard(), std::optional<std::string>(" gamma"));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_CLEAR, MPVOID, MPVOID)), 6u);
    EXPECT_EQ(text(), "\xFF"
                      "beta\r\n");
}

// --- Mouse -------------------------------------------------------------------------------------

TEST_F(MleTest, ClickPlacesTheCaretDragAndDoubleClickSelect)
{
    setup("first line\nsecond line");
    const POINTL start = top_left_text();
    // Three pixels left of the reference point, so that the click falls at or before the first
    // character's near half and resolves to 0.
    session.click(mle, start.x - 3, start.y);
    session.pump();
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(anchor(), 0u);

    // A click in the empty space beside a line goes to that line's end, 10, before the line feed
    // and not past it.
    session.click(mle, 250, start.y);  // right of the first line's end
    session.pump();
    EXPECT_EQ(cursor(), 10u);

    // Drag from the start of the first line down to the second.
    session.press(mle, start.x - 3, start.y);
    // 20 pixels lower is the second line, and x = 250 is right of its end, so the caret goes to 11
    // + 11 = 22.
    session.move(mle, 250, start.y - 20);
    session.pump();
    // The capture keeps mouse messages coming to the control when the pointer leaves it during a
    // drag; it must be given back when the button is released.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), mle);
    session.release(mle, 250, start.y - 20);
    session.pump();
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(anchor(), 0u);
    EXPECT_EQ(cursor(), 22u);

    // Shift+click extends from the anchor.
    session.click(mle, start.x - 3, start.y, 1, KC_SHIFT);
    session.pump();
    EXPECT_EQ(anchor(), 0u);
    EXPECT_EQ(cursor(), 0u);

    session.double_click(mle, start.x + 20, start.y - 20);  // on "second"
    session.pump();
    // "second" occupies 11 to 17. The space after it is not part of the selection.
    EXPECT_EQ(query_sel(MLFQS_MINSEL), 11u);
    EXPECT_EQ(query_sel(MLFQS_MAXSEL), 17u);
}

// --- Wrapping and scrolling --------------------------------------------------------------------

std::string long_text()
{
    // Lines of 52 bytes for one-digit numbers and 53 for two-digit ones, line feed included: 10 *
    // 52 + 50 * 53 = 3170 bytes, many times what the control can show.
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "Line " + std::to_string(i) + " of a text long enough to wrap at this width.\n";
    return s;
}

TEST_F(MleTest, TheViewFollowsTheCaretAndScrollsByWheelAndBar)
{
    setup(long_text());
    const POINTL top = top_left_text();
    // Reads the scroll position through a click, and so moves the caret to the top line. Whatever
    // depends on the caret has to be set again afterwards.
    auto first_visible = [&] {
        // The position under the top-left corner of the text: 0 while the view is at the top.
        session.click(mle, top.x - 3, top.y);
        session.pump();
        return cursor();
    };
    EXPECT_EQ(first_visible(), 0u);

    key(VK_END, KC_CTRL);
    // The end of the text is at 3170, so with the last page in view the top line must lie well
    // past 2000.
    EXPECT_GT(first_visible(), 2000u);

    // Far more notches than the text needs; the view must stop at the top.
    session.wheel(mle, 100, 75, 1000);  // all the way up
    session.pump();
    EXPECT_EQ(first_visible(), 0u);

    // Page Down moves the caret about a page down.
    set_sel(0, 0);
    key(VK_PAGEDOWN);
    const ULONG after_page = cursor();
    EXPECT_GT(after_page, 100u);
    EXPECT_LT(after_page, 1500u);

    // A click on the scroll bar's track below the thumb pages down; dragging the thumb to the
    // bottom shows the end.
    session.wheel(mle, 100, 75, 1000);
    session.pump();
    // 292: one pixel in from the right edge for the border, then 7 more into the scroll bar.
    const int bar_x = 300 - 1 - 7;
    session.click(mle, bar_x, 10);
    session.pump();
    const ULONG paged = first_visible();
    EXPECT_GT(paged, 0u);
    // Back to the top, so that the thumb is at the upper end of the track, where the press below
    // expects it.
    session.wheel(mle, 100, 75, 1000);
    session.pump();
    session.press(mle, bar_x, 150 - 10);
    // Far below the window, so the thumb runs into its lower stop wherever exactly it was grabbed.
    session.move(mle, bar_x, -400);
    session.release(mle, bar_x, -400);
    session.pump();
    EXPECT_GT(first_visible(), paged);
}

TEST_F(MleTest, ADragHeldBelowTheFieldKeepsScrollingAndSelecting)
{
    setup(long_text());
    const POINTL top = top_left_text();
    session.press(mle, top.x, top.y);
    session.move(mle, 100, -10);  // just below the control
    session.pump();
    const ULONG first = cursor();
    // Only the clock moves here, not the mouse, so any scrolling has to come from the control's
    // own timer. Pumping after each 50 ms lets a timer that has come due be handled before the
    // next step.
    auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            session.driver().advance(50);
            session.pump();
        }
    };
    tick(10);
    const ULONG held = cursor();
    EXPECT_GT(held, first);
    EXPECT_EQ(anchor(), 0u);

    session.release(mle, 100, -10);
    session.pump();
    tick(10);
    // The same half second that moved the caret before must now leave it alone: releasing the
    // button ends the automatic scrolling.
    EXPECT_EQ(cursor(), held);
}

TEST_F(MleTest, WrappedLinesEndBeforeTheirLastCharacter)
{
    setup(long_text());
    set_sel(0, 0);
    key(VK_END);
    const ULONG end = cursor();
    // The first line wraps: End stays on it, well before its line feed.
    EXPECT_GT(end, 10u);
    EXPECT_LT(end, 53u);
    // At a wrap, one offset could mean both the end of a line and the start of the next. End
    // therefore stops before the line's last character; Right steps over that character onto the
    // next visual line, where Home has nowhere left to go.
    key(VK_RIGHT);
    key(VK_HOME);
    EXPECT_EQ(cursor(), end + 1);  // the next visual line starts after End's position's character
}

TEST_F(MleTest, WithoutWordWrapTheViewFollowsTheCaretSideways)
{
    // No MLS_WORDWRAP, and 120 pixels are too narrow for the text, so the view has to move
    // sideways.
    HWND unwrapped = WinCreateWindow(client, WC_MLE, "", WS_VISIBLE | MLS_BORDER, 10, 10, 120, 40, client, HWND_TOP,
                                     104, nullptr, nullptr);
    ASSERT_NE(unwrapped, NULLHANDLE);
    WinSetWindowText(unwrapped, "a single line far too long to show in a narrow field at once");
    WinSetFocus(HWND_DESKTOP, unwrapped);
    key(VK_END);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(unwrapped, MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL), MPVOID)), 60u);
    // Finds the horizontal scroll position with a click just inside the left border. Unscrolled,
    // it would land near offset 0; scrolled to the end of the 60 bytes, it lands beyond 20.
    session.click(unwrapped, 6, 20);  // the left edge now shows the line's later part
    session.pump();
    EXPECT_GT(LONGFROMMR(WinSendMsg(unwrapped, MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL), MPVOID)), 20u);
    key(VK_HOME);
    session.click(unwrapped, 6, 20);
    session.pump();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(unwrapped, MLM_QUERYSEL, MPFROMLONG(MLFQS_CURSORSEL), MPVOID)), 0u);
}

// --- Caret blinking ----------------------------------------------------------------------------

TEST_F(MleTest, TheCaretBlinksOnlyWithFocusAndRestsWhenIdle)
{
    // Installed on the finished control, so whatever timers it handled during set-up are not in
    // the count.
    g_mle_proc = WinSubclassWindow(mle, counting_proc);
    ASSERT_NE(g_mle_proc, nullptr);
    // Moves the clock on in steps of 100 ms and pumps after each, so the control sees its timer at
    // about the time it falls due.
    auto run_for = [&](int ms) {
        for (int t = 0; t < ms; t += 100) {
            session.driver().advance(100);
            session.pump();
        }
    };
    g_timer_messages = 0;
    type("a");
    run_for(2000);
    EXPECT_GE(g_timer_messages, 3);  // blinking

    run_for(6000);
    // By now 8 seconds have passed since the last key. The timer must have stopped within that
    // time, and five more seconds must not add a single message.
    const int rested = g_timer_messages;
    run_for(5000);
    EXPECT_EQ(g_timer_messages, rested);  // idle: the timer stopped

    type("b");
    run_for(1000);
    EXPECT_GT(g_timer_messages, rested);  // input wakes it

    WinSetFocus(HWND_DESKTOP, client);
    session.pump();
    // Taken after the pump, so that messages handled during the focus change are not held against
    // the unfocused control.
    const int unfocused = g_timer_messages;
    run_for(3000);
    EXPECT_EQ(g_timer_messages, unfocused);
}

// --- Robustness --------------------------------------------------------------------------------

// Random keys, clicks and pastes: the text stays within the limit with no NUL, and the caret and
// anchor stay on character boundaries of the bytes the control gives back.
TEST_F(MleTest, RandomInputNeverCorruptsTheText)
{
    setup("start \xE2\x82\xAC\r\n\xFF end");
    // Low enough for random typing and pasting to run into the limit, which makes the cutting of
    // text part of the test.
    WinSendMsg(mle, MLM_SETTEXTLIMIT, MPFROMLONG(300), MPVOID);
    // A fixed seed, so a failing step can be met again by running the test once more.
    std::mt19937 rng(4242);
    const USHORT vkeys[] = {VK_LEFT,     VK_RIGHT,     VK_UP,     VK_DOWN,    VK_HOME, VK_END,   VK_PAGEUP,
                            VK_PAGEDOWN, VK_BACKSPACE, VK_DELETE, VK_NEWLINE, VK_TAB,  VK_INSERT};
    const USHORT shifts[] = {0, KC_SHIFT, KC_CTRL, KC_CTRL | KC_SHIFT, KC_ALT};
    // Besides whole characters there are bytes that are not valid UTF-8 and the first two of the
    // euro sign's three bytes.
    const char* pastes[] = {
        "x", "\xC3\xA9\xE2\x82\xAC", "\r\n", "\xFF\xFE", "\xE2\x82", "\xF0\x9F\x98\x80 long paste text "};
    const char* typed[] = {"a", " ", "\xC3\xB6", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD"};
    for (int step = 0; step < 400; ++step) {
        // Keys have two of the six values and so come up twice as often as any other action.
        switch (rng() % 6) {
        case 0:
        case 1: session.driver().press_key(vkeys[rng() % std::size(vkeys)], shifts[rng() % std::size(shifts)]); break;
        case 2: session.driver().type_text(typed[rng() % std::size(typed)]); break;
        case 3:
            session.driver().peer_sets_clipboard(std::string(pastes[rng() % std::size(pastes)]));
            // Paste, copy, cut, select all or undo. The clipboard text set just before goes in
            // only when v is drawn.
            session.driver().press_char(U"vcxaz"[rng() % 5], KC_CTRL);
            break;
        case 4:
            // Any point of the 300 by 150 control, the border and the scroll bar included.
            session.click(mle, static_cast<int>(rng() % 300), static_cast<int>(rng() % 150), 1,
                          rng() % 2 ? KC_SHIFT : 0);
            break;
        case 5: session.double_click(mle, static_cast<int>(rng() % 300), static_cast<int>(rng() % 150)); break;
        }
        session.pump();
        const std::string bytes = text();
        ASSERT_LE(bytes.size(), 300u);
        ASSERT_EQ(bytes.find('\0'), std::string::npos);
        // Works out the character boundaries afresh from the exported bytes. The control's
        // positions are thus checked against the text itself, not against anything the control
        // remembers about it. ASSERT ends the test at the first bad step, since later ones would
        // only repeat the damage.
        pm::TextDocument check;
        std::size_t ipt = 0;
        check.import(ipt, bytes);
        ASSERT_TRUE(check.is_boundary(anchor())) << "step " << step;
        ASSERT_TRUE(check.is_boundary(cursor())) << "step " << step;
    }
}

// --- Rendering ---------------------------------------------------------------------------------

TEST_F(MleTest, RendersWrappedTextWithASelection)
{
    setup("A clipboard entry being edited: the text wraps at the field's width, so long lines stay "
          "readable.\nSecond paragraph, caf\xC3\xA9 \xE2\x82\xAC, with a stray \xFF byte.\r\n"
          "Third line after CR LF.\n\n" +
          long_text());
    // The first line's feed is at 97, so 36 to 120 runs from the word "text" into the second
    // paragraph.
    set_sel(36, 120);  // across the first line end
    session.pump();
    // Checks that a picture was written; its pixels are not compared, so the look has to be judged
    // by eye.
    EXPECT_FALSE(session.save_png(mle, "mle_wrapped_selection").empty());

    // Without the focus the selection stays, in its quieter colour, and the caret goes.
    WinSetFocus(HWND_DESKTOP, client);
    session.pump();
    EXPECT_FALSE(session.save_png(mle, "mle_unfocused_selection").empty());
}

}  // namespace
