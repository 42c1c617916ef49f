// The instance socket: finding the running Ravlet of the session, and its answers.
#include "platform/session/instance_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pm {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An asker says its line at once; one that does not is dropped after this.
constexpr auto k_asker_patience = k_instance_patience;
// Askers read at a time: past it, the rest wait in the socket's queue, and a flood of silent
// connections holds no more descriptors than this.
constexpr std::size_t k_most_askers = 16;
// Out of descriptors, the listening socket rests this long: it stays readable, and accepting
// again at once would fail again at once.
constexpr auto k_accept_rest = 250ms;
constexpr std::size_t k_longest_request = 512;
constexpr int k_backlog = 8;
// What a launcher found out before this process started (see instance_asked_before).
constexpr const char* k_asked_variable = "RAVLET_INSTANCE_ASKED";

// The requests: the verb, its name on the wire, whether it carries an argument. A Ravlet
// answers only those it finds here.
struct VerbName {
    InstanceVerb verb;
    std::string_view name;
    bool argument;
};
constexpr VerbName k_verbs[] = {
    {InstanceVerb::Answer, "answer", false},
    {InstanceVerb::Show, "show", true},
    {InstanceVerb::Pause, "pause", false},
    {InstanceVerb::Resume, "resume", false},
};

const VerbName& verb_entry(InstanceVerb verb)
{
    for (const VerbName& v : k_verbs)
        if (v.verb == verb)
            return v;
    return k_verbs[0];
}

std::optional<InstanceVerb> verb_named(std::string_view name)
{
    for (const VerbName& v : k_verbs)
        if (v.name == name)
            return v.verb;
    return std::nullopt;
}

// The address for `path` and its length: a file, or an abstract name when the path starts with
// a NUL byte (every byte of it counts then). Nothing for an empty path or one too long.
std::optional<socklen_t> make_address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const bool abstract = !path.empty() && path[0] == '\0';
    if (path.empty() || path.size() + (abstract ? 0 : 1) > sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1));
}

bool abstract_name(const std::string& path) { return !path.empty() && path[0] == '\0'; }

// Which file `path` is (st_dev, st_ino); zeros when there is none.
std::pair<dev_t, ino_t> file_of(const std::string& path)
{
    struct stat st;
    if (path.empty() || abstract_name(path) || lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

// Who is at the other end of a connection; nothing when the system does not say.
std::optional<ucred> peer_of(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    return peer;
}

bool peer_is_our_user(const std::optional<ucred>& peer) { return peer && peer->uid == geteuid(); }

using Descriptor = InstanceServer::Descriptor;

timeval as_timeval(std::chrono::milliseconds ms)
{
    const auto count = std::max<long long>(ms.count(), 1);
    return {static_cast<time_t>(count / 1000), static_cast<suseconds_t>((count % 1000) * 1000)};
}

// What one connect to `path` found: nobody (ENOENT, ECONNREFUSED), someone whose queue stayed
// full for the whole patience, or a connection (`fd`). Sending on it waits the patience too.
enum class Reached { Nobody, QueueFull, Connected };
Reached connect_to(const std::string& path, std::chrono::milliseconds patience, Descriptor& fd)
{
    sockaddr_un address;
    const auto length = make_address(path, address);
    if (!length)
        return Reached::Nobody;
    fd = Descriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return Reached::Nobody;
    // A listener whose queue is full keeps connect() waiting as long as sending may wait.
    const timeval limit = as_timeval(patience);
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), *length) == 0)
        return Reached::Connected;
    return errno == EAGAIN || errno == ETIMEDOUT ? Reached::QueueFull : Reached::Nobody;
}

// One line from `fd` (without its line break), read until `deadline`; what came when it ends
// early.
std::string read_line(int fd, Clock::time_point deadline)
{
    std::string line;
    char buffer[32];
    while (line.find('\n') == std::string::npos && line.size() < sizeof buffer) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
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
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The folder for the socket: the session's runtime folder, else one of our own in /tmp; empty
// when neither can be had.
std::string socket_folder()
{
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && private_folder(runtime))
        return runtime;
    const std::string own = "/tmp/ravlet-" + std::to_string(geteuid());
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
    // Without a folder of our own (another user made /tmp/ravlet-UID first), a name that a
    // second start derives alike and that needs no folder: an abstract one. Anyone may bind it
    // first; both ends check who is at the other end, so that costs the socket and no more.
    const std::string folder = socket_folder();
    if (folder.empty())
        return std::string(1, '\0') + "ravlet-" + std::to_string(geteuid()) + "-" + name;
    return folder + "/ravlet-" + name + ".socket";
}

InstanceVerb instance_start_verb(bool minimized, bool pause, bool resume)
{
    if (pause)
        return InstanceVerb::Pause;
    if (resume)
        return InstanceVerb::Resume;
    return minimized ? InstanceVerb::Answer : InstanceVerb::Show;
}

std::string instance_start_token()
{
    const std::string activation = env("XDG_ACTIVATION_TOKEN");
    return activation.empty() ? env("DESKTOP_STARTUP_ID") : activation;
}

InstanceAnswer instance_ask(const std::string& path, InstanceVerb verb, const std::function<std::string()>& argument,
                            const std::optional<InstanceAnswer>& note, std::chrono::milliseconds patience)
{
    // 1. One connect tells nobody, another user, or the very process a note found silent; to
    //    another user nothing is said at all.
    Descriptor fd;
    switch (connect_to(path, patience, fd)) {
    case Reached::Nobody: return {};
    case Reached::QueueFull: return {InstanceFound::Silent, 0};
    case Reached::Connected: break;
    }
    const auto peer = peer_of(fd.get());
    if (!peer_is_our_user(peer))
        return {InstanceFound::Stranger, 0};
    if (note && note->found == InstanceFound::Silent && note->pid != 0 && note->pid == peer->pid)
        return *note;
    // 2. The request, its argument made only now that one of ours listens. An argument with a
    //    line break in it would end the line early, and one too long would have the line
    //    dropped: either is left out.
    const VerbName& entry = verb_entry(verb);
    std::string line(entry.name);
    if (entry.argument && argument) {
        const std::string text = argument();
        if (!text.empty() && text.find('\n') == std::string::npos && line.size() + text.size() < k_longest_request)
            line += ' ' + text;
    }
    line += '\n';
    // 3. The answer, or the end of our patience.
    InstanceAnswer found{InstanceFound::Silent, peer->pid};
    const auto deadline = Clock::now() + patience;
    if (send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        const std::string answer = read_line(fd.get(), deadline);
        if (answer == "ok")
            found.found = InstanceFound::Answered;
        else if (answer == "unknown")
            found.found = InstanceFound::Declined;
    }
    return found;
}

void instance_tell(const InstanceAnswer& found)
{
    if (found.found == InstanceFound::Silent)
        std::fputs("ravlet: the Ravlet running in this session does not answer; starting anyway\n", stderr);
    else if (found.found == InstanceFound::Stranger)
        std::fputs("ravlet: another user holds this session's instance socket; running without one (a second start "
                   "will not find this Ravlet)\n",
                   stderr);
}

void instance_tell_declined(InstanceVerb verb, const InstanceAnswer& found)
{
    if (found.found == InstanceFound::Declined && (verb == InstanceVerb::Pause || verb == InstanceVerb::Resume))
        std::fprintf(stderr, "ravlet: the Ravlet running in this session does not know --%s; nothing changed\n",
                     verb_entry(verb).name.data());
}

std::string instance_note_text(const InstanceAnswer& found)
{
    switch (found.found) {
    case InstanceFound::Nobody: return "nobody";
    case InstanceFound::Silent: return "silent " + std::to_string(found.pid);
    case InstanceFound::Stranger: return "stranger";
    case InstanceFound::Answered:
    case InstanceFound::Declined: break;
    }
    return {};
}

std::optional<InstanceAnswer> instance_note_read(std::string_view text)
{
    if (text == "nobody")
        return InstanceAnswer{InstanceFound::Nobody, 0};
    if (text == "stranger")
        return InstanceAnswer{InstanceFound::Stranger, 0};
    // "silent" alone names no process: it is a note still, one that the check will not take.
    constexpr std::string_view silent = "silent";
    if (text.substr(0, silent.size()) != silent)
        return std::nullopt;
    InstanceAnswer found{InstanceFound::Silent, 0};
    text.remove_prefix(silent.size());
    if (!text.empty() && text[0] == ' ')
        std::from_chars(text.data() + 1, text.data() + text.size(), found.pid);
    return found;
}

void instance_note_asked(const InstanceAnswer& found)
{
    if (const std::string text = instance_note_text(found); !text.empty())
        setenv(k_asked_variable, text.c_str(), 1);
}

std::optional<InstanceAnswer> instance_asked_before()
{
    const auto found = instance_note_read(env(k_asked_variable));
    // Said once: a program this one starts asks for itself.
    unsetenv(k_asked_variable);
    return found;
}

InstanceServer::Descriptor& InstanceServer::Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

InstanceServer::Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

int InstanceServer::Descriptor::release() { return std::exchange(m_fd, -1); }

std::unique_ptr<InstanceServer> InstanceServer::listen_at(const std::string& path, pid_t hung)
{
    sockaddr_un address;
    const auto length = make_address(path, address);
    if (!length)
        return nullptr;
    std::unique_ptr<InstanceServer> server(new InstanceServer);
    server->m_fd = Descriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = server->m_fd.get();
    if (fd < 0)
        return nullptr;
    const auto bind_here = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&address), *length) == 0; };
    if (!bind_here()) {
        // 1. Something is there. It is replaced only when one connect finds nobody listening
        //    (a Ravlet that ended without removing it), or the hung process a second start
        //    found silent; never one that may answer, whatever a note said. An abstract name
        //    cannot be taken from whoever holds it.
        if (errno != EADDRINUSE || abstract_name(path))
            return nullptr;
        const Descriptor probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (probe.get() < 0)
            return nullptr;
        if (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), *length) == 0) {
            const auto peer = peer_of(probe.get());
            if (hung == 0 || !peer_is_our_user(peer) || peer->pid != hung)
                return nullptr;
        } else if (errno != ECONNREFUSED) {
            return nullptr;
        }
        unlink(path.c_str());
        if (!bind_here())
            return nullptr;
    }
    if (listen(fd, k_backlog) != 0)
        return nullptr;
    server->m_path = path;
    server->m_file = file_of(path);
    return server;
}

InstanceServer::~InstanceServer()
{
    // A later start that found this one hung has put its own socket in the place: that stays.
    if (!m_path.empty() && !abstract_name(m_path) && file_of(m_path) == m_file)
        unlink(m_path.c_str());
}

void InstanceServer::instance_poll_fds(std::vector<pollfd>& fds) const
{
    // At the cap, or out of descriptors, the listening socket is left out: it would stay
    // readable, and poll() would return at once for ever.
    if (m_askers.size() < k_most_askers && !m_resume)
        fds.push_back({m_fd.get(), POLLIN, 0});
    for (const auto& a : m_askers)
        fds.push_back({a.fd.get(), POLLIN, 0});
}

void InstanceServer::accept_askers()
{
    while (m_askers.size() < k_most_askers) {
        Descriptor fd(accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd.get() < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                m_resume = Clock::now() + k_accept_rest;
            return;
        }
        // Another user's process is not heard, nor answered.
        if (!peer_is_our_user(peer_of(fd.get())))
            continue;
        m_askers.push_back({std::move(fd), {}, Clock::now() + k_asker_patience});
    }
}

std::optional<InstanceServer::Request> InstanceServer::read_asker(Asker& a)
{
    char buffer[256];
    const ssize_t n = recv(a.fd.get(), buffer, sizeof buffer, 0);
    if (n > 0)
        a.line.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = a.line.find('\n');
    if (end == std::string::npos) {
        // One that breaks off or runs too long is dropped.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || a.line.size() > k_longest_request)
            a.fd = Descriptor();
        return std::nullopt;
    }
    // The line whole: "VERB" or "VERB ARGUMENT", answered at once.
    const std::string_view line = std::string_view(a.line).substr(0, end);
    const std::size_t space = line.find(' ');
    const auto verb = verb_named(line.substr(0, space));
    const std::string_view answer = verb ? "ok\n" : "unknown\n";
    send(a.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    std::optional<Request> request;
    if (verb)
        request = Request{*verb, space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1))};
    a.fd = Descriptor();
    return request;
}

std::vector<InstanceServer::Request> InstanceServer::instance_ready(const std::vector<pollfd>& fds)
{
    std::vector<Request> requests;
    for (const pollfd& p : fds) {
        if (!p.revents)
            continue;
        // 1. New askers; each says one line.
        if (p.fd == m_fd.get()) {
            accept_askers();
            continue;
        }
        // 2. Their lines, answered once whole.
        for (auto& a : m_askers) {
            if (a.fd.get() != p.fd)
                continue;
            if (auto request = read_asker(a))
                requests.push_back(std::move(*request));
        }
    }
    std::erase_if(m_askers, [](const Asker& a) { return a.fd.get() < 0; });
    return requests;
}

std::optional<InstanceServer::Clock::time_point> InstanceServer::instance_deadline() const
{
    std::optional<Clock::time_point> next = m_resume;
    for (const auto& a : m_askers)
        if (!next || a.deadline < *next)
            next = a.deadline;
    return next;
}

void InstanceServer::instance_timeouts(Clock::time_point now)
{
    for (auto& a : m_askers)
        if (now >= a.deadline)
            a.fd = Descriptor();
    std::erase_if(m_askers, [](const Asker& a) { return a.fd.get() < 0; });
    if (m_resume && now >= *m_resume)
        m_resume.reset();
}

}  // namespace pm
