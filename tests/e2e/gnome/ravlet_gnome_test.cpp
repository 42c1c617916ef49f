// The real ravlet on the Xwayland of a headless GNOME Shell, as it runs on a GNOME desktop without
// the shell's help: when a program whose copy the password manager's hint marked secret quits,
// the shell keeps its text and serves it itself, without the mark, and Ravlet must not take it in
// by that route; an ordinary copy made right after is taken in as usual.
//
// What the tests see is Ravlet's memory, scanned from outside for marker texts.
#include "tests/e2e/gnome/kept_secret.h"
#include "tests/e2e/gnome/shared_session.h"
#include "tests/support/marker_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace e2e {
namespace {

class RavletGnome : public ::testing::Test {
protected:
    // One shell for the suite: starting it takes seconds.
    static void SetUpTestSuite() { s_session = &shared_gnome_session(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_session->ok()) << s_session->error();
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = s_session->spawn_x({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
        ASSERT_TRUE(wait_until(
            [&] {
                return s_session->run_x({"xdotool", "search", "--name", "^Ravlet6$"}).exit_code == 0;
            },
            30s))
            << "no Ravlet window";
    }
    void TearDown() override { ravlet.stop(); }

    // An X program owning the clipboard with `text`, marked secret when `secret`; it has been
    // asked for what Ravlet asks first once its log says so.
    ChildProcess own(const std::string& name, const std::string& text, bool secret)
    {
        SpawnOptions options;
        options.stdout_path = test_output_dir() + "/" + name + ".log";
        std::vector<std::string> argv = {CLIPBOARD_PEER, "owner", "--text", text};
        if (secret)
            argv.insert(argv.end(), {"--hint", "secret"});
        ChildProcess owner = s_session->spawn_x(argv, options);
        EXPECT_TRUE(wait_until([&] {
            return read_file(options.stdout_path).find(secret ? "served hint" : "served UTF8_STRING") !=
                   std::string::npos;
        })) << name
            << " was not asked";
        return owner;
    }
    std::string clipboard() { return s_session->run_x({"xclip", "-o", "-selection", "clipboard"}).out; }

    static GnomeSession* s_session;
    ChildProcess ravlet;
};

GnomeSession* RavletGnome::s_session = nullptr;

TEST_F(RavletGnome, TheShellsCopyOfASecretIsNotTakenInAndTheNextCopyIs)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a ravlet built with AddressSanitizer lays its memory out its own way: the memory scan runs in "
                    "the normal build";
#endif
    enum { k_secret, k_next, k_count };
    ravlet_test::MarkerSet markers(k_count);
    std::string secret = markers.text_with(k_secret, 40);
    ASSERT_TRUE(make_the_shell_keep(
        markers, k_secret, [&](const std::string& name) { return own(name, secret, true); },
        [&] { return clipboard(); }))
        << "the shell did not keep the text: nothing to test";
    const std::string targets = s_session->run_x({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).out;
    EXPECT_EQ(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;

    // An ordinary copy after it: in the history, and so in Ravlet's memory.
    std::string next = markers.text_with(k_next, 40);
    ChildProcess editor = own("next", next, false);
    ravlet_test::wipe_text(secret);
    ravlet_test::wipe_text(next);

    std::string unreadable;
    const std::vector<bool> found = markers.scan(ravlet.pid(), &unreadable);
    if (found.empty())
        GTEST_SKIP() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
    EXPECT_TRUE(found[k_next]) << "the ordinary copy was not taken in (or the scan is blind)";
    EXPECT_FALSE(found[k_secret]) << "the shell's copy of the secret was taken in";
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

}  // namespace
}  // namespace e2e
