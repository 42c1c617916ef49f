// Shared parts of the clipboard test peer: one X connection with an unmapped window, the atoms
// of the selection protocols, a line protocol on stdout that tests wait on, and option parsing.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

namespace peer {

struct Peer {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard, targets, timestamp, multiple, incr, utf8_string, text_plain, clipboard_manager, save_targets,
        password_hint, atom_pair;

    // Opens $DISPLAY; false (after saying why on stderr) when it cannot.
    bool open();
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    std::string name_of(Atom atom) const;
    // The server's time now, from the PropertyNotify of a zero-length append on our window.
    Time server_time();
    // Waits at most timeout_ms (-1: forever) for the next event; false when none came.
    bool next_event(XEvent& event, int timeout_ms);
    // Writes a reply property and answers the request; property None refuses.
    void notify(const XSelectionRequestEvent& request, Atom property);
};

// One line on stdout, flushed at once: the tests read these to know how far the peer got.
void say(const std::string& line);
// Microseconds on a monotonic clock.
long long now_us();

// --name value and --flag options after the mode.
struct Options {
    std::map<std::string, std::string> values;
    bool has(const std::string& name) const { return values.count(name) > 0; }
    std::string get(const std::string& name, const std::string& fallback = {}) const;
    long number(const std::string& name, long fallback) const;
};
Options parse_options(int argc, char** argv, int first);

// The text an option set describes: --text T, or --size N bytes of a pattern starting with
// --seed S (so that texts of one size differ), or the bytes of --text-file PATH.
std::string text_from(const Options& options);

int run_owner(Peer& p, const Options& options);
int run_storm(Peer& p, const Options& options);
int run_late(Peer& p, const Options& options);
int run_read(Peer& p, const Options& options);
int run_multiple(Peer& p, const Options& options);
int run_ask_and_destroy(Peer& p, const Options& options);
int run_stall_incr(Peer& p, const Options& options);
int run_manager(Peer& p, const Options& options);
int run_endless_incr(Peer& p, const Options& options);
int run_flood_requests(Peer& p, const Options& options);
int run_misdirect(Peer& p, const Options& options);
int run_switch(Peer& p, const Options& options);
int run_silent_targets(Peer& p, const Options& options);
int run_compositor(Peer& p, const Options& options);

}  // namespace peer
