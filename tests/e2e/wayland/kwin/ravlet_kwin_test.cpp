// The real ravlet on a headless KWin, a second compositor beside sway: copies made while another
// window has the focus reach the history, a second start from a launcher summons the running
// Ravlet past KDE's focus-stealing prevention, its keys Copy an older text back for wl-paste byte
// for byte, a departed owner's text stays on the clipboard, and a text marked secret is never
// asked for.
//
// KWin has no screen capture for clients and no way to list its windows from outside, so what
// the tests see is the clipboard: a key reaches Ravlet only when Ravlet has the focus, and a
// text comes back only when Ravlet read it.
#include "tests/e2e/wayland/kwin/kwin_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

class RavletKwin : public ::testing::Test {
protected:
    // One KWin for the suite: starting it takes seconds.
    static void SetUpTestSuite() { s_session = std::make_unique<KwinSession>(); }
    static void TearDownTestSuite() { s_session.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_session->ok()) << s_session->error();
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        ravlet = s_session->spawn({RAVLET_BINARY}, options);
        ASSERT_TRUE(ravlet.running());
    }
    void TearDown() override
    {
        peers.clear();
        launcher.stop();
        ravlet.stop();
        // The next test starts with an empty clipboard.
        if (s_session && s_session->ok())
            s_session->run({"wl-copy", "--clear"});
    }

    std::string clipboard() { return s_session->run({"wl-paste", "--no-newline"}).out; }
    bool clipboard_becomes(const std::string& text)
    {
        return wait_until([&] { return clipboard() == text; });
    }

    // A clipboard owner of its own that logs every request for its text: copied once Ravlet
    // has asked for the text.
    void copy_read(const std::string& name, const std::string& text)
    {
        const std::string log = test_output_dir() + "/" + name + ".log";
        SpawnOptions options;
        options.stdout_path = log;
        peers.push_back(s_session->spawn({WAYLAND_CLIPBOARD_PEER, "plain", text}, options));
        ASSERT_TRUE(peers.back().running());
        ASSERT_TRUE(wait_until([&] { return read_file(log).find("send text/plain") != std::string::npos; }))
            << "Ravlet did not read " << name << ": " << read_file(log);
    }

    // A focused launcher window in front of Ravlet, as a desktop's panel or run dialog is.
    void open_launcher()
    {
        launcher_log = test_output_dir() + "/launcher.log";
        SpawnOptions options;
        options.stdout_path = launcher_log;
        options.stderr_path = test_output_dir() + "/launcher.stderr";
        options.env = {{"GDK_BACKEND", "wayland"}};
        launcher = s_session->spawn({GTK_PYTHON, KWIN_LAUNCHER}, options);
        ASSERT_TRUE(launcher.running());
        ASSERT_TRUE(wait_until([&] { return read_file(launcher_log).find("ready") != std::string::npos; }, 20s));
    }
    // The launcher's activation token for the program it starts: pressing F5 in it asks KWin.
    std::string launcher_token()
    {
        std::string token;
        wait_until(
            [&] {
                if (!s_session->keys({"f5"}))
                    return false;
                const std::string log = read_file(launcher_log);
                const auto at = log.rfind("token ");
                if (at == std::string::npos)
                    return false;
                token = log.substr(at + 6, log.find('\n', at) - at - 6);
                return !token.empty();
            },
            10s);
        return token;
    }

    static std::unique_ptr<KwinSession> s_session;
    ChildProcess ravlet;
    ChildProcess launcher;
    std::string launcher_log;
    std::vector<ChildProcess> peers;
};

std::unique_ptr<KwinSession> RavletKwin::s_session;

TEST_F(RavletKwin, CapturesBehindAnotherWindowAndIsSummonedToCopyBack)
{
    open_launcher();
    // The launcher has the focus: keys go to it, not to Ravlet (Down and Ctrl+C in its entry
    // leave the clipboard alone).
    const std::string older = "older: Grüße, мир, ✓\nsecond line";
    copy_read("older", older);
    copy_read("newer", "newer text");
    ASSERT_TRUE(s_session->keys({"down", "ctrl+c"}));
    EXPECT_EQ(clipboard(), "newer text");

    // A second start with the launcher's token shows the running Ravlet with the focus, and
    // ends.
    const std::string token = launcher_token();
    ASSERT_FALSE(token.empty()) << read_file(launcher_log);
    SpawnOptions options;
    options.env = {{"XDG_ACTIVATION_TOKEN", token}};
    ChildProcess second = s_session->spawn({RAVLET_BINARY}, options);
    ASSERT_EQ(second.wait_for_exit(10s), 0);

    // Its list has the focus: Down selects the older text and Ctrl+C puts it back.
    ASSERT_TRUE(s_session->keys({"down", "ctrl+c"}));
    EXPECT_TRUE(clipboard_becomes(older)) << "clipboard: " << clipboard();
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

TEST_F(RavletKwin, KeepsADepartedOwnersText)
{
    copy_read("owner", "kept after its owner went");
    peers.back().stop();
    EXPECT_TRUE(clipboard_becomes("kept after its owner went")) << "clipboard: " << clipboard();
}

TEST_F(RavletKwin, NeverAsksForATextMarkedSecret)
{
    const std::string log = test_output_dir() + "/secret.log";
    SpawnOptions options;
    options.stdout_path = log;
    peers.push_back(s_session->spawn({WAYLAND_CLIPBOARD_PEER, "secret", "a password"}, options));
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("send x-kde-passwordManagerHint") != std::string::npos; }))
        << read_file(log);
    // A copy after it is read, so Ravlet is done with the secret one.
    copy_read("after", "after the secret");
    EXPECT_EQ(read_file(log).find("send text/plain"), std::string::npos) << read_file(log);
}

}  // namespace
}  // namespace e2e
