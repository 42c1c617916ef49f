// The instance socket: its name for each kind of session, the private folder it lives in, and a
// second start's request to a running, a hung and a dead Ravlet.
#include "platform/session/instance_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using pm::InstanceFound;
using pm::InstanceServer;

// Sets environment variables for the test's length (an empty value unsets one).
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~Environment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class InstanceSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ravlet-socket-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string m_folder;
};

TEST_F(InstanceSocketTest, NamesTheSessionByItsWaylandElseItsXDisplay)
{
    struct Case {
        const char* wayland;
        const char* x;
        const char* name;  // empty: no path
    };
    const Case cases[] = {
        {"wayland-1", ":0", "ravlet-wayland-wayland-1.socket"},  // XWayland and native meet
        {"", ":0", "ravlet-x11-:0.socket"},
        {"", ":0.1", "ravlet-x11-:0.socket"},  // a screen of the same display
        {"", "host:12.0", "ravlet-x11-host:12.socket"},
        {"/run/a/wayland-9", "", "ravlet-wayland-_run_a_wayland-9.socket"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wayland) + " / " + c.x);
        Environment env({{"XDG_RUNTIME_DIR", m_folder}, {"WAYLAND_DISPLAY", c.wayland}, {"DISPLAY", c.x}});
        const std::string path = pm::instance_socket_path();
        EXPECT_EQ(path, *c.name ? m_folder + "/" + c.name : std::string());
    }
}

TEST_F(InstanceSocketTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);
    Environment env({{"XDG_RUNTIME_DIR", m_folder}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":5"}});
    const std::string path = pm::instance_socket_path();
    EXPECT_EQ(path.rfind(m_folder, 0), std::string::npos) << path;
    EXPECT_EQ(path, "/tmp/ravlet-" + std::to_string(getuid()) + "/ravlet-x11-:5.socket");
}

TEST_F(InstanceSocketTest, ARunningOneAnswersAndHearsTheToken)
{
    const std::string path = m_folder + "/s.socket";
    auto server = InstanceServer::listen_at(path);
    ASSERT_TRUE(server);
    std::vector<InstanceServer::Request> heard;
    std::thread running([&] {
        for (int i = 0; i < 200 && heard.empty(); ++i) {
            std::vector<pollfd> fds;
            server->instance_poll_fds(fds);
            poll(fds.data(), fds.size(), 20);
            for (auto& r : server->instance_ready(fds))
                heard.push_back(r);
        }
    });
    EXPECT_EQ(pm::instance_find(path, true, "launcher_TIME1234", 5000), InstanceFound::Answered);
    running.join();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].show);
    EXPECT_EQ(heard[0].token, "launcher_TIME1234");
}

TEST_F(InstanceSocketTest, AHungOneCostsThePatienceAndADeadOneNothing)
{
    // Hung: it listens (the system accepts for it) but never reads.
    const std::string hung = m_folder + "/hung.socket";
    auto server = InstanceServer::listen_at(hung);
    ASSERT_TRUE(server);
    EXPECT_EQ(pm::instance_find(hung, true, "", 200), InstanceFound::Silent);
    // A new start takes its place; the path is then the new one's.
    auto replacement = InstanceServer::listen_at(hung);
    EXPECT_TRUE(replacement);

    // Dead: its socket is left behind, and nobody listens on it.
    const std::string dead = m_folder + "/dead.socket";
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dead.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    EXPECT_EQ(pm::instance_find(dead, true, "", 5000), InstanceFound::Nobody);
    EXPECT_TRUE(InstanceServer::listen_at(dead));
}

}  // namespace
