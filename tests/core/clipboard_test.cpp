// The clipboard store: its lock, ownership of handed-over memory, the viewer, bad calls, and
// the shared memory behind it.
#include "tests/core/core_fixture.h"

#include <cstring>

namespace ravlet_test {
namespace {

class Clipboard : public CoreTest {
protected:
    static constexpr ULONG k_flags = PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE;

    // A shared block holding `text` and its terminator.
    static char* shared_copy(const char* text)
    {
        void* p = nullptr;
        if (DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(std::strlen(text) + 1), k_flags) != NO_ERROR)
            return nullptr;
        std::strcpy(static_cast<char*>(p), text);
        return static_cast<char*>(p);
    }

    // The text the clipboard holds now, read as the application does; nullopt for none.
    std::optional<std::string> read_clipboard()
    {
        if (!WinOpenClipbrd(hab()))
            return std::nullopt;
        std::optional<std::string> text;
        if (ULONG_PTR p = WinQueryClipbrdData(hab(), CF_TEXT))
            text = reinterpret_cast<const char*>(p);
        WinCloseClipbrd(hab());
        return text;
    }

    // Empties the clipboard and hands it `text`; the result of WinSetClipbrdData.
    bool publish(char* block)
    {
        if (!WinOpenClipbrd(hab()))
            return false;
        WinEmptyClipbrd(hab());
        const bool ok = WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(block), CF_TEXT, CFI_POINTER);
        WinCloseClipbrd(hab());
        return ok;
    }
};

TEST_F(Clipboard, OneOpenerAtATime)
{
    EXPECT_TRUE(WinOpenClipbrd(hab()));
    EXPECT_FALSE(WinOpenClipbrd(hab()));
    EXPECT_TRUE(WinCloseClipbrd(hab()));
    EXPECT_FALSE(WinCloseClipbrd(hab()));
    EXPECT_TRUE(WinOpenClipbrd(hab()));
    EXPECT_TRUE(WinCloseClipbrd(hab()));
}

TEST_F(Clipboard, AcceptedMemoryBelongsToTheClipboardUntilEmptied)
{
    char* block = shared_copy("first text");
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(WinOpenClipbrd(hab()));
    ASSERT_TRUE(WinEmptyClipbrd(hab()));
    ASSERT_TRUE(WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(block), CF_TEXT, CFI_POINTER));
    EXPECT_EQ(WinQueryClipbrdData(hab(), CF_TEXT), reinterpret_cast<ULONG_PTR>(block));
    ULONG info = 0;
    EXPECT_TRUE(WinQueryClipbrdFmtInfo(hab(), CF_TEXT, &info));
    EXPECT_EQ(info, CFI_POINTER);
    // Handed over: neither freed nor handed over twice by its former owner.
    EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(block), CF_TEXT, CFI_POINTER));
    ASSERT_TRUE(WinCloseClipbrd(hab()));
    EXPECT_EQ(driver().peer_clipboard(), std::optional<std::string>("first text"));
    EXPECT_EQ(read_clipboard(), std::optional<std::string>("first text"));

    // Emptying releases it (the store frees it with DosFreeMem): the address is unknown after.
    ASSERT_TRUE(WinOpenClipbrd(hab()));
    ASSERT_TRUE(WinEmptyClipbrd(hab()));
    EXPECT_EQ(WinQueryClipbrdData(hab(), CF_TEXT), 0u);
    WinCloseClipbrd(hab());
    EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);

    // New data replaces what was there, releasing it too.
    char* second = shared_copy("second");
    char* third = shared_copy("third");
    ASSERT_TRUE(publish(second));
    ASSERT_TRUE(WinOpenClipbrd(hab()));
    ASSERT_TRUE(WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(third), CF_TEXT, CFI_POINTER));
    WinCloseClipbrd(hab());
    EXPECT_EQ(DosFreeMem(second), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(read_clipboard(), std::optional<std::string>("third"));
}

TEST_F(Clipboard, RefusedDataStaysWithTheCaller)
{
    char* block = shared_copy("refused");
    driver().refuse_clipboard(true);
    EXPECT_FALSE(publish(block));
    EXPECT_EQ(read_clipboard(), std::nullopt);
    EXPECT_EQ(driver().publish_count(), 0);
    // Still the caller's: it may hand it over again, or free it.
    driver().refuse_clipboard(false);
    EXPECT_TRUE(publish(block));
    EXPECT_EQ(read_clipboard(), std::optional<std::string>("refused"));

    char* other = shared_copy("other");
    driver().refuse_clipboard(true);
    EXPECT_FALSE(publish(other));
    EXPECT_EQ(DosFreeMem(other), NO_ERROR);
}

TEST_F(Clipboard, BadCallsGiveFalseOrZero)
{
    char* good = shared_copy("good");
    char stack_text[] = "not shared";
    void* unterminated = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&unterminated, nullptr, 4, k_flags), NO_ERROR);
    std::memset(unterminated, 'x', 4);
    char* freed = shared_copy("freed");
    ASSERT_EQ(DosFreeMem(freed), NO_ERROR);

    // Closed clipboard.
    EXPECT_FALSE(WinEmptyClipbrd(hab()));
    EXPECT_FALSE(WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(good), CF_TEXT, CFI_POINTER));
    EXPECT_EQ(WinQueryClipbrdData(hab(), CF_TEXT), 0u);

    ASSERT_TRUE(WinOpenClipbrd(hab()));
    struct Case {
        const char* what;
        HAB hab;
        ULONG_PTR data;
        ULONG fmt;
        ULONG info;
    };
    const Case cases[] = {
        {"wrong format", hab(), reinterpret_cast<ULONG_PTR>(good), 2, CFI_POINTER},
        {"handle, not pointer", hab(), reinterpret_cast<ULONG_PTR>(good), CF_TEXT, CFI_HANDLE},
        {"null", hab(), 0, CF_TEXT, CFI_POINTER},
        {"foreign pointer", hab(), reinterpret_cast<ULONG_PTR>(stack_text), CF_TEXT, CFI_POINTER},
        {"inside a block", hab(), reinterpret_cast<ULONG_PTR>(good + 1), CF_TEXT, CFI_POINTER},
        {"no terminator", hab(), reinterpret_cast<ULONG_PTR>(unterminated), CF_TEXT, CFI_POINTER},
        {"freed block", hab(), reinterpret_cast<ULONG_PTR>(freed), CF_TEXT, CFI_POINTER},
        {"stale anchor block", hab() + 1, reinterpret_cast<ULONG_PTR>(good), CF_TEXT, CFI_POINTER},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(WinSetClipbrdData(c.hab, c.data, c.fmt, c.info)) << c.what;
    EXPECT_EQ(WinQueryClipbrdData(hab(), CF_TEXT), 0u);
    EXPECT_EQ(WinQueryClipbrdData(hab(), 2), 0u);
    EXPECT_EQ(WinQueryClipbrdData(hab() + 1, CF_TEXT), 0u);
    EXPECT_FALSE(WinEmptyClipbrd(hab() + 1));
    EXPECT_FALSE(WinCloseClipbrd(hab() + 1));
    ULONG info = 0;
    EXPECT_FALSE(WinQueryClipbrdFmtInfo(hab(), CF_TEXT, &info));
    EXPECT_TRUE(WinCloseClipbrd(hab()));
    EXPECT_FALSE(WinOpenClipbrd(hab() + 1));
    EXPECT_EQ(driver().publish_count(), 0);

    // The refused blocks are still the caller's.
    EXPECT_EQ(DosFreeMem(good), NO_ERROR);
    EXPECT_EQ(DosFreeMem(unterminated), NO_ERROR);
}

TEST_F(Clipboard, SharedMemoryIsZeroedAndChecked)
{
    void* p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 64, k_flags), NO_ERROR);
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_ADDRESS);
    int local = 0;
    EXPECT_EQ(DosFreeMem(&local), ERROR_INVALID_ADDRESS);

    void* q = nullptr;
    EXPECT_EQ(DosAllocSharedMem(&q, nullptr, 0, k_flags), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosAllocSharedMem(&q, nullptr, 8, PAG_READ | PAG_WRITE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosAllocSharedMem(&q, "\\SHAREMEM\\NAMED", 8, k_flags), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosAllocSharedMem(nullptr, nullptr, 8, k_flags), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(q, nullptr);
}

TEST_F(Clipboard, ViewerHearsOfEveryChangeOnceTheLockIsFree)
{
    HWND client = 0;
    make_frame("Viewer", &client);
    ASSERT_TRUE(WinSetClipbrdViewer(hab(), client));
    EXPECT_EQ(WinQueryClipbrdViewer(hab()), client);
    // The viewer reads the clipboard when told, which needs the lock to be free.
    std::vector<std::optional<std::string>> seen;
    handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (hwnd == client && msg == WM_DRAWCLIPBOARD) {
            seen.push_back(read_clipboard());
            return MRFROMLONG(0);
        }
        return std::nullopt;
    };

    // 1. This program publishes: told once, at WinCloseClipbrd.
    char* block = shared_copy("ours");
    ASSERT_TRUE(WinOpenClipbrd(hab()));
    WinEmptyClipbrd(hab());
    WinSetClipbrdData(hab(), reinterpret_cast<ULONG_PTR>(block), CF_TEXT, CFI_POINTER);
    EXPECT_TRUE(seen.empty());
    WinCloseClipbrd(hab());
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"ours"}));

    // 2. Another program changes it: told from the message loop.
    driver().peer_sets_clipboard("theirs");
    session.pump();
    EXPECT_EQ(seen.back(), std::optional<std::string>("theirs"));
    EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);  // released when replaced

    // 3. A change while the clipboard is open waits for the close; the opener reads the old text.
    ASSERT_TRUE(WinOpenClipbrd(hab()));
    driver().peer_sets_clipboard("later");
    session.pump();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(WinQueryClipbrdData(hab(), CF_TEXT)), "theirs");
    WinCloseClipbrd(hab());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), std::optional<std::string>("later"));

    // 4. Text that is not text (an image, say): told, and nothing to read.
    driver().peer_sets_clipboard(std::nullopt);
    session.pump();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), std::nullopt);

    // 5. Opening and closing without a change tells nobody.
    read_clipboard();
    EXPECT_EQ(seen.size(), 4u);

    // 6. Another viewer takes the role; a destroyed viewer holds none.
    HWND other = make_child(client, 9);
    ASSERT_TRUE(WinSetClipbrdViewer(hab(), other));
    EXPECT_EQ(WinQueryClipbrdViewer(hab()), other);
    driver().peer_sets_clipboard("for the other");
    session.pump();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(logged(other, WM_DRAWCLIPBOARD).size(), 1u);
    WinDestroyWindow(other);
    EXPECT_EQ(WinQueryClipbrdViewer(hab()), 0u);
    ASSERT_TRUE(WinSetClipbrdViewer(hab(), 0));
}

TEST_F(Clipboard, PeerTextEndsAtItsFirstNul)
{
    driver().peer_sets_clipboard(std::string("visible\0hidden", 14));
    session.pump();
    EXPECT_EQ(read_clipboard(), std::optional<std::string>("visible"));
}

// A text the program drops is never served again: its own publish of that text is withdrawn,
// the clipboard and the store then hold nothing; another program's text, or another text of
// its own, stays where it is.
TEST_F(Clipboard, ForgottenTextIsWithdrawnOnlyWhenItIsOursOnTheClipboard)
{
    ASSERT_TRUE(publish(shared_copy("ours")));
    EXPECT_FALSE(WinForgetClipbrdText(hab(), "another"));
    EXPECT_EQ(driver().peer_clipboard(), std::optional<std::string>("ours"));
    EXPECT_TRUE(WinForgetClipbrdText(hab(), "ours"));
    EXPECT_EQ(driver().peer_clipboard(), std::nullopt);
    EXPECT_EQ(read_clipboard(), std::nullopt);

    driver().peer_sets_clipboard("theirs");
    session.pump();
    EXPECT_FALSE(WinForgetClipbrdText(hab(), "theirs"));
    EXPECT_EQ(driver().peer_clipboard(), std::optional<std::string>("theirs"));
    EXPECT_EQ(read_clipboard(), std::optional<std::string>("theirs"));
    EXPECT_FALSE(WinForgetClipbrdText(hab(), nullptr));
}

}  // namespace
}  // namespace ravlet_test
