// The real ravlet program seen from outside: after Delete and Clear all no copied text is left
// anywhere in its memory, a text marked secret never gets there, its texts sit in locked pages left out of core dumps,
// and it cannot be dumped or attached to by other programs of the same user.
#include "tests/e2e/clipboard/clipboard_peer_process.h"
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"
#include "tests/support/marker_scan.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using ravlet_test::MarkerSet;

enum Marker : int { k_deleted, k_short_cleared, k_long_cleared, k_secret, k_served, k_final, k_marker_count };

class RavletPrivacy : public XSessionTest {
protected:
    void start_ravlet()
    {
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = session->spawn({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
        auto w = session->wait_for_window("Ravlet6");
        ASSERT_TRUE(w) << "no Ravlet window";
        main = *w;
        ASSERT_TRUE(wait_until([&] { return session->has_focus(main); }));
    }
    // xclip copies the text with marker `index`, `length` bytes long; true once it is a row.
    bool copy_marked(int index, std::size_t length, int rows_after)
    {
        std::string text = markers.text_with(index, length);
        const bool copied = session->run({"xclip", "-selection", "clipboard", "-i"}, text).exit_code == 0;
        ravlet_test::wipe_text(text);
        return copied && wait_until([&] { return ravlet_list_rows(*session, main) == rows_after; });
    }
    void key(const std::string& keys) { ASSERT_TRUE(session->xdotool({"key", "--clearmodifiers", keys})); }
    // File > Clear all, answered Yes.
    void clear_all()
    {
        key("alt+f");
        key("l");
        std::this_thread::sleep_for(500ms);
        key("y");
        ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 0; }));
    }
    std::string proc_file(const char* name)
    {
        std::ifstream in("/proc/" + std::to_string(ravlet.pid()) + "/" + name);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    MarkerSet markers{k_marker_count};
    ChildProcess ravlet;
    XWindow main = 0;
};

TEST_F(RavletPrivacy, DeletedAndClearedTextsAreGoneFromItsMemory)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a ravlet built with AddressSanitizer keeps freed blocks in its quarantine: the scan runs "
                    "in the normal build";
#endif
    start_ravlet();
    // 1. Delete one text; Clear all of a 15-byte one and a long one.
    ASSERT_TRUE(copy_marked(k_deleted, 40, 1));
    key("Home");
    key("Delete");
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 0; }));
    ASSERT_TRUE(copy_marked(k_short_cleared, 15, 1));
    ASSERT_TRUE(copy_marked(k_long_cleared, 300, 2));
    clear_all();
    // 2. A text Ravlet served: copied back from the list (Ctrl+C on the older entry), pasted by
    //    another program, then taken over by a newer copy and cleared.
    ASSERT_TRUE(copy_marked(k_served, 40, 1));
    ASSERT_TRUE(copy_marked(k_deleted, 41, 2));
    key("End");
    key("ctrl+c");
    ASSERT_TRUE(wait_until([&] {
        std::string pasted = session->run({"xclip", "-selection", "clipboard", "-o"}).out;
        const bool served = markers.occurs_in(k_served, pasted);
        ravlet_test::wipe_text(pasted);
        return served;
    }));
    ASSERT_TRUE(copy_marked(k_long_cleared, 50, 3));
    clear_all();
    // 3. A password manager's copy, marked secret: never read, so never in memory at all.
    std::string secret = markers.text_with(k_secret, 24);
    const std::string secret_file = write_test_file("secret", secret);
    ravlet_test::wipe_text(secret);
    PeerProcess password_manager(*session, "secret-owner",
                                 {"owner", "--text-file", secret_file, "--hint", "secret", "--stay"});
    ASSERT_TRUE(password_manager.wait_said("served hint"));
    // 4. A last text: on the clipboard and in the history, so it must be found.
    ASSERT_TRUE(copy_marked(k_final, 30, 1));

    // 5. Its whole memory, read as root can.
    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    EXPECT_TRUE(found[k_final]) << "the text still held was not found: the scan is blind";
    EXPECT_FALSE(found[k_deleted]) << "a deleted text is still in memory";
    EXPECT_FALSE(found[k_short_cleared]) << "a cleared 15-byte text is still in memory";
    EXPECT_FALSE(found[k_long_cleared]) << "a cleared text is still in memory";
    EXPECT_FALSE(found[k_secret]) << "the text marked secret was read";
    EXPECT_FALSE(found[k_served]) << "a text Ravlet served is still in memory";
    // The password manager holds it, and there the scan sees it.
    const std::vector<bool> in_owner = markers.scan(password_manager.process().pid(), &unreadable);
    ASSERT_FALSE(in_owner.empty()) << unreadable;
    EXPECT_TRUE(in_owner[k_secret]) << "the secret was not found where it is: the scan is blind";
}

// A text deleted, or cleared with all the others, does not come back when the program that
// copied it ends, whether that program ends after the removal or had ended before it (Ravlet then
// served the text): the clipboard holds nothing, and no copy is left in Ravlet's memory.
struct RemovalCase {
    const char* name;
    bool clear_all;         // File > Clear all, else Del on the entry
    bool owner_ends_first;  // xclip ends before the removal, else after it
};

std::ostream& operator<<(std::ostream& out, const RemovalCase& c) { return out << c.name; }

// clang-format off
const RemovalCase k_removal_cases[] = {
    // name, Clear all, the owner ends first
    {"DeleteThenOwnerEnds", false, false},
    {"ClearAllThenOwnerEnds", true, false},
    {"OwnerEndsThenDelete", false, true},
    {"OwnerEndsThenClearAll", true, true},
};
// clang-format on

class RavletPrivacyRemoval : public RavletPrivacy, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RavletPrivacyRemoval, RemovedTextIsNotServedWhenItsOwnerEnds)
{
    const RemovalCase& c = GetParam();
    start_ravlet();
    auto pasted_marker = [&] {
        std::string pasted = session->run({"xclip", "-selection", "clipboard", "-o"}).out;
        const bool found = markers.occurs_in(k_deleted, pasted);
        ravlet_test::wipe_text(pasted);
        return found;
    };
    std::string text = markers.text_with(k_deleted, 40);
    const RunResult copy = session->run({"xclip", "-selection", "clipboard", "-i"}, text);
    ravlet_test::wipe_text(text);
    ASSERT_EQ(copy.exit_code, 0);
    ASSERT_GT(copy.group, 0);
    ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 1; }));
    // xclip's forked server serves until it loses the selection: ending it is the owner's exit,
    // after which Ravlet serves the text.
    auto end_owner = [&] { kill(-copy.group, SIGKILL); };
    if (c.owner_ends_first) {
        end_owner();
        ASSERT_TRUE(wait_until(pasted_marker)) << "Ravlet did not take the clipboard over";
    }
    if (c.clear_all) {
        clear_all();
    } else {
        key("Home");
        key("Delete");
        ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, main) == 0; }));
    }
    if (!c.owner_ends_first) {
        EXPECT_TRUE(pasted_marker()) << "the text is xclip's to serve while it runs";
        end_owner();
    }
    // Longer than a takeover takes.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(session->run({"xclip", "-selection", "clipboard", "-o"}).out, "") << "the removed text came back";
    ASSERT_TRUE(copy_marked(k_final, 30, 1));
#ifndef __SANITIZE_ADDRESS__
    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    EXPECT_TRUE(found[k_final]) << "the text still held was not found: the scan is blind";
    EXPECT_FALSE(found[k_deleted]) << "the removed text is still in memory";
#endif
}

INSTANTIATE_TEST_SUITE_P(Removals, RavletPrivacyRemoval, ::testing::ValuesIn(k_removal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RavletPrivacy, TextsSitInLockedUndumpedPagesOfAProcessThatCannotBeDumped)
{
    start_ravlet();
    ASSERT_TRUE(copy_marked(k_final, 30, 1));

    // 1. No core file at all.
    EXPECT_NE(proc_file("limits").find("Max core file size        0                    0"), std::string::npos)
        << proc_file("limits");
    // 2. Not dumpable: the kernel hands the process's /proc files to root.
    struct stat mem {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(ravlet.pid()) + "/mem").c_str(), &mem), 0);
    if (getuid() != 0) {
        EXPECT_EQ(mem.st_uid, 0u) << "/proc/PID/mem still belongs to the user: the process is dumpable";
    }
    // 3. A mapping both locked and marked "dd" (do not dump): the text arena.
#ifdef __SANITIZE_ADDRESS__
    const bool lock_expected = false;  // AddressSanitizer turns mlock into nothing
#else
    const bool lock_expected = true;
#endif
    std::istringstream smaps(proc_file("smaps"));
    std::string line;
    long locked_kb = 0;
    bool locked_and_undumped = false;
    while (std::getline(smaps, line)) {
        if (line.rfind("Locked:", 0) == 0)
            locked_kb = std::stol(line.substr(7));
        const bool locked = locked_kb > 0 && line.find(" lo") != std::string::npos;
        if (line.rfind("VmFlags:", 0) == 0 && line.find(" dd") != std::string::npos && (locked || !lock_expected))
            locked_and_undumped = true;
    }
    EXPECT_TRUE(locked_and_undumped) << "no locked mapping left out of core dumps";
}

}  // namespace
}  // namespace e2e
