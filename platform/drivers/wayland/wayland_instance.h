// One Ravlet per Wayland session: the running one listens on a socket in XDG_RUNTIME_DIR named
// after the compositor's socket; a second start connects, asks it to show itself (passing on the
// activation token its launcher gave), waits briefly for the answer and exits.
//
// The request is one line: "show TOKEN\n" (TOKEN may be empty) or "answer\n" (only to learn
// whether one runs); the answer is "ok\n".
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::wayland {

// The socket's path for the compositor WAYLAND_DISPLAY names; empty without XDG_RUNTIME_DIR.
std::string instance_socket_path();

enum class InstanceFound {
    Nobody,    // nobody listens
    Answered,  // the running one answered
    Silent,    // someone listens but did not answer within the patience given
};

// Asks the Ravlet listening at `path` to show itself with `token` (or, with `show` false, only to
// answer) and waits at most `patience_ms`.
InstanceFound instance_find(const std::string& path, bool show, const std::string& token, int patience_ms);

class InstanceServer {
public:
    using Clock = std::chrono::steady_clock;

    // Listens at `path`, taking the place of a socket nobody answers on; nullptr when that fails.
    static std::unique_ptr<InstanceServer> listen_at(const std::string& path);
    // Stops listening and removes the socket.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    struct Request {
        bool show = false;
        std::string token;
    };
    // Appends the listening socket and the connections being read.
    void instance_poll_fds(std::vector<pollfd>& fds) const;
    // Accepts, reads and answers what poll() found ready; the requests read whole.
    std::vector<Request> instance_ready(const std::vector<pollfd>& fds);
    // The next deadline of a connection being read; nothing when none is.
    std::optional<Clock::time_point> instance_deadline() const;
    // Drops connections that said nothing in time.
    void instance_timeouts(Clock::time_point now);

private:
    InstanceServer() = default;
    struct Asker {
        int fd = -1;
        std::string line;
        Clock::time_point deadline{};
    };
    int m_fd = -1;
    std::string m_path;
    std::vector<Asker> m_askers;
};

}  // namespace pm::wayland
