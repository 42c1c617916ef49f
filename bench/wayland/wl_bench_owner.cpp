// wl_bench_owner: the other program of the Wayland benchmark. It sets the selection through
// data-control (no window, no focus) and times the requests it receives from the program under
// test (Ravlet or wl_clip_watcher):
//
//   start --runs N [--samples FILE] -- CMD...
//                                 start CMD N times; time from its start to its first request
//                                 for the selection's text
//   fill --count N --size B       N distinct texts of B bytes, each once it has been read
//   latency --count N --gap-ms G --size B [--samples FILE]
//                                 N changes G ms apart: time from set_selection to the request
//                                 (`send`) for the text and until its pipe write finished,
//                                 requests per change
//
// It speaks ext-data-control when the compositor offers it, else the wlroots protocol. Results
// go to stdout as "name value" lines; no clipboard text is printed.
#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include "bench/bench_owner_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::arg_number;
using bench::now_us;
using bench::percentile;
using bench::text_of;

// The types wl-copy offers for a text, so that each reader asks as it would of a real copy.
constexpr const char* k_offered_types[] = {"text/plain;charset=utf-8", "text/plain", "STRING", "UTF8_STRING", "TEXT"};

// The requests of each protocol the owner makes, by the names both share.
struct Ext {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    static constexpr const wl_interface* manager = &ext_data_control_manager_v1_interface;
    static constexpr auto get_device = ext_data_control_manager_v1_get_data_device;
    static constexpr auto create_source = ext_data_control_manager_v1_create_data_source;
    static constexpr auto device_listen = ext_data_control_device_v1_add_listener;
    static constexpr auto set_selection = ext_data_control_device_v1_set_selection;
    static constexpr auto source_listen = ext_data_control_source_v1_add_listener;
    static constexpr auto source_offer = ext_data_control_source_v1_offer;
    static constexpr auto source_destroy = ext_data_control_source_v1_destroy;
    static constexpr auto offer_destroy = ext_data_control_offer_v1_destroy;
};
struct Wlr {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    static constexpr const wl_interface* manager = &zwlr_data_control_manager_v1_interface;
    static constexpr auto get_device = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto create_source = zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto device_listen = zwlr_data_control_device_v1_add_listener;
    static constexpr auto set_selection = zwlr_data_control_device_v1_set_selection;
    static constexpr auto source_listen = zwlr_data_control_source_v1_add_listener;
    static constexpr auto source_offer = zwlr_data_control_source_v1_offer;
    static constexpr auto source_destroy = zwlr_data_control_source_v1_destroy;
    static constexpr auto offer_destroy = zwlr_data_control_offer_v1_destroy;
};

// The seat and the data-control managers the compositor advertised (0: not offered).
struct Globals {
    wl_seat* seat = nullptr;
    std::uint32_t ext = 0;
    std::uint32_t wlr = 0;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0)
        g->ext = name;
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        g->wlr = name;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener k_registry = {on_global, on_global_remove};

// A reader's pipe and how much of the text went into it.
struct Writer {
    int fd = -1;
    std::string bytes;
    std::size_t written = 0;
    bool current = false;  // asked for the current change's text: its end is timed
};

template <class P> struct Owner {
    wl_display* display = nullptr;
    typename P::Manager* manager = nullptr;
    typename P::Device* device = nullptr;
    typename P::Source* source = nullptr;
    typename P::Offer* own_offer = nullptr;  // our own selection, as the compositor shows it
    std::string text;
    long long set_us = 0;
    // When the events being dispatched arrived: events read together share that time, so that
    // serving the first does not count against the next.
    long long arrived_us = 0;
    // Requests for the current change, by type; the first request for its text and the end of
    // its write.
    std::map<std::string, int> requests;
    long long text_asked_us = 0;
    long long text_written_us = 0;
    std::vector<std::unique_ptr<Writer>> writers;

    bool read() const { return text_asked_us != 0; }

    void open(wl_display* d, wl_registry* registry, wl_seat* seat, std::uint32_t manager_name);
    void take(const std::string& new_text);
    void serve(typename P::Source* from, const char* mime, int fd);
    void write_ready(Writer& w);
    void run_until(long long until_us, bool stop_when_written);

    // Our device is shown every selection, our own included: the offers are only let go.
    static void on_data_offer(void*, typename P::Device*, typename P::Offer*) {}
    static void on_selection(void* data, typename P::Device*, typename P::Offer* offer)
    {
        auto* owner = static_cast<Owner*>(data);
        if (owner->own_offer && owner->own_offer != offer)
            P::offer_destroy(owner->own_offer);
        owner->own_offer = offer;
    }
    static void on_finished(void*, typename P::Device*) {}
    static void on_primary_selection(void*, typename P::Device*, typename P::Offer* offer)
    {
        if (offer)
            P::offer_destroy(offer);
    }
    static void on_send(void* data, typename P::Source* source, const char* mime, int32_t fd)
    {
        static_cast<Owner*>(data)->serve(source, mime, fd);
    }
    static void on_cancelled(void* data, typename P::Source* source)
    {
        auto* owner = static_cast<Owner*>(data);
        if (owner->source == source)
            owner->source = nullptr;
        P::source_destroy(source);
    }
};

template <class P> void Owner<P>::open(wl_display* d, wl_registry* registry, wl_seat* seat, std::uint32_t manager_name)
{
    static const typename P::DeviceListener listener = {on_data_offer, on_selection, on_finished, on_primary_selection};
    display = d;
    manager = static_cast<typename P::Manager*>(wl_registry_bind(registry, manager_name, P::manager, 1));
    device = P::get_device(manager, seat);
    P::device_listen(device, &listener, this);
    wl_display_roundtrip(display);
}

// A new change: `new_text` owned from now on, by a new source (the one before is cancelled by
// the compositor, and destroyed when it says so).
template <class P> void Owner<P>::take(const std::string& new_text)
{
    static const typename P::SourceListener listener = {on_send, on_cancelled};
    text = new_text;
    requests.clear();
    text_asked_us = 0;
    text_written_us = 0;
    for (auto& w : writers)
        w->current = false;
    source = P::create_source(manager);
    P::source_listen(source, &listener, this);
    for (const char* type : k_offered_types)
        P::source_offer(source, type);
    set_us = now_us();
    P::set_selection(device, source);
    wl_display_flush(display);
}

template <class P> void Owner<P>::serve(typename P::Source* from, const char* mime, int fd)
{
    // A request made of an earlier change's source is not this change's.
    const bool current = from == source;
    if (current) {
        requests[mime]++;
        if (!text_asked_us)
            text_asked_us = arrived_us;
    }
    auto writer = std::make_unique<Writer>();
    writer->fd = fd;
    writer->bytes = text;
    writer->current = current;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    write_ready(*writer);
    if (writer->fd >= 0)
        writers.push_back(std::move(writer));
}

template <class P> void Owner<P>::write_ready(Writer& w)
{
    while (w.written < w.bytes.size()) {
        const ssize_t n = write(w.fd, w.bytes.data() + w.written, w.bytes.size() - w.written);
        if (n > 0) {
            w.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        break;  // the reader went away
    }
    if (w.current && w.written == w.bytes.size() && !text_written_us)
        text_written_us = now_us();
    close(w.fd);
    w.fd = -1;
}

// Serves requests until `until_us` or, with stop_when_written, until the current text is
// written whole.
template <class P> void Owner<P>::run_until(long long until_us, bool stop_when_written)
{
    for (;;) {
        if (stop_when_written && text_written_us)
            return;
        const long long left = until_us - now_us();
        if (left <= 0)
            return;
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}};
        for (const auto& w : writers)
            fds.push_back({w->fd, POLLOUT, 0});
        // poll() counts milliseconds: round up, and the loop checks the clock again.
        const int ready = poll(fds.data(), fds.size(), static_cast<int>((left + 999) / 1000));
        arrived_us = now_us();
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            if (wl_display_read_events(display) < 0)
                return;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return;
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents)
                for (auto& w : writers)
                    if (w->fd == fds[i].fd)
                        write_ready(*w);
        std::erase_if(writers, [](const std::unique_ptr<Writer>& w) { return w->fd < 0; });
    }
}

// The value after `name` among the options before `end`, empty when it is not there.
std::string arg_text(int end, char** argv, const char* name)
{
    for (int i = 2; i + 1 < end; ++i)
        if (!std::strcmp(argv[i], name))
            return argv[i + 1];
    return {};
}

template <class O> int run_start(O& owner, int argc, char** argv)
{
    const int runs = static_cast<int>(arg_number(argc, argv, "--runs", 10));
    int command = 0;
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--")) {
            command = i + 1;
            break;
        }
    if (!command || command >= argc)
        return 2;
    // --samples FILE: each start's time in microseconds is appended there, for pooling.
    const std::string samples_path = arg_text(command - 1, argv, "--samples");
    std::ofstream samples;
    if (!samples_path.empty())
        samples.open(samples_path, std::ios::app);
    std::vector<long long> times;
    for (int run = 0; run < runs; ++run) {
        owner.take(text_of("start" + std::to_string(run), 10));
        // The selection is the compositor's before the program starts, so that its first look
        // finds it.
        wl_display_roundtrip(owner.display);
        owner.text_asked_us = 0;
        owner.text_written_us = 0;
        const long long t0 = now_us();
        const pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            execvp(argv[command], argv + command);
            _exit(127);
        }
        owner.run_until(t0 + 10'000'000, true);
        if (owner.read()) {
            times.push_back(owner.text_asked_us - t0);
            if (samples.is_open())
                samples << owner.text_asked_us - t0 << "\n";
        }
        kill(-child, SIGTERM);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        // The ended program's connection closes; let the compositor settle before the next start.
        owner.run_until(now_us() + 100'000, false);
    }
    std::printf("start_runs %zu\n", times.size());
    std::printf("start_median_us %.0f\n", percentile(times, 0.5));
    return times.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}

template <class O> int run_fill(O& owner, int argc, char** argv)
{
    const long count = arg_number(argc, argv, "--count", 64);
    const auto size = static_cast<std::size_t>(arg_number(argc, argv, "--size", 16000));
    long read = 0;
    for (long i = 0; i < count; ++i) {
        owner.take(text_of("fill" + std::to_string(i), size));
        owner.run_until(now_us() + 2'000'000, true);
        read += owner.text_written_us != 0;
        // Time to take it into the history and show it, as after a real copy.
        owner.run_until(now_us() + 20'000, false);
    }
    std::printf("fill_read %ld\n", read);
    return 0;
}

template <class O> int run_latency(O& owner, int argc, char** argv)
{
    const long count = arg_number(argc, argv, "--count", 200);
    const long gap_us = arg_number(argc, argv, "--gap-ms", 50) * 1000;
    const auto size = static_cast<std::size_t>(arg_number(argc, argv, "--size", 10));
    // --samples FILE: one line per change, appended so that several runs can be pooled: the
    // microseconds until the text was asked for and until its write finished, or "-" when it
    // was not asked for.
    const std::string samples_path = arg_text(argc, argv, "--samples");
    std::ofstream samples;
    if (!samples_path.empty())
        samples.open(samples_path, std::ios::app);
    std::vector<long long> asked;
    std::vector<long long> written;
    std::map<std::string, long> requests;
    for (long i = 0; i < count; ++i) {
        owner.take(
            text_of("lat" + std::to_string(i) + "-" + std::to_string(size) + "-" + std::to_string(getpid()), size));
        const long long t0 = owner.set_us;
        owner.run_until(t0 + gap_us, false);
        if (owner.read())
            asked.push_back(owner.text_asked_us - t0);
        if (owner.text_written_us)
            written.push_back(owner.text_written_us - t0);
        if (samples.is_open()) {
            if (owner.read())
                samples << owner.text_asked_us - t0 << " "
                        << (owner.text_written_us ? std::to_string(owner.text_written_us - t0) : std::string("-"))
                        << "\n";
            else
                samples << "-\n";
        }
        for (const auto& [type, n] : owner.requests)
            requests[type] += n;
    }
    std::printf("latency_captured_pct %.1f\n", 100.0 * static_cast<double>(asked.size()) / static_cast<double>(count));
    std::printf("latency_median_us %.0f\n", percentile(asked, 0.5));
    std::printf("latency_p95_us %.0f\n", percentile(asked, 0.95));
    std::printf("written_median_us %.0f\n", percentile(written, 0.5));
    std::printf("written_p95_us %.0f\n", percentile(written, 0.95));
    std::string by_type;
    long total = 0;
    for (const auto& [type, n] : requests) {
        by_type += (by_type.empty() ? "" : ",") + type + "=" +
                   std::to_string(static_cast<double>(n) / static_cast<double>(count)).substr(0, 4);
        total += n;
    }
    std::printf("requests_per_change %.2f\n", static_cast<double>(total) / static_cast<double>(count));
    std::printf("requests_by_type %s\n", by_type.c_str());
    return 0;
}

// Runs `mode` as the owner of protocol P, bound through the manager global `manager_name`.
template <class P>
int run_mode(const std::string& mode, wl_display* display, wl_registry* registry, wl_seat* seat,
             std::uint32_t manager_name, int argc, char** argv)
{
    Owner<P> owner;
    owner.open(display, registry, seat, manager_name);
    if (mode == "start")
        return run_start(owner, argc, argv);
    if (mode == "fill")
        return run_fill(owner, argc, argv);
    if (mode == "latency")
        return run_latency(owner, argc, argv);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: wl_bench_owner start|fill|latency [options]\n");
        return 2;
    }
    // A reader that went away must not end us.
    signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    Globals globals;
    wl_registry* registry = display ? wl_display_get_registry(display) : nullptr;
    if (registry) {
        wl_registry_add_listener(registry, &k_registry, &globals);
        wl_display_roundtrip(display);
    }
    if (!globals.seat || (!globals.ext && !globals.wlr)) {
        std::fprintf(stderr, "wl_bench_owner: cannot connect, or the compositor offers no data-control\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (globals.ext)
        return run_mode<Ext>(mode, display, registry, globals.seat, globals.ext, argc, argv);
    return run_mode<Wlr>(mode, display, registry, globals.seat, globals.wlr, argc, argv);
}
