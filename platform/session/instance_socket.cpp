// The instance socket: finding the running Ravlet of the session, and its answers.
#include "platform/session/instance_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pm {

namespace {

using namespace std::chrono_literals;

// An asker says its line at once; one that does not is dropped after this.
constexpr auto k_asker_patience = 1s;
constexpr std::size_t k_longest_request = 512;
constexpr int k_backlog = 8;
// What a launcher found out before this process started (see instance_asked_before).
constexpr const char* k_asked_variable = "RAVLET_INSTANCE_ASKED";

bool make_address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connect_to(const std::string& path)
{
    sockaddr_un address;
    if (!make_address(path, address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder only this user may enter: another user's socket there could answer for us.
bool private_folder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The folder for the socket: the session's runtime folder, else one of our own in /tmp.
std::string socket_folder()
{
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && private_folder(runtime))
        return runtime;
    const std::string own = "/tmp/ravlet-" + std::to_string(getuid());
    mkdir(own.c_str(), 0700);  // fails harmlessly when it exists; checked next
    return private_folder(own) ? own : std::string();
}

// The session's name for the socket: the compositor's socket, else the X display without its
// screen (":0.1" and ":0" are one display).
std::string session_name()
{
    std::string name;
    if (const std::string wayland = env("WAYLAND_DISPLAY"); !wayland.empty()) {
        name = "wayland-" + wayland;
    } else if (std::string x = env("DISPLAY"); !x.empty()) {
        const auto colon = x.rfind(':');
        if (const auto dot = x.find('.', colon == std::string::npos ? 0 : colon); dot != std::string::npos)
            x.erase(dot);
        name = "x11-" + x;
    }
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    return name;
}

}  // namespace

std::string instance_socket_path()
{
    const std::string name = session_name();
    if (name.empty())
        return {};
    const std::string folder = socket_folder();
    return folder.empty() ? std::string() : folder + "/ravlet-" + name + ".socket";
}

std::string instance_start_token()
{
    const std::string activation = env("XDG_ACTIVATION_TOKEN");
    return activation.empty() ? env("DESKTOP_STARTUP_ID") : activation;
}

InstanceFound instance_find(const std::string& path, bool show, const std::string& token, int patience_ms)
{
    const int fd = connect_to(path);
    if (fd < 0)
        return InstanceFound::Nobody;
    // 1. The request; a token with a line break in it would end the line early, so it is dropped.
    std::string line = show ? "show " : "answer";
    if (show && token.find('\n') == std::string::npos)
        line += token;
    line += '\n';
    timeval limit{patience_ms / 1000, (patience_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    InstanceFound found = InstanceFound::Silent;
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        // 2. The answer, or the end of our patience.
        char answer[4] = {};
        if (recv(fd, answer, 3, MSG_WAITALL) == 3 && std::strcmp(answer, "ok\n") == 0)
            found = InstanceFound::Answered;
    }
    close(fd);
    return found;
}

void instance_note_asked(InstanceFound found)
{
    if (found == InstanceFound::Nobody || found == InstanceFound::Silent)
        setenv(k_asked_variable, found == InstanceFound::Nobody ? "nobody" : "silent", 1);
}

std::optional<InstanceFound> instance_asked_before()
{
    const std::string value = env(k_asked_variable);
    std::optional<InstanceFound> found;
    if (value == "nobody")
        found = InstanceFound::Nobody;
    else if (value == "silent")
        found = InstanceFound::Silent;
    // Said once: a program this one starts asks for itself.
    unsetenv(k_asked_variable);
    return found;
}

std::unique_ptr<InstanceServer> InstanceServer::listen_at(const std::string& path)
{
    sockaddr_un address;
    if (!make_address(path, address))
        return nullptr;
    std::unique_ptr<InstanceServer> server(new InstanceServer);
    server->m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server->m_fd < 0)
        return nullptr;
    // A socket left by a Ravlet that ended without removing it (or that no longer answers) is
    // replaced: the caller asked it first.
    unlink(path.c_str());
    if (bind(server->m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(server->m_fd, k_backlog) != 0)
        return nullptr;
    server->m_path = path;
    return server;
}

InstanceServer::~InstanceServer()
{
    for (auto& a : m_askers)
        close(a.fd);
    if (m_fd >= 0) {
        close(m_fd);
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
}

void InstanceServer::instance_poll_fds(std::vector<pollfd>& fds) const
{
    fds.push_back({m_fd, POLLIN, 0});
    for (const auto& a : m_askers)
        fds.push_back({a.fd, POLLIN, 0});
}

std::vector<InstanceServer::Request> InstanceServer::instance_ready(const std::vector<pollfd>& fds)
{
    std::vector<Request> requests;
    for (const pollfd& p : fds) {
        if (!p.revents)
            continue;
        if (p.fd == m_fd) {
            // 1. New askers; each says one line.
            for (;;) {
                const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                m_askers.push_back({fd, {}, Clock::now() + k_asker_patience});
            }
            continue;
        }
        for (auto& a : m_askers) {
            if (a.fd != p.fd)
                continue;
            // 2. Their lines, answered once whole; one that breaks off or runs too long is dropped.
            char buffer[256];
            const ssize_t n = recv(a.fd, buffer, sizeof buffer, 0);
            if (n > 0)
                a.line.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = a.line.find('\n');
            if (end != std::string::npos) {
                Request r;
                const std::string line = a.line.substr(0, end);
                r.show = line.rfind("show", 0) == 0;
                if (r.show && line.size() > 5)
                    r.token = line.substr(5);
                send(a.fd, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
                requests.push_back(std::move(r));
                close(a.fd);
                a.fd = -1;
            } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || a.line.size() > k_longest_request) {
                close(a.fd);
                a.fd = -1;
            }
        }
    }
    std::erase_if(m_askers, [](const Asker& a) { return a.fd < 0; });
    return requests;
}

std::optional<InstanceServer::Clock::time_point> InstanceServer::instance_deadline() const
{
    std::optional<Clock::time_point> next;
    for (const auto& a : m_askers)
        if (!next || a.deadline < *next)
            next = a.deadline;
    return next;
}

void InstanceServer::instance_timeouts(Clock::time_point now)
{
    for (auto& a : m_askers) {
        if (now >= a.deadline) {
            close(a.fd);
            a.fd = -1;
        }
    }
    std::erase_if(m_askers, [](const Asker& a) { return a.fd < 0; });
}

}  // namespace pm
