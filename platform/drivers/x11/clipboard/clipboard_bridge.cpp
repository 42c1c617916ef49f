// The clipboard bridge: routes X events to the reading side (XFixes, reader, INCR), to the
// owning side and to the manager's role, takes CLIPBOARD over when an owner whose text was read
// whole exits, and keeps Ravlet's own ownership changes from being read back.
#include "platform/drivers/x11/clipboard/clipboard_bridge.h"

#include "platform/drivers/x11/clipboard/clipboard_atoms.h"
#include "platform/drivers/x11/clipboard/clipboard_handover.h"
#include "platform/drivers/x11/clipboard/clipboard_manager.h"
#include "platform/drivers/x11/clipboard/clipboard_owner.h"
#include "platform/drivers/x11/clipboard/clipboard_reader.h"
#include "platform/drivers/x11/clipboard/clipboard_takeover.h"
#include "platform/drivers/x11/clipboard/clipboard_wire.h"
#include "platform/drivers/x11/clipboard/clipboard_xfixes.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace pm::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// At exit the handover to a clipboard manager may take this long, no more.
constexpr std::chrono::milliseconds k_handover_limit{2000};
// PRIMARY holds a pasted text this long at most: long enough for the paste, short enough not to
// stand for the user's own selection.
constexpr std::chrono::milliseconds k_primary_limit{5000};

struct TimeProbe {
    Window window;
    Atom atom;
};

Bool is_time_probe(Display*, XEvent* event, XPointer arg)
{
    auto* probe = reinterpret_cast<TimeProbe*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == probe->window &&
           event->xproperty.atom == probe->atom;
}

// The server's time now: a zero-length append to a property of our window changes nothing but
// makes the server send a PropertyNotify stamped with its time. One round trip to the server,
// none to a peer. CurrentTime when it could not be had.
Time clipboard_server_time(Display* display, Window window, Atom probe)
{
    static const unsigned char nothing = 0;
    XChangeProperty(display, window, probe, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    XSync(display, False);
    TimeProbe wanted{window, probe};
    XEvent event;
    if (!XCheckIfEvent(display, &event, is_time_probe, reinterpret_cast<XPointer>(&wanted)))
        return CurrentTime;
    return event.xproperty.time;
}

// The later of two server times (CurrentTime counts as none); they wrap after 49 days.
Time later_time(Time a, Time b)
{
    if (a == CurrentTime)
        return b;
    if (b == CurrentTime)
        return a;
    return static_cast<std::int32_t>(a - b) < 0 ? b : a;
}

}  // namespace

struct ClipboardBridge::State {
    State(Display* d, Window w) : display(d), window(w) {}

    // 1. Changes of CLIPBOARD's owner.
    void on_change(const ClipboardOwnerChange& change);
    void act_on_waiting_change();
    void on_owner_set(const ClipboardOwnerChange& change);
    void on_owner_gone(const ClipboardOwnerChange& change);
    // 2. The takeover route and the manager's role.
    bool take_over(Time time);
    bool takeover_allowed() const;
    void on_watched_owner_gone();
    void on_save_request(const XSelectionRequestEvent& request);
    void on_manager_change(const ClipboardOwnerChange& change);
    // 3. What the reader completed.
    void collect();
    // The X client a window belongs to: its id without the bits the client numbers its own
    // resources with.
    XID client_of(Window w) const { return w & ~resource_mask; }
    void start_read(Time time, Window owner, Time owner_time);
    // 4. A secret text served again by the compositor once its owner went.
    void follow_secret(const ClipboardOwnerChange& change);
    bool owned_by_window_manager(Window owner) const;
    Window wm_check_of(Window window) const;
    // 5. PRIMARY for a paste: given up once its text was taken, or at its deadline.
    void settle_primary(Clock::time_point now);
    void release_primary();

    Display* display;
    Window window;
    XID resource_mask = 0;
    ClipboardAtoms atoms;
    bool ready = false;  // atoms interned: without them the bridge stays inert
    std::unique_ptr<ClipboardXFixes> xfixes;
    std::unique_ptr<ClipboardXFixes> manager_xfixes;
    std::unique_ptr<ClipboardWireX11> wire;
    std::unique_ptr<ClipboardReader> reader;
    std::unique_ptr<ClipboardOwner> owner;
    std::unique_ptr<ClipboardOwner> primary;
    std::optional<Clock::time_point> primary_until;  // while PRIMARY holds a paste's text
    std::size_t primary_served_before = 0;           // texts PRIMARY had served when it took this one
    std::unique_ptr<ClipboardTakeover> takeover;
    std::unique_ptr<ClipboardManager> manager;
    bool manager_wanted = false;  // start_manager() was called: take the role whenever it is free
    bool paused = false;          // pause(true): no owner is asked, no role taken, no text kept
    // The newest change of owner not acted on yet: a run of changes already queued is over
    // before we could read it, so only its last one is acted on, once the run has been taken.
    std::optional<ClipboardOwnerChange> waiting;
    // A SAVE_TARGETS request answered once the read of its owner's text ends.
    std::optional<XSelectionRequestEvent> save;
    Window save_owner = None;
    std::deque<ClipboardChange> changes;
    // The owner read last marked its text secret; that owner has gone since, and no other
    // program took CLIPBOARD after it; the change waiting is the window manager's taking it then.
    bool secret_read = false;
    bool secret_gone = false;
    bool waiting_secret = false;
};

void ClipboardBridge::State::settle_primary(Clock::time_point now)
{
    if (!primary_until)
        return;
    // Taken once (and no INCR transfer of it still running), or nobody took it in time.
    const bool taken = primary->owner_texts_served() > primary_served_before && !primary->owner_busy();
    if (taken || now >= *primary_until || !primary->owner_owns())
        release_primary();
}

void ClipboardBridge::State::release_primary()
{
    primary_until.reset();
    primary->owner_withdraw();
    XFlush(display);
}

void ClipboardBridge::State::start_read(Time time, Window owner, Time owner_time)
{
    reader->reader_start(time, owner, owner_time, client_of(owner));
}

void ClipboardBridge::State::on_change(const ClipboardOwnerChange& change)
{
    // A read of the owner before is over at once, even when this change is acted on only later:
    // a reply still to come is that owner's, stale now, or the new owner's answer to a request
    // that still bears the old time, which must not pass for the text whose mark was checked.
    if (change.kind != ClipboardOwnerChange::Kind::SetOwner || change.owner != window)
        reader->reader_abandon();
    // Every new owner makes the kept text one of an earlier owner: it never comes back. (A None
    // keeps it for now: its owner may be exiting, which decides when the change is acted on.)
    if (change.kind == ClipboardOwnerChange::Kind::SetOwner && change.owner != None)
        takeover->takeover_forget();
    else if (takeover->takeover_watching())
        takeover->takeover_forget();
    follow_secret(change);
    waiting = change;
    // Only the last of a run already queued is read: the cost of a storm stays linear.
    if (XEventsQueued(display, QueuedAlready) == 0)
        act_on_waiting_change();
}

void ClipboardBridge::State::follow_secret(const ClipboardOwnerChange& change)
{
    // A compositor with an X server of its own (GNOME's on Xwayland) keeps the text of a program
    // that quits and serves it from a window of its window manager, without the password
    // manager's mark. The first change after a secret owner went is that one when it is the
    // window manager's: its text is the secret again, and is not read.
    if (change.kind != ClipboardOwnerChange::Kind::SetOwner || change.owner == None) {
        secret_gone = secret_gone || secret_read;
        return;
    }
    waiting_secret = secret_gone && change.owner != window && owned_by_window_manager(change.owner);
    secret_gone = false;
    secret_read = false;
}

Window ClipboardBridge::State::wm_check_of(Window of) const
{
    // The window _NET_SUPPORTING_WM_CHECK names on `of`, None when none (or `of` is gone).
    ErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, of, atoms.wm_check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return named;
}

bool ClipboardBridge::State::owned_by_window_manager(Window owner) const
{
    // The window manager names a window of its own on the root, and on that window itself: a
    // name left behind by one that has gone is not believed. Its other windows are those of the
    // same X client.
    const Window check = wm_check_of(DefaultRootWindow(display));
    if (check == None || wm_check_of(check) != check)
        return false;
    return client_of(owner) == client_of(check);
}

void ClipboardBridge::State::act_on_waiting_change()
{
    if (!waiting)
        return;
    ClipboardOwnerChange change = *waiting;
    waiting.reset();
    if (std::exchange(waiting_secret, false) && change.kind == ClipboardOwnerChange::Kind::SetOwner) {
        reader->reader_report_no_text();
        return;
    }
    if (change.kind == ClipboardOwnerChange::Kind::SetOwner)
        on_owner_set(change);
    else
        on_owner_gone(change);
}

void ClipboardBridge::State::on_owner_set(const ClipboardOwnerChange& change)
{
    // Our own ownership is not read back: the store holds what we published. And while we still
    // own CLIPBOARD, a change of another owner predates our publish (the server tells us of a
    // loss, with SelectionClear, before it tells of the new owner).
    if (change.owner == window || owner->owner_owns())
        return;
    // Paused: the new owner is not asked, not even for its targets.
    if (paused) {
        takeover->takeover_forget();
        reader->reader_report_no_text();
        return;
    }
    if (change.owner != None) {
        start_read(change.time, change.owner, change.time);
        return;
    }
    // None: the owner gave CLIPBOARD up. A password manager clears it so and runs on; Chromium
    // and Electron do it just before they exit. Which one it was shows within a moment.
    if (takeover_allowed()) {
        switch (takeover->takeover_watch(change.event_time)) {
        case ClipboardTakeover::Watch::Watching: return;
        case ClipboardTakeover::Watch::Gone:
            if (take_over(change.event_time))
                return;
            break;
        case ClipboardTakeover::Watch::Nothing: break;
        }
    }
    takeover->takeover_forget();
    reader->reader_report_no_text();
}

void ClipboardBridge::State::on_owner_gone(const ClipboardOwnerChange& change)
{
    if (owner->owner_owns())
        return;
    // The owner's window or client is gone while it owned CLIPBOARD. When its text was read whole
    // it is served on; the event's own time makes the server ignore us if anyone took CLIPBOARD
    // since.
    if (takeover->takeover_matches(change.time) && takeover_allowed() && take_over(change.event_time))
        return;
    takeover->takeover_forget();
    reader->reader_report_no_text();
}

bool ClipboardBridge::State::takeover_allowed() const
{
    if (paused || !takeover->takeover_text())
        return false;
    // Another clipboard manager keeps the clipboard of exiting programs: that is its job then.
    return manager->manager_owns() || !manager->manager_other_holds();
}

bool ClipboardBridge::State::take_over(Time time)
{
    const ClipboardText* text = takeover->takeover_text();
    if (!text || time == CurrentTime)
        return false;
    // The store holds this text already: taking CLIPBOARD changes nothing the viewer could see,
    // and our own new ownership is not read back.
    bool taken = owner->owner_publish(text->view(), time);
    takeover->takeover_forget();
    if (taken)
        reader->reader_abandon();
    return taken;
}

void ClipboardBridge::State::on_watched_owner_gone()
{
    const Time time = takeover->takeover_none_time();
    if (!take_over(time)) {
        takeover->takeover_forget();
        reader->reader_report_no_text();
    }
}

void ClipboardBridge::State::on_save_request(const XSelectionRequestEvent& request)
{
    // 1. The change that made the asking program the owner may still wait behind this request.
    //    Paused, nothing is saved: the role is being given up.
    act_on_waiting_change();
    if (paused) {
        manager->manager_answer(request, false);
        return;
    }
    // 2. One save at a time: a program that asks again while an earlier one waits is the newer.
    if (save) {
        manager->manager_answer(*save, false);
        save.reset();
    }
    const Window current = XGetSelectionOwner(display, atoms.clipboard);
    if (current == window || current == None) {
        manager->manager_answer(request, current == window);
        return;
    }
    // 3. Its text is read already: take CLIPBOARD with it now. The request's time is the owner's
    //    own (GTK sends the time it took CLIPBOARD at), so a later copy by anyone else wins.
    const Time time =
        request.time != CurrentTime ? request.time : clipboard_server_time(display, window, atoms.time_probe);
    if (takeover->takeover_owner() == current) {
        manager->manager_answer(request, take_over(time));
        return;
    }
    // 4. Its text is being read: the answer waits for the end of that read (collect()).
    if (reader->reader_owner() == current) {
        save = request;
        save->time = time;
        save_owner = current;
        return;
    }
    // 5. It offers no text we may keep (images only, a secret, too long).
    manager->manager_answer(request, false);
}

void ClipboardBridge::State::on_manager_change(const ClipboardOwnerChange& change)
{
    // The role is free again (another manager ended): take it back, with the event's server time.
    const bool free = change.kind != ClipboardOwnerChange::Kind::SetOwner || change.owner == None;
    manager->manager_holder_changed(free ? None : change.owner, change.event_time);
    if (manager_wanted && !paused && free && !manager->manager_owns() && change.event_time != CurrentTime)
        manager->manager_claim(change.event_time);
}

void ClipboardBridge::State::collect()
{
    while (auto read = reader->reader_take()) {
        secret_read = read->secret;
        // The store takes this change: the kept text follows it.
        if (read->change.text)
            takeover->takeover_remember(read->owner, read->time, *read->change.text);
        else
            takeover->takeover_forget();
        if (save) {
            // The answer to SAVE_TARGETS is sent only now that the text is read; without one, or
            // when a newer owner came meanwhile, the save failed.
            const XSelectionRequestEvent request = *save;
            save.reset();
            const bool same = read->change.text && read->owner == save_owner;
            manager->manager_answer(request, same && take_over(request.time));
        }
        changes.push_back(std::move(read->change));
    }
}

ClipboardBridge::ClipboardBridge(Display* display, Window window) : m_state(std::make_unique<State>(display, window))
{
    State& s = *m_state;
    if (!s.atoms.intern(display))
        return;
    s.resource_mask = xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
    // Our window must report its property changes: INCR chunks and the timestamp probe.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    s.xfixes = std::make_unique<ClipboardXFixes>(display, window, s.atoms.clipboard);
    s.manager_xfixes = std::make_unique<ClipboardXFixes>(display, window, s.atoms.clipboard_manager);
    s.wire = std::make_unique<ClipboardWireX11>(display, window, s.atoms.compound_text);
    s.reader = std::make_unique<ClipboardReader>(*s.wire, window, s.atoms);
    s.owner = std::make_unique<ClipboardOwner>(display, window, s.atoms);
    s.primary = std::make_unique<ClipboardOwner>(display, window, s.atoms, XA_PRIMARY);
    s.takeover = std::make_unique<ClipboardTakeover>(display);
    s.manager = std::make_unique<ClipboardManager>(display, window, s.atoms);
    s.ready = true;
}

ClipboardBridge::~ClipboardBridge()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    if (!display_lost()) {
        // 1. Hand the text to another program's manager. No round trip here: a program flooding
        //    us with requests must not hold up the exit. A manager that came after the last
        //    change we took in is asked all the same: the server answers at once for nobody.
        //    The request's time is a server time no older than the manager's claim we saw.
        const Window holder = s.manager->manager_holder();
        if (s.owner->owner_owns() && !s.manager->manager_owns() && holder != s.window) {
            const Time time = later_time(s.owner->owner_time(), s.manager->manager_holder_time());
            clipboard_handover(s.display, s.window, s.atoms, *s.owner, holder, time, k_handover_limit);
        }
        // 2. A save still waiting fails; the manager's role is given up.
        if (s.save)
            s.manager->manager_answer(*s.save, false);
        s.manager->manager_release();
        s.primary->owner_withdraw();
        flush_without_reading(s.display);
    }
    s.owner->owner_wipe();
    s.primary->owner_wipe();
    s.reader->reader_wipe();
    s.takeover->takeover_forget();
}

void ClipboardBridge::read_current()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    if (s.paused)
        return;
    Window owner = XGetSelectionOwner(s.display, s.atoms.clipboard);
    if (owner == None || owner == s.window)
        return;
    Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    // When the owner took CLIPBOARD is not known here; no later change has come yet.
    if (now != CurrentTime)
        s.start_read(now, owner, CurrentTime);
}

void ClipboardBridge::start_manager()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    s.manager_wanted = true;
    if (s.paused)
        return;
    Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (now != CurrentTime)
        s.manager->manager_claim(now);
}

bool ClipboardBridge::handle_event(XEvent& event)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    bool ours = true;
    if (auto change = s.xfixes->xfixes_change(event)) {
        s.on_change(*change);
    } else if (auto manager_change = s.manager_xfixes->xfixes_change(event)) {
        s.on_manager_change(*manager_change);
    } else {
        switch (event.type) {
        case SelectionNotify: ours = s.reader->reader_selection_notify(event.xselection); break;
        case SelectionRequest:
            if (event.xselectionrequest.owner == s.window &&
                event.xselectionrequest.selection == s.atoms.clipboard_manager) {
                if (auto save = s.manager->manager_selection_request(event.xselectionrequest))
                    s.on_save_request(*save);
            } else if (event.xselectionrequest.selection == XA_PRIMARY) {
                ours = s.primary->owner_selection_request(event.xselectionrequest);
            } else {
                ours = s.owner->owner_selection_request(event.xselectionrequest);
            }
            break;
        case SelectionClear:
            ours = s.manager->manager_selection_clear(event.xselectionclear) ||
                   s.owner->owner_selection_clear(event.xselectionclear) ||
                   s.primary->owner_selection_clear(event.xselectionclear);
            break;
        case PropertyNotify:
            ours = s.reader->reader_property_notify(event.xproperty) ||
                   s.owner->owner_property_notify(event.xproperty) || s.primary->owner_property_notify(event.xproperty);
            break;
        case DestroyNotify:
            ours = s.takeover->takeover_destroyed(event.xdestroywindow);
            if (ours)
                s.on_watched_owner_gone();
            break;
        default: ours = false; break;
        }
    }
    // A change held back while its run was still queued is acted on once the run is over.
    if (s.waiting && XEventsQueued(s.display, QueuedAlready) == 0)
        s.act_on_waiting_change();
    s.collect();
    if (ours)
        s.settle_primary(Clock::now());
    return ours;
}

int ClipboardBridge::next_timeout_ms() const
{
    const State& s = *m_state;
    if (!s.ready)
        return -1;
    if (s.waiting)
        return 0;
    std::optional<Clock::time_point> next = s.reader->reader_deadline();
    for (auto other :
         {s.owner->owner_deadline(), s.takeover->takeover_deadline(), s.primary->owner_deadline(), s.primary_until})
        if (other && (!next || *other < *next))
            next = other;
    if (!next)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void ClipboardBridge::handle_timeouts()
{
    State& s = *m_state;
    if (!s.ready)
        return;
    auto now = Clock::now();
    s.act_on_waiting_change();
    s.reader->reader_timeouts(now);
    s.owner->owner_timeouts(now);
    s.primary->owner_timeouts(now);
    s.settle_primary(now);
    // An owner that set None and is still there after a while cleared the clipboard on purpose.
    if (auto deadline = s.takeover->takeover_deadline(); deadline && now >= *deadline) {
        s.takeover->takeover_forget();
        s.reader->reader_report_no_text();
    }
    s.collect();
}

std::optional<ClipboardChange> ClipboardBridge::take_change()
{
    State& s = *m_state;
    if (!s.ready)
        return std::nullopt;
    s.collect();
    if (s.changes.empty())
        return std::nullopt;
    ClipboardChange change = std::move(s.changes.front());
    s.changes.pop_front();
    return change;
}

bool ClipboardBridge::publish(std::string_view text)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    // A read in flight, or one completed but not yet taken, is older than this publish; so are
    // a change waiting to be acted on and the kept text.
    s.waiting.reset();
    s.reader->reader_abandon();
    s.reader->reader_wipe();
    s.takeover->takeover_forget();
    // A real server time, never CurrentTime: requests are then judged against it.
    Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (now != CurrentTime && s.owner->owner_publish(text, now))
        return true;
    // Refused: the caller's store is left empty while CLIPBOARD still holds another program's
    // text (a newer one, or the one we just dropped the read of). Reading it again brings the
    // two back in agreement.
    Window current = XGetSelectionOwner(s.display, s.atoms.clipboard);
    Time asked = now != CurrentTime ? now : clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (!s.paused && current != None && current != s.window && asked != CurrentTime)
        s.start_read(asked, current, CurrentTime);
    return false;
}

bool ClipboardBridge::publish_primary(std::string_view text)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    const Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
    if (now == CurrentTime || !s.primary->owner_publish(text, now)) {
        s.primary_until.reset();
        return false;
    }
    s.primary_served_before = s.primary->owner_texts_served();
    s.primary_until = Clock::now() + k_primary_limit;
    return true;
}

void ClipboardBridge::withdraw_primary()
{
    State& s = *m_state;
    if (s.ready && s.primary->owner_owns())
        s.release_primary();
}

bool ClipboardBridge::forget(std::string_view text)
{
    State& s = *m_state;
    if (!s.ready)
        return false;
    // 0. PRIMARY, when it holds that text for a paste.
    if (s.primary->owner_serves(text))
        s.release_primary();
    // 1. The copy kept for when its owner exits, whether that owner still runs or not.
    if (const ClipboardText* kept = s.takeover->takeover_text(); kept && kept->view() == text)
        s.takeover->takeover_forget();
    // 2. What we serve now, taken over or published: the clipboard then holds nothing, as after
    //    its owner's exit without us.
    if (!s.owner->owner_serves(text))
        return false;
    s.owner->owner_withdraw();
    XFlush(s.display);
    return true;
}

void ClipboardBridge::pause(bool paused)
{
    State& s = *m_state;
    if (!s.ready || s.paused == paused)
        return;
    s.paused = paused;
    if (paused) {
        // 1. What is being read, and what was kept for an owner's exit, goes unread and unserved.
        s.reader->reader_abandon();
        s.reader->reader_wipe();
        s.takeover->takeover_forget();
        // 2. Programs that exit do not hand their clipboard to us meanwhile.
        if (s.save) {
            s.manager->manager_answer(*s.save, false);
            s.save.reset();
        }
        s.manager->manager_release();
        XFlush(s.display);
        return;
    }
    // Resumed: the role comes back; what the clipboard holds now is read at the next change.
    if (s.manager_wanted && !s.manager->manager_other_holds()) {
        const Time now = clipboard_server_time(s.display, s.window, s.atoms.time_probe);
        if (now != CurrentTime)
            s.manager->manager_claim(now);
    }
}

bool ClipboardBridge::busy() const
{
    const State& s = *m_state;
    return s.ready && (s.reader->reader_busy() || s.owner->owner_busy() || s.primary->owner_busy());
}

void ClipboardBridge::set_incr_threshold(std::size_t bytes)
{
    if (m_state->ready)
        m_state->owner->owner_set_incr_threshold(bytes);
}

}  // namespace pm::x11
