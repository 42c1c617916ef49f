// One Ravlet per session, whatever the display: the running one listens on a socket in the
// user's runtime folder named after the session's display, and a second start asks it there to
// show itself. The same socket for every driver, so a Ravlet under XWayland and a native Wayland
// one find each other (both see the compositor's WAYLAND_DISPLAY).
//
// A request is one line, "VERB\n" or "VERB ARGUMENT\n": "show TOKEN" (TOKEN: how the launcher
// started us, possibly empty; a Wayland activation token or a startup-notification id),
// "answer" (only to learn whether one runs), or "pause" and "resume" (reading the clipboard).
// The running Ravlet answers "ok\n" to a verb it knows and "unknown\n" to one it does not, so a
// request added later, asked of an older Ravlet, is told apart from one done. Both ends talk to a
// process of their own user only (SO_PEERCRED): the socket may be reachable by others (root
// passes any folder's permissions, and an abstract name is open to everyone).
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pm {

// The socket's path for this session, named after WAYLAND_DISPLAY, else after DISPLAY (without
// its screen): in XDG_RUNTIME_DIR, else in a folder of this user's own in /tmp (made private;
// refused when another user owns it or others may enter it). When another user took that folder
// first, an abstract name (starting with a NUL byte) made of the user id and the display, which
// a second start derives alike. Empty when there is no session display: no instance socket.
std::string instance_socket_path();

// What the launcher was given to pass on: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID.
std::string instance_start_token();

// What a second start asks of the running Ravlet. A new request is a new verb here, a row in
// the table of their names, and a case where the drivers hear it.
enum class InstanceVerb {
    Answer,  // only answer: one runs
    Show,    // show the main window, activated with the argument's token
    Pause,   // pause reading the clipboard (ravlet --pause); nothing is shown
    Resume,  // resume reading the clipboard (ravlet --resume); nothing is shown
};

// What a start asks of the running Ravlet: to pause or resume when it was started with --pause or
// --resume, else only whether one runs for a minimised start, else to show itself.
InstanceVerb instance_start_verb(bool minimized, bool pause, bool resume);

enum class InstanceFound {
    Nobody,    // nobody listens
    Answered,  // the running one did what was asked
    Declined,  // the running one does not know the request
    Silent,    // a process of this user listens but did not answer within the patience
    Stranger,  // another user listens there: this session has no instance socket
};

// What asking found, and the note a launcher leaves the program it starts.
struct InstanceAnswer {
    InstanceFound found = InstanceFound::Nobody;
    pid_t pid = 0;  // the process that listens (Answered, Declined, Silent); 0 when unknown
    // A Ravlet of this user runs and answered, knowing the request or not: a start ends here.
    bool answered() const { return found == InstanceFound::Answered || found == InstanceFound::Declined; }
    // The process found listening without answering, whose socket a start may take over; 0 for none.
    pid_t hung() const { return found == InstanceFound::Silent ? pid : 0; }
    bool operator==(const InstanceAnswer&) const = default;
};

// How long a second start waits for the running Ravlet; one that does not answer within it is
// taken as hung.
inline constexpr std::chrono::milliseconds k_instance_patience{1000};

// Asks the Ravlet listening at `path` for `verb`: the one way every start asks (the launcher and
// both drivers' desktop starts). The text `argument` gives goes with a verb that carries one; it
// is made only once a process of this user is found listening, and left out when it holds a line
// break. A `note` of what an earlier ask of this start found is trusted only as far as one
// connect confirms it: nobody there, another user there, or the very process found silent
// before; anything else is asked again. A hung Ravlet costs `patience` and no more; an empty
// path is Nobody, asked nowhere.
InstanceAnswer instance_ask(const std::string& path, InstanceVerb verb,
                            const std::function<std::string()>& argument = {},
                            const std::optional<InstanceAnswer>& note = std::nullopt,
                            std::chrono::milliseconds patience = k_instance_patience);

// Says once on stderr what a start that goes on must know of what asking found: that the
// running Ravlet does not answer, or that another user holds the socket. Nothing otherwise.
void instance_tell(const InstanceAnswer& found);

// Says once on stderr when the running Ravlet answered that it does not know `verb` (an older
// one asked to pause or resume): the start ends all the same, and nothing changed. Nothing
// otherwise.
void instance_tell_declined(InstanceVerb verb, const InstanceAnswer& found);

// The note as text that can cross an exec ("nobody", "silent PID", "stranger"), and back;
// nothing for a text that is no note.
std::string instance_note_text(const InstanceAnswer& found);
std::optional<InstanceAnswer> instance_note_read(std::string_view text);

// The launcher found nobody, a silent Ravlet or another user's socket before it started the
// program: noted for the program (in its environment).
void instance_note_asked(const InstanceAnswer& found);
// What the launcher noted, once (the note is removed); nothing when it noted nothing.
std::optional<InstanceAnswer> instance_asked_before();

class InstanceServer {
public:
    using Clock = std::chrono::steady_clock;

    // Listens at `path`. A socket already there is replaced only when nobody listens on it, or
    // when the process listening is `hung` (one a second start found silent), checked with one
    // connect; nullptr when one that answers (or another user's) is there, when there is no
    // path, or when binding fails.
    static std::unique_ptr<InstanceServer> listen_at(const std::string& path, pid_t hung = 0);
    // Stops listening and removes the socket.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    struct Request {
        InstanceVerb verb = InstanceVerb::Answer;
        std::string argument;
    };
    // Appends the connections being read, and the listening socket while more may be taken.
    void instance_poll_fds(std::vector<pollfd>& fds) const;
    // Accepts, reads and answers what poll() found ready; the requests read whole.
    std::vector<Request> instance_ready(const std::vector<pollfd>& fds);
    // When a connection being read runs out of time, or listening resumes; nothing when neither
    // is pending.
    std::optional<Clock::time_point> instance_deadline() const;
    // Drops connections that said nothing in time.
    void instance_timeouts(Clock::time_point now);

    // A descriptor, closed with its owner.
    class Descriptor {
    public:
        explicit Descriptor(int fd = -1) : m_fd(fd) {}
        Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        ~Descriptor();
        int get() const { return m_fd; }
        int release();

    private:
        int m_fd;
    };

private:
    InstanceServer() = default;
    struct Asker {
        Descriptor fd;
        std::string line;
        Clock::time_point deadline{};
    };
    void accept_askers();
    std::optional<Request> read_asker(Asker& asker);

    Descriptor m_fd;
    std::string m_path;
    // The socket's file as bound (st_dev, st_ino): removed at the end only while it is still ours.
    std::pair<dev_t, ino_t> m_file{};
    std::vector<Asker> m_askers;
    // Set when the process ran out of descriptors: the listening socket rests until then.
    std::optional<Clock::time_point> m_resume;
};

}  // namespace pm
