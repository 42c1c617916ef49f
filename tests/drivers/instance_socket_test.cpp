// The instance socket: its name for each kind of session, the private folder it lives in, a
// second start's request to a running, a hung and a dead Ravlet, the launcher's note checked
// again, and no socket at all for an empty path.
#include "platform/session/instance_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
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
using namespace std::chrono_literals;
using pm::InstanceAnswer;
using pm::InstanceFound;
using pm::InstanceServer;
using pm::InstanceVerb;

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

// A Ravlet's side of the socket, served from a thread until the object ends: what it heard.
class RunningOne {
public:
    explicit RunningOne(std::unique_ptr<InstanceServer> server) : m_server(std::move(server))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::vector<pollfd> fds;
                m_server->instance_poll_fds(fds);
                poll(fds.data(), fds.size(), 20);
                for (auto& r : m_server->instance_ready(fds))
                    m_heard.push_back(std::move(r));
                m_server->instance_timeouts(InstanceServer::Clock::now());
            }
        });
    }
    ~RunningOne() { stop(); }
    // Stops serving (a request answered is then heard too); what it heard.
    std::vector<InstanceServer::Request> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_heard;
    }

private:
    std::unique_ptr<InstanceServer> m_server;
    std::atomic<bool> m_stop = false;
    std::vector<InstanceServer::Request> m_heard;
    std::thread m_thread;
};

TEST_F(InstanceSocketTest, ARunningOneAnswersAndHearsTheToken)
{
    const std::string path = m_folder + "/s.socket";
    auto server = InstanceServer::listen_at(path);
    ASSERT_TRUE(server);
    RunningOne running(std::move(server));
    const InstanceAnswer found =
        pm::instance_ask(path, InstanceVerb::Show, [] { return std::string("launcher_TIME1234"); });
    EXPECT_EQ(found, (InstanceAnswer{InstanceFound::Answered, getpid()}));
    const auto heard = running.stop();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].verb, InstanceVerb::Show);
    EXPECT_EQ(heard[0].argument, "launcher_TIME1234");
}

// A request the running one does not know (one added later, asked of an older Ravlet) is
// declined, not answered as done.
TEST_F(InstanceSocketTest, AnUnknownRequestIsDeclined)
{
    const std::string path = m_folder + "/s.socket";
    auto server = InstanceServer::listen_at(path);
    ASSERT_TRUE(server);
    RunningOne running(std::move(server));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, "showing off\n", 12, MSG_NOSIGNAL), 12);
    char answer[16] = {};
    EXPECT_EQ(recv(fd, answer, sizeof answer - 1, MSG_WAITALL), 8);
    EXPECT_STREQ(answer, "unknown\n");
    close(fd);
    EXPECT_TRUE(running.stop().empty());
}

TEST_F(InstanceSocketTest, AHungOneCostsThePatienceAndADeadOneNothing)
{
    // Hung: it listens (the system accepts for it) but never reads. Its socket is taken over
    // only by a start that found that very process silent.
    const std::string hung = m_folder + "/hung.socket";
    auto server = InstanceServer::listen_at(hung);
    ASSERT_TRUE(server);
    const InstanceAnswer found = pm::instance_ask(hung, InstanceVerb::Show, {}, std::nullopt, 200ms);
    EXPECT_EQ(found, (InstanceAnswer{InstanceFound::Silent, getpid()}));
    EXPECT_FALSE(InstanceServer::listen_at(hung));
    EXPECT_FALSE(InstanceServer::listen_at(hung, getpid() + 1));
    auto replacement = InstanceServer::listen_at(hung, found.pid);
    EXPECT_TRUE(replacement);
    // The hung one, ending at last, leaves the new one's socket in place.
    server.reset();
    EXPECT_TRUE(fs::exists(hung));

    // Dead: its socket is left behind, and nobody listens on it. Nothing is made to ask it with.
    const std::string dead = m_folder + "/dead.socket";
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dead.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    bool made = false;
    const auto argument = [&] {
        made = true;
        return std::string("token");
    };
    EXPECT_EQ(pm::instance_ask(dead, InstanceVerb::Show, argument).found, InstanceFound::Nobody);
    EXPECT_FALSE(made);
    EXPECT_TRUE(InstanceServer::listen_at(dead));
}

// What a launcher noted is trusted only as far as one connect confirms it: a note that nobody
// (or another user) was there, with a Ravlet answering there, is asked again; only a silent
// one's note naming the very process that listens is taken as it stands. The note crosses an
// exec as text.
TEST_F(InstanceSocketTest, ANoteIsCheckedWithOneConnect)
{
    const std::string path = m_folder + "/s.socket";
    auto server = InstanceServer::listen_at(path);
    ASSERT_TRUE(server);
    RunningOne running(std::move(server));
    struct Case {
        InstanceAnswer note;
        InstanceFound found;
    };
    const Case cases[] = {
        {{InstanceFound::Nobody, 0}, InstanceFound::Answered},
        {{InstanceFound::Stranger, 0}, InstanceFound::Answered},
        {{InstanceFound::Silent, 0}, InstanceFound::Answered},
        {{InstanceFound::Silent, getpid() + 1}, InstanceFound::Answered},
        {{InstanceFound::Silent, getpid()}, InstanceFound::Silent},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        const std::string text = pm::instance_note_text(c.note);
        SCOPED_TRACE(text);
        EXPECT_EQ(pm::instance_note_read(text), c.note);
        EXPECT_EQ(pm::instance_ask(path, InstanceVerb::Answer, {}, c.note).found, c.found);
        asked += c.found == InstanceFound::Answered;
    }
    EXPECT_EQ(running.stop().size(), asked);
    EXPECT_EQ(pm::instance_note_read("two"), std::nullopt);
}

TEST_F(InstanceSocketTest, AnEmptyPathIsNoInstanceSocket)
{
    // Nothing is bound for it: not the abstract name of NUL bytes that an empty path would give.
    EXPECT_FALSE(InstanceServer::listen_at(""));
    // Nothing is asked there either, even when someone listens on that name.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un nul_name{};
    nul_name.sun_family = AF_UNIX;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&nul_name), sizeof nul_name), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    EXPECT_EQ(pm::instance_ask("", InstanceVerb::Show, [] { return std::string("token"); }).found,
              InstanceFound::Nobody);
    EXPECT_LT(accept(fd, nullptr, nullptr), 0);
    close(fd);
}

}  // namespace
