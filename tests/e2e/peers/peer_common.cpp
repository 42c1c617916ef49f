// The clipboard test peer's connection, clock, output and options.
#include "tests/e2e/peers/peer.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace peer {

// Gives the peer modes their common footing: an X connection, a wait for events with a time limit,
// selection replies, progress lines and option parsing. open() has to succeed before the other
// Peer methods are used, since they work on the display and window it sets. A mode then takes
// events from next_event(), writes its data into the requestor's property and calls notify() to
// announce it. server_time() supplies the timestamps for taking a selection.
bool Peer::open()
{
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "clipboard_peer: cannot open display\n");
        return false;
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // server_time() depends on this mask: without it no PropertyNotify would arrive and its wait
    // would never end. SelectionRequest events need no mask.
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = atom("CLIPBOARD");
    targets = atom("TARGETS");
    timestamp = atom("TIMESTAMP");
    multiple = atom("MULTIPLE");
    incr = atom("INCR");
    utf8_string = atom("UTF8_STRING");
    text_plain = atom("text/plain;charset=utf-8");
    clipboard_manager = atom("CLIPBOARD_MANAGER");
    save_targets = atom("SAVE_TARGETS");
    password_hint = atom("x-kde-passwordManagerHint");
    atom_pair = atom("ATOM_PAIR");
    return true;
}

std::string Peer::name_of(Atom a) const
{
    if (a == 0)
        return "None";
    char* name = XGetAtomName(display, a);
    std::string result = name ? name : "?";
    if (name)
        XFree(name);
    return result;
}

Time Peer::server_time()
{
    Atom probe = atom("_PEER_TIME");
    unsigned char nothing = 0;
    XChangeProperty(display, window, probe, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    // Sends the buffered request and blocks until a property event on this window arrives. Other
    // kinds of event, such as a SelectionRequest, stay queued for next_event().
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool Peer::next_event(XEvent& event, int timeout_ms)
{
    // Fixed once, so that wakeups without a complete event do not extend the wait. A negative
    // timeout never looks at it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Has to come before poll(): Xlib may already have read events into its own queue, and the
        // socket would then show nothing to read. XPending also flushes buffered requests.
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            wait = static_cast<int>(left.count());
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, wait);
    }
}

// Only sends the event, so the caller must have written the property beforehand. Selection, target
// and time are copied from the request so that the requestor can match the answer to it.
void Peer::notify(const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

long long now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Options::get(const std::string& name, const std::string& fallback) const
{
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

long Options::number(const std::string& name, long fallback) const
{
    return has(name) ? std::stol(get(name)) : fallback;
}

Options parse_options(int argc, char** argv, int first)
{
    Options options;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0)
            continue;
        std::string name = arg.substr(2);
        // A following argument that starts with "--" is the next option, not a value: "--size 20
        // --silent" gives size "20" and silent "". A value such as "-1" is accepted.
        bool has_value = i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0;
        options.values[name] = has_value ? argv[++i] : "";
    }
    return options;
}

std::string text_from(const Options& options)
{
    if (options.has("text"))
        return options.get("text");
    if (options.has("text-file")) {
        std::ifstream in(options.get("text-file"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // With no options the result is "text:" plus "abcdefghijk", 16 bytes.
    std::string text = options.get("seed", "text") + ":";
    std::size_t size = static_cast<std::size_t>(options.number("size", 16));
    static const char k_pattern[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t i = 0; text.size() < size; ++i)
        text.push_back(k_pattern[i % (sizeof k_pattern - 1)]);
    // Cuts a prefix longer than the size: size 3 with the default seed gives "tex".
    text.resize(size);
    return text;
}

}  // namespace peer
