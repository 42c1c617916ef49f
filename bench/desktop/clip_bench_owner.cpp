// clip_bench_owner: the other program of the desktop benchmark. It puts texts on CLIPBOARD and
// times the requests it receives from the program under test (Ravlet or clip_watcher):
//
//   start --runs N [--samples FILE] -- CMD...
//                                 start CMD N times; time from its start to its first request
//                                 for the clipboard's text
//   fill --count N --size B       N distinct texts of B bytes, each once it has been read
//   latency --count N --gap-ms G --size B [--samples FILE]
//                                 N changes G ms apart: time from XSetSelectionOwner to the
//                                 request for the text, requests per change
//   storm --count N --pid P [--ping-window W]
//                                 N changes, each as soon as the previous text was read or 1 ms
//                                 after it; share read, CPU time of P per text read and per
//                                 change; with W, a _NET_WM_PING to W every 1,000 changes: how
//                                 many were answered during the storm, the slowest answer
//   summon --runs N --window W -- CMD...
//                                 with W minimised (even runs) or another window active (odd
//                                 runs), start CMD: time from its start until the window
//                                 manager names W the active window (_NET_ACTIVE_WINDOW)
//
// Results go to stdout as "name value" lines; no clipboard text is printed except the storm's
// last one, which is made up here and checked against the history by the script.
#include "bench/bench_owner_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::arg_number;
using bench::now_us;
using bench::percentile;
using bench::text_of;

// A requester may be gone by the time we answer it (a program that was ended): not our failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct Owner {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard, targets, utf8, text_plain, time_probe;
    std::string text;
    Time owned_at = 0;
    long long owned_us = 0;
    // Requests for the current change, by target; the first request for its text.
    std::map<std::string, int> requests;
    std::map<Atom, std::string> names;
    long long text_asked_us = 0;
    long long first_asked_us = 0;  // the first request of any target for the current change
    bool read = false;
    // Events other than requests, when someone wants them (the storm's ping answers).
    std::function<void(const XEvent&)> on_other_event;

    bool open()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        targets = XInternAtom(display, "TARGETS", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        text_plain = XInternAtom(display, "text/plain;charset=utf-8", False);
        time_probe = XInternAtom(display, "CLIP_BENCH_TIME", False);
        return true;
    }

    Time server_time()
    {
        unsigned char nothing = 0;
        XChangeProperty(display, window, time_probe, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // A new change: `text` owned from now on.
    void take(const std::string& new_text)
    {
        text = new_text;
        Time time = server_time();
        requests.clear();
        read = false;
        text_asked_us = 0;
        first_asked_us = 0;
        owned_at = time;
        owned_us = now_us();
        XSetSelectionOwner(display, clipboard, window, time);
        XFlush(display);
    }

    std::string name_of(Atom a)
    {
        auto found = names.find(a);
        if (found != names.end())
            return found->second;
        char* n = XGetAtomName(display, a);
        std::string s = n ? n : "?";
        if (n)
            XFree(n);
        return names[a] = s;
    }

    void serve(const XSelectionRequestEvent& r, long long received_us)
    {
        // A request made for an earlier change (older timestamp) is not this change's.
        bool current = r.time == CurrentTime || static_cast<int>(r.time - owned_at) >= 0;
        if (current) {
            requests[name_of(r.target)]++;
            if (!first_asked_us)
                first_asked_us = received_us;
        }
        Atom property = r.property ? r.property : r.target;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        if (r.target == targets) {
            long list[] = {static_cast<long>(targets), static_cast<long>(utf8), static_cast<long>(XA_STRING)};
            XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 3);
            reply.property = property;
        } else if (r.target == utf8 || r.target == text_plain || r.target == XA_STRING) {
            if (current && !text_asked_us)
                text_asked_us = received_us;
            XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            reply.property = property;
            if (current)
                read = true;
        }
        XSendEvent(display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    // Serves requests until `until_us` or, with stop_when_read, until the current text is read.
    void run_until(long long until_us, bool stop_when_read)
    {
        for (;;) {
            // Events that came in one read from the socket arrived together: they share the time
            // of that read, so that serving the first (TARGETS) does not count against the next.
            long long arrived = now_us();
            while (XEventsQueued(display, QueuedAlready) > 0 || (XPending(display) > 0 && (arrived = now_us()))) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    serve(event.xselectionrequest, arrived);
                else if (on_other_event)
                    on_other_event(event);
            }
            if (stop_when_read && read)
                return;
            long long left = until_us - now_us();
            if (left <= 0)
                return;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            // poll() counts milliseconds: round up, and the loop checks the clock again.
            poll(&fd, 1, static_cast<int>((left + 999) / 1000));
        }
    }
};

long long cpu_ns(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

int run_start(Owner& owner, int argc, char** argv)
{
    int runs = static_cast<int>(arg_number(argc, argv, "--runs", 10));
    int command = 0;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--")) {
            command = i + 1;
            break;
        }
    if (!command || command >= argc)
        return 2;
    // --samples FILE: each start's time in microseconds is appended there, for pooling.
    std::string samples_path;
    for (int i = 2; i + 1 < command - 1; ++i)
        if (!std::strcmp(argv[i], "--samples"))
            samples_path = argv[i + 1];
    std::ofstream samples;
    if (!samples_path.empty())
        samples.open(samples_path, std::ios::app);
    std::vector<long long> times;
    for (int run = 0; run < runs; ++run) {
        owner.take(text_of("start" + std::to_string(run), 10));
        long long t0 = now_us();
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            execvp(argv[command], argv + command);
            _exit(127);
        }
        owner.run_until(t0 + 10'000'000, true);
        if (owner.read)
            times.push_back(owner.text_asked_us - t0);
        if (owner.read && samples.is_open())
            samples << owner.text_asked_us - t0 << "\n";
        kill(-child, SIGTERM);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        // The ended program's connection closes; let the server settle before the next start.
        usleep(100'000);
    }
    std::printf("start_runs %zu\n", times.size());
    std::printf("start_median_us %.0f\n", percentile(times, 0.5));
    return times.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}

int run_fill(Owner& owner, int argc, char** argv)
{
    long count = arg_number(argc, argv, "--count", 64);
    std::size_t size = static_cast<std::size_t>(arg_number(argc, argv, "--size", 16000));
    long read = 0;
    for (long i = 0; i < count; ++i) {
        owner.take(text_of("fill" + std::to_string(i), size));
        owner.run_until(now_us() + 2'000'000, true);
        read += owner.read;
        // Time to take it into the history and show it, as after a real copy.
        owner.run_until(now_us() + 20'000, false);
    }
    std::printf("fill_read %ld\n", read);
    return 0;
}

int run_latency(Owner& owner, int argc, char** argv)
{
    long count = arg_number(argc, argv, "--count", 200);
    long gap_us = arg_number(argc, argv, "--gap-ms", 50) * 1000;
    std::size_t size = static_cast<std::size_t>(arg_number(argc, argv, "--size", 10));
    // --samples FILE: each change's latency in microseconds (or "-" when it was not read) is
    // appended there, so that several runs can be pooled.
    std::string samples_path;
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--samples"))
            samples_path = argv[i + 1];
    std::ofstream samples;
    if (!samples_path.empty())
        samples.open(samples_path, std::ios::app);
    std::vector<long long> latencies;
    std::map<std::string, long> requests;
    for (long i = 0; i < count; ++i) {
        owner.take(
            text_of("lat" + std::to_string(i) + "-" + std::to_string(size) + "-" + std::to_string(getpid()), size));
        long long t0 = owner.owned_us;
        owner.run_until(t0 + gap_us, false);
        if (owner.read)
            latencies.push_back(owner.text_asked_us - t0);
        if (samples.is_open())
            samples << (owner.read ? std::to_string(owner.text_asked_us - t0) : std::string("-")) << "\n";
        for (const auto& [target, n] : owner.requests)
            requests[target] += n;
    }
    std::printf("latency_captured_pct %.1f\n",
                100.0 * static_cast<double>(latencies.size()) / static_cast<double>(count));
    std::printf("latency_median_us %.0f\n", percentile(latencies, 0.5));
    std::printf("latency_p95_us %.0f\n", percentile(latencies, 0.95));
    std::string asked;
    long total = 0;
    for (const auto& [target, n] : requests) {
        asked += (asked.empty() ? "" : ",") + target + "=" +
                 std::to_string(static_cast<double>(n) / static_cast<double>(count)).substr(0, 4);
        total += n;
    }
    std::printf("requests_per_change %.2f\n", static_cast<double>(total) / static_cast<double>(count));
    std::printf("requests_by_target %s\n", asked.c_str());
    return 0;
}

// _NET_WM_PING sent to a window as a window manager does, and its answers (the window sends the
// message back to the root window, where we listen as a window manager would).
struct Pinger {
    Owner& owner;
    Window target;
    Atom protocols, ping;
    std::map<long, long long> out;  // by the number a ping carries: when it was sent
    long sent = 0;
    long answered = 0;
    long long slowest_us = 0;

    Pinger(Owner& o, Window w)
        : owner(o), target(w), protocols(XInternAtom(o.display, "WM_PROTOCOLS", False)),
          ping(XInternAtom(o.display, "_NET_WM_PING", False))
    {
        if (!target)
            return;
        XSelectInput(owner.display, DefaultRootWindow(owner.display), SubstructureNotifyMask);
        owner.on_other_event = [this](const XEvent& event) { on_event(event); };
    }

    void send()
    {
        if (!target)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++sent;  // stands for the time: names this ping
        event.xclient.data.l[2] = static_cast<long>(target);
        XSendEvent(owner.display, target, False, NoEventMask, &event);
        XFlush(owner.display);
        out[sent] = now_us();
    }

    void on_event(const XEvent& event)
    {
        if (event.type != ClientMessage || event.xclient.message_type != protocols ||
            static_cast<Atom>(event.xclient.data.l[0]) != ping)
            return;
        auto found = out.find(event.xclient.data.l[1]);
        if (found == out.end())
            return;
        slowest_us = std::max(slowest_us, now_us() - found->second);
        out.erase(found);
        ++answered;
    }
};

int run_storm(Owner& owner, int argc, char** argv)
{
    long count = arg_number(argc, argv, "--count", 1000);
    long pid = arg_number(argc, argv, "--pid", 0);
    Pinger pinger(owner, static_cast<Window>(arg_number(argc, argv, "--ping-window", 0)));
    long long cpu_before = cpu_ns(pid);
    long long start_us = now_us();
    long read = 0;
    // Why a change was not read: nothing was asked of it in time (the reader was busy elsewhere
    // or still on the change before), or it was asked (TARGETS) but its text not in time.
    long unasked = 0;
    long asked_only = 0;
    std::vector<long long> first_request_us;
    std::string last;
    for (long i = 0; i < count; ++i) {
        if (i % 1000 == 0)
            pinger.send();
        last = "storm " + std::to_string(i) + " of " + std::to_string(count) + " by " + std::to_string(getpid());
        owner.take(last);
        bool is_last = i + 1 == count;
        owner.run_until(owner.owned_us + (is_last ? 2'000'000 : 1'000), true);
        read += owner.read;
        if (!owner.first_asked_us)
            ++unasked;
        else {
            first_request_us.push_back(owner.first_asked_us - owner.owned_us);
            asked_only += !owner.read;
        }
    }
    const long answered_during = pinger.answered;
    // Let the program finish with the last text (history, list) before its CPU time is read.
    owner.run_until(now_us() + 300'000, false);
    long long cpu = cpu_ns(pid) - cpu_before;
    std::printf("storm_ms %.0f\n", static_cast<double>(now_us() - start_us) / 1000.0);
    std::printf("storm_read_pct %.1f\n", 100.0 * static_cast<double>(read) / static_cast<double>(count));
    std::printf("storm_last_read %d\n", owner.read ? 1 : 0);
    std::printf("storm_missed_unasked %ld\n", unasked);
    std::printf("storm_missed_asked %ld\n", asked_only);
    std::printf("storm_first_request_median_us %.0f\n", percentile(first_request_us, 0.5));
    std::printf("storm_first_request_p95_us %.0f\n", percentile(first_request_us, 0.95));
    std::printf("storm_cpu_us_per_read %.1f\n",
                read ? static_cast<double>(cpu) / 1000.0 / static_cast<double>(read) : 0.0);
    std::printf("storm_cpu_us_per_change %.1f\n", static_cast<double>(cpu) / 1000.0 / static_cast<double>(count));
    if (pinger.target) {
        std::printf("storm_pings_sent %ld\n", pinger.sent);
        std::printf("storm_pings_answered_during %ld\n", answered_during);
        std::printf("storm_slowest_ping_ms %.1f\n", static_cast<double>(pinger.slowest_us) / 1000.0);
    }
    std::printf("storm_last_text %s\n", last.c_str());
    return 0;
}

// The window the window manager names active (_NET_ACTIVE_WINDOW on the root), None when none.
Window active_window(Display* display, Atom net_active)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), net_active, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return active;
}

// ICCCM WM_STATE's state of a window (-1 when it has none).
long wm_state(Display* display, Window w, Atom wm_state_atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display, w, wm_state_atom, 0, 2, False, wm_state_atom, &type, &format, &count, &after,
                           &data) == Success &&
        data && count >= 1 && format == 32)
        state = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return state;
}

// Asks the window manager for something about `w` as a pager would, through the root window.
void send_to_window_manager(Display* display, Window w, Atom message, long l0, long l1)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Polls `done` every 10 ms until it holds or `ms` have passed.
bool wait_until(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        usleep(10'000);
    }
    return done();
}

int run_summon(Owner& owner, int argc, char** argv)
{
    int runs = static_cast<int>(arg_number(argc, argv, "--runs", 10));
    const auto target = static_cast<Window>(arg_number(argc, argv, "--window", 0));
    int command = 0;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--")) {
            command = i + 1;
            break;
        }
    if (!command || command >= argc || !target)
        return 2;
    Display* d = owner.display;
    const Atom net_active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    const Atom change_state = XInternAtom(d, "WM_CHANGE_STATE", False);
    const Atom wm_state_atom = XInternAtom(d, "WM_STATE", False);
    // The other window a user works in when they call for the history.
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 200, 200, 300, 200, 0, 0, 0);
    XStoreName(d, other, "clip_bench_owner other window");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, other, &hints);
    XMapWindow(d, other);
    XSync(d, False);
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    std::vector<long long> times, from_minimised, from_covered;
    int minimised_runs = 0, covered_runs = 0;
    for (int run = 0; run < runs; ++run) {
        // 1. The history out of the way: minimised, or under another active window.
        bool ready = false;
        if (run % 2 == 0) {
            send_to_window_manager(d, target, change_state, IconicState, 0);
            ready = wait_until([&] { return wm_state(d, target, wm_state_atom) == IconicState; }, 2000);
            minimised_runs += ready;
        } else {
            send_to_window_manager(d, other, net_active, 2, static_cast<long>(owner.server_time()));
            ready = wait_until([&] { return active_window(d, net_active) == other; }, 1000);
            if (!ready) {
                // Asked again, the way a click would end: raised and given the focus.
                XRaiseWindow(d, other);
                XSetInputFocus(d, other, RevertToParent, owner.server_time());
                XFlush(d);
                ready = wait_until([&] { return active_window(d, net_active) == other; }, 1000);
            }
            if (!ready)
                std::fprintf(stderr, "summon run %d: the other window could not be made active\n", run);
            covered_runs += ready;
        }
        if (!ready)
            continue;
        usleep(100'000);
        while (XPending(d) > 0) {
            XEvent drop;
            XNextEvent(d, &drop);
        }
        // 2. The second start, and the first property change that names the history active.
        const long long t0 = now_us();
        pid_t child = fork();
        if (child == 0) {
            execvp(argv[command], argv + command);
            _exit(127);
        }
        long long t1 = 0;
        while (!t1 && now_us() - t0 < 5'000'000) {
            if (active_window(d, net_active) == target) {
                t1 = now_us();
                break;
            }
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 10);
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (t1) {
            times.push_back(t1 - t0);
            (run % 2 == 0 ? from_minimised : from_covered).push_back(t1 - t0);
        }
    }
    XDestroyWindow(d, other);
    XFlush(d);
    std::printf("summon_runs %zu of %d (minimised %d, under another window %d)\n", times.size(), runs, minimised_runs,
                covered_runs);
    std::printf("summon_median_us %.0f\n", percentile(times, 0.5));
    std::printf("summon_max_us %.0f\n", percentile(times, 1.0));
    std::printf("summon_minimised_median_us %.0f\n", percentile(from_minimised, 0.5));
    std::printf("summon_covered_median_us %.0f\n", percentile(from_covered, 0.5));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: clip_bench_owner start|fill|latency|storm|summon [options]\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    Owner owner;
    if (!owner.open()) {
        std::fprintf(stderr, "clip_bench_owner: cannot open display\n");
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "start")
        return run_start(owner, argc, argv);
    if (mode == "fill")
        return run_fill(owner, argc, argv);
    if (mode == "latency")
        return run_latency(owner, argc, argv);
    if (mode == "storm")
        return run_storm(owner, argc, argv);
    if (mode == "summon")
        return run_summon(owner, argc, argv);
    return 2;
}
