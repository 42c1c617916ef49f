// No text outlives its entry: the real program runs through every way a text enters and
// leaves, then its whole readable memory is searched for the texts that should be gone.
#include "tests/app/app_run.h"

#include "history/history_allocator.h"
#include "history/history_store.h"
#include "platform/privacy/text_arena.h"
#include "tests/support/marker_scan.h"

#include <unistd.h>

#include <string>

namespace ravlet_test {
namespace {

// Which marker each text of the run carries.
enum Marker : int {
    k_deleted,                      // captured, then Delete
    k_short_cleared,                // 15 bytes, then Clear all
    k_long_cleared,                 // 200 bytes, then Clear all
    k_first_of_65,                  // the oldest of 65 texts, dropped by the 65th
    k_edited = k_first_of_65 + 65,  // edited and confirmed, then deleted with its result
    k_typed_confirmed,              // typed into the confirmed edit
    k_cancelled,                    // edited and cancelled, then deleted
    k_typed_cancelled,              // typed into the cancelled edit
    k_paste_target,                 // the entry the paste went into (cancelled), then deleted
    k_pasted,                       // on the clipboard, pasted into the editor, then deleted and replaced
    k_too_long,                     // a 16,384-byte text, refused
    k_final,                        // the last text copied: on the clipboard and in the history
    k_marker_count,
};

class PrivacyTest : public AppRun {
protected:
    void SetUp() override
    {
        AppRun::SetUp();
        // Entry texts in the text arena, as the ravlet program keeps them.
        static constexpr HistoryAllocator k_arena = {
            [](std::size_t size) { return pm::text_arena().allocate(size); },
            [](void* block) { pm::text_arena().release(block); },
        };
        history_set_allocator(&k_arena);
    }

    // Another program copies the text with marker `index`, `length` bytes long.
    void copy_marked(int index, std::size_t length)
    {
        std::string text = m_markers.text_with(index, length);
        driver().peer_sets_clipboard(text);
        wipe_text(text);
    }
    // The user types the marker `index` at the end of the editor's text.
    void type_marked(int index)
    {
        driver().press_key(VK_END, KC_CTRL);
        std::string text = m_markers.text_with(index, MarkerSet::k_marker_length);
        driver().type_text(text);
        wipe_text(text);
    }
    // Selects the first entry with marker `index` and presses Del.
    void delete_marked(int index)
    {
        for (int i = 0; i < g_history.count; ++i) {
            if (m_markers.occurs_in(index, g_history.entries[i])) {
                select_item(i);
                driver().press_key(VK_DELETE);
                return;
            }
        }
        ADD_FAILURE() << "no entry carries marker " << index;
    }
    // Whether the text with marker `index` may still be in memory: it is an entry, or the
    // clipboard's (the other program's copy and the store's).
    bool still_held(int index)
    {
        for (int i = 0; i < g_history.count; ++i)
            if (m_markers.occurs_in(index, g_history.entries[i]))
                return true;
        std::optional<std::string> clipboard = driver().peer_clipboard();
        const bool on_clipboard = clipboard && m_markers.occurs_in(index, *clipboard);
        if (clipboard)
            wipe_text(*clipboard);
        return on_clipboard;
    }

    MarkerSet m_markers{k_marker_count};
};

TEST_F(PrivacyTest, NoTextOutlivesItsEntryAnywhereInTheProcess)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in its quarantine and maps terabytes of shadow: "
                    "the scan runs in the normal build";
#endif
    // 1. Delete, and Clear all of a short and a long text.
    then([&] {
        copy_marked(k_deleted, 40);
        copy_marked(k_short_cleared, 15);
        copy_marked(k_long_cleared, 200);
    });
    then([&] { delete_marked(k_deleted); });
    then([&] { choose_file_item('l'); });
    then([&] { driver().press_char(U'y'); });
    // 2. 65 texts: the 65th drops the oldest.
    then([&] {
        ASSERT_EQ(g_history.count, 0);
        for (int i = 0; i < 65; ++i)
            copy_marked(k_first_of_65 + i, 15 + static_cast<std::size_t>(i % 3) * 20);
    });
    // 3. An edit confirmed, then the entry and the result deleted.
    then([&] {
        ASSERT_EQ(g_history.count, HISTORY_CAPACITY);
        copy_marked(k_edited, 15);
    });
    then([&] {
        select_item(0);
        driver().press_key(VK_F2);
    });
    then([&] {
        type_marked(k_typed_confirmed);
        driver().press_key(VK_NEWLINE);
    });
    then([&] { delete_marked(k_typed_confirmed); });
    then([&] { delete_marked(k_edited); });
    // 4. An edit cancelled, then the entry deleted.
    then([&] { copy_marked(k_cancelled, 15); });
    then([&] {
        select_item(0);
        driver().press_key(VK_F2);
    });
    then([&] {
        type_marked(k_typed_cancelled);
        driver().press_key(VK_ESC);
    });
    then([&] { delete_marked(k_cancelled); });
    // 5. A paste into the editor, cancelled; both texts deleted.
    then([&] {
        copy_marked(k_paste_target, 20);
        copy_marked(k_pasted, 15);
    });
    then([&] {
        select_item(1);
        driver().press_key(VK_F2);
    });
    then([&] {
        driver().press_key(VK_END, KC_CTRL);
        driver().press_char(U'v', KC_CTRL);
    });
    then([&] { driver().press_key(VK_ESC); });
    then([&] { delete_marked(k_paste_target); });
    then([&] { delete_marked(k_pasted); });
    // 6. A blank text and a 16,384-byte text, both refused; then the last text.
    then([&] {
        std::string blank = m_markers.blank_text();
        driver().peer_sets_clipboard(blank);
        wipe_text(blank);
    });
    then([&] { copy_marked(k_too_long, TEXT_LIMIT); });
    then([&] { copy_marked(k_final, 30); });
    // 7. The whole readable memory of the process.
    then([&] {
        std::string unreadable;
        const std::vector<bool> found = m_markers.scan(getpid(), &unreadable);
        ASSERT_FALSE(found.empty()) << unreadable;
        EXPECT_TRUE(found[k_final]) << "the newest entry was not found: the scan is blind";
        EXPECT_TRUE(found[k_first_of_65 + 64]) << "an entry was not found: the scan is blind";
        for (int i = 0; i < k_marker_count; ++i)
            EXPECT_TRUE(!found[static_cast<std::size_t>(i)] || still_held(i)) << "text " << i << " outlived its entry";
        EXPECT_FALSE(found[k_marker_count]) << "the refused blank text is still in memory";
        quit();
    });
    EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace ravlet_test
