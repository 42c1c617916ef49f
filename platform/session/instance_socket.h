// One Ravlet per session, whatever the display: the running one listens on a socket in the
// user's runtime folder named after the session's display, and a second start asks it there to
// show itself. The same socket for every driver, so a Ravlet under XWayland and a native Wayland
// one find each other (both see the compositor's WAYLAND_DISPLAY).
//
// The request is one line: "show TOKEN\n" (TOKEN: how the launcher started us, possibly empty;
// a Wayland activation token or a startup-notification id) or "answer\n" (only to learn whether
// one runs); the answer is "ok\n".
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm {

// The socket's path for this session: in XDG_RUNTIME_DIR, else in a folder of this user's own in
// /tmp (made private; refused when another user owns it or others may enter it), named after
// WAYLAND_DISPLAY, else after DISPLAY (without its screen). Empty when there is no session
// display or no private folder.
std::string instance_socket_path();

// What the launcher was given to pass on: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID.
std::string instance_start_token();

enum class InstanceFound {
    Nobody,    // nobody listens
    Answered,  // the running one answered
    Silent,    // someone listens but did not answer within the patience given
};

// Asks the Ravlet listening at `path` to show itself with `token` (or, with `show` false, only
// to answer) and waits at most `patience_ms`. A hung one costs that wait and no more.
InstanceFound instance_find(const std::string& path, bool show, const std::string& token, int patience_ms);

// The launcher found nobody, or a silent Ravlet, before it started the program: noted for the
// program (in its environment), which then does not ask again.
void instance_note_asked(InstanceFound found);
// What the launcher noted, once (the note is removed); nothing when it noted nothing.
std::optional<InstanceFound> instance_asked_before();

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

}  // namespace pm
