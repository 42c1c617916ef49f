// Peers that play owners changing under a read, owners that hold the reader's properties, and a
// compositor that serves the clipboard of a program that quit (as GNOME's does on Xwayland).
#include "tests/e2e/peers/peer.h"

#include <X11/extensions/Xfixes.h>

#include <csignal>
#include <vector>

namespace peer {

namespace {

volatile std::sig_atomic_t g_signalled = 0;

void on_signal(int) { g_signalled = 1; }

// Writes a list of atoms or a text as the reply to `r` and notifies; property None refuses.
void reply_atoms(Peer& p, const XSelectionRequestEvent& r, const std::vector<long>& atoms)
{
    XChangeProperty(p.display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    p.notify(r, r.property);
}

void reply_bytes(Peer& p, const XSelectionRequestEvent& r, Atom type, const std::string& bytes)
{
    XChangeProperty(p.display, r.requestor, r.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    p.notify(r, r.property);
}

// Serves `text` as a plain owner does, marked secret when `secret`; says what was asked.
void serve_plain(Peer& p, const XSelectionRequestEvent& r, const std::string& text, bool secret)
{
    say("request " + p.name_of(r.target));
    if (r.target == p.targets) {
        std::vector<long> list{static_cast<long>(p.targets), static_cast<long>(p.utf8_string),
                               static_cast<long>(p.text_plain)};
        if (secret)
            list.push_back(static_cast<long>(p.password_hint));
        reply_atoms(p, r, list);
    } else if (r.target == p.password_hint && secret) {
        reply_bytes(p, r, p.password_hint, "secret");
    } else if (r.target == p.utf8_string || r.target == p.text_plain) {
        reply_bytes(p, r, r.target, text);
        say("served text");
    } else {
        p.notify(r, None);
    }
}

}  // namespace

int run_switch(Peer& p, const Options& options)
{
    // Owns CLIPBOARD with --text. When that text is asked for, a second window of ours takes
    // CLIPBOARD, marked secret, and the pending request is answered with --secret, stamped with
    // its own (the first ownership's) time, in one go: as a program answers every request with
    // whatever it holds now.
    const std::string text = options.get("text", "first text");
    const std::string secret = options.get("secret", "hunter2");
    const Window first = p.window;
    const Window second = XCreateSimpleWindow(p.display, DefaultRootWindow(p.display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(p.display, p.clipboard, first, p.server_time());
    say("owner ready");
    for (;;) {
        XEvent event;
        if (!p.next_event(event, -1))
            continue;
        if (event.type == SelectionClear && event.xselectionclear.window == second)
            return 0;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& r = event.xselectionrequest;
        if (r.owner == first && (r.target == p.utf8_string || r.target == p.text_plain)) {
            XSetSelectionOwner(p.display, p.clipboard, second, p.server_time());
            reply_bytes(p, r, r.target, secret);
            XFlush(p.display);
            say("switched");
            continue;
        }
        serve_plain(p, r, r.owner == first ? text : secret, r.owner == second);
        XFlush(p.display);
    }
}

int run_silent_targets(Peer& p, const Options& options)
{
    // --count owners, one window each, take CLIPBOARD in turn; each answers TARGETS by INCR and
    // then never sends a chunk. An owner not asked within --wait-ms is passed over. Says
    // "silent N" (the owners asked) once the last has had its turn.
    const long count = options.number("count", 70);
    const int wait_ms = static_cast<int>(options.number("wait-ms", 200));
    long asked = 0;
    for (long i = 0; i < count; ++i) {
        const Window window = XCreateSimpleWindow(p.display, DefaultRootWindow(p.display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(p.display, p.clipboard, window, p.server_time());
        XFlush(p.display);
        XEvent event;
        while (p.next_event(event, wait_ms)) {
            if (event.type != SelectionRequest || event.xselectionrequest.owner != window)
                continue;
            const XSelectionRequestEvent& r = event.xselectionrequest;
            if (r.target != p.targets) {
                p.notify(r, None);
                continue;
            }
            const long claim = 4096;
            XChangeProperty(p.display, r.requestor, r.property, p.incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&claim), 1);
            p.notify(r, r.property);
            XFlush(p.display);
            ++asked;
            break;
        }
    }
    say("silent " + std::to_string(asked));
    for (;;) {
        XEvent event;
        p.next_event(event, -1);
    }
}

int run_compositor(Peer& p, const Options& options)
{
    // The window manager's client of a compositor with an X server of its own: it names a window
    // of its own in _NET_SUPPORTING_WM_CHECK, and when the owner of CLIPBOARD goes away it takes
    // CLIPBOARD with --own-with "other" (a second window of its own, the default) or "check" (that
    // window), serving the --text it kept, without any mark. SIGUSR1 takes CLIPBOARD anew with
    // --next-text, as for a copy made by one of the compositor's own clients.
    const Window check = p.window;
    const Window selection = XCreateSimpleWindow(p.display, DefaultRootWindow(p.display), 0, 0, 1, 1, 0, 0, 0);
    const Window owner = options.get("own-with", "other") == "check" ? check : selection;
    std::string text = options.get("text");
    const Atom wm_check = p.atom("_NET_SUPPORTING_WM_CHECK");
    const long check_value = static_cast<long>(check);
    for (Window w : {DefaultRootWindow(p.display), check})
        XChangeProperty(p.display, w, wm_check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check_value), 1);
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(p.display, &event_base, &error_base))
        return 2;
    XFixesSelectSelectionInput(p.display, check, p.clipboard,
                               XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask);
    std::signal(SIGUSR1, on_signal);
    XSync(p.display, False);
    say("compositor ready");
    for (;;) {
        if (g_signalled) {
            g_signalled = 0;
            text = options.get("next-text");
            XSetSelectionOwner(p.display, p.clipboard, owner, p.server_time());
            XSync(p.display, False);
            say("copied anew");
        }
        XEvent event;
        if (!p.next_event(event, 20))
            continue;
        if (event.type == event_base + XFixesSelectionNotify) {
            const auto& gone = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            XSetSelectionOwner(p.display, p.clipboard, owner, gone.timestamp);
            XSync(p.display, False);
            say("took over");
        } else if (event.type == SelectionRequest) {
            serve_plain(p, event.xselectionrequest, text, false);
            XFlush(p.display);
        }
    }
}

}  // namespace peer
