// The requesting side of the clipboard bridge: reads the text of each new CLIPBOARD owner as an
// event-driven state machine on the driver's loop. Nothing here waits on a peer: every step is
// a request sent and an event awaited, with an idle timeout and an overall deadline. The text is
// asked for only once the owner has told it is not marked secret.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"
#include "platform/drivers/x11/clipboard/clipboard_atoms.h"
#include "platform/drivers/x11/clipboard/clipboard_change.h"
#include "platform/drivers/x11/clipboard/clipboard_incr.h"
#include "platform/drivers/x11/clipboard/clipboard_wire.h"

#include <X11/Xlib.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::x11 {

// A change read to its end, with the ownership it was read from.
struct ClipboardRead {
    ClipboardChange change;
    Window owner = None;      // the owner asked; None when the change is that it went away
    Time time = CurrentTime;  // when that owner took CLIPBOARD; CurrentTime when not known
    bool secret = false;      // no text because the owner marked it secret (or could not tell)
};

class ClipboardReader {
public:
    using Clock = std::chrono::steady_clock;

    // Most properties the owners of one X client may hold at once with transfers we drain or left
    // behind: an owner that answers by INCR and then falls silent holds one for a minute, and one
    // program making many such owners must not take every property from the others.
    static constexpr std::size_t k_properties_per_client = 8;

    // Reads through `wire` into properties of `window` (the wire's), which must select
    // PropertyChangeMask (for INCR).
    ClipboardReader(ClipboardWire& wire, Window window, const ClipboardAtoms& atoms);
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // Starts reading, with requests stamped `time`, the text of `owner`, which took CLIPBOARD at
    // `owner_time` (CurrentTime: not known), dropping any read in flight: the newest change wins.
    // `client` names the X client the owner belongs to (None: the owner window stands for it).
    // When every property is held (replies owed to dropped reads, transfers drained or left
    // behind), the first request waits, with no deadline running, until one is free. An owner whose
    // client holds k_properties_per_client of them already is not asked: its change has no text.
    void reader_start(Time time, Window owner, Time owner_time, XID client = None);
    // Drops the read in flight without a result (our own publish made it moot).
    void reader_abandon();
    // Drops the read in flight and reports a change with no text (the owner went away).
    void reader_report_no_text();

    // A SelectionNotify; true when it was addressed to our window (stale and forged ones are
    // consumed and ignored).
    bool reader_selection_notify(const XSelectionEvent& event);
    // A PropertyNotify; true when it was on our window.
    bool reader_property_notify(const XPropertyEvent& event);

    // The next deadline of the read or of a drained transfer, nothing when none is armed.
    std::optional<Clock::time_point> reader_deadline() const;
    // Drops what has run out of time at `now`; a read dropped so reports a change with no text.
    void reader_timeouts(Clock::time_point now);

    // True while a read is in flight.
    bool reader_busy() const { return m_active; }
    // The owner the read in flight asks, None when none runs.
    Window reader_owner() const { return m_active ? m_owner : None; }

    // The oldest completed change not taken yet, once; nothing when none waits.
    std::optional<ClipboardRead> reader_take();

    // Wipes every copy of clipboard text the reader holds.
    void reader_wipe();

private:
    struct Request {
        Atom target = None;
        Atom property = None;
        bool waiting = false;
    };
    enum class Targets { Waiting, Known, Refused };
    enum class Hint { NotOffered, Waiting, Secret, NotSecret };
    enum class Text { Waiting, Failed, Done };

    void send(Request& request, Atom target);
    Atom next_property();
    bool grow_properties();
    bool is_our_property(Atom property) const;
    void retire(Atom property, XID client);
    Request* match(const XSelectionEvent& event);
    void drop_stale(Atom property);
    bool take_late_reply(const XSelectionEvent& event);
    void owe_reply(const Request& request);
    bool property_taken(Atom property) const;
    std::size_t held_by(XID client) const;
    std::size_t free_properties() const;
    void send_first_request();
    void start_if_deferred();
    void on_targets(bool refused);
    void on_text(bool refused);
    void on_hint(bool refused);
    void take_targets_list();
    void on_incr_step(ClipboardIncr::Step step);
    void text_failed();
    void next_text();
    void progress();
    void finish(bool with_text);
    void stop_read();
    void start_drain(Atom property, XID client);
    bool convert_result(ClipboardText& into);
    void touch();

    ClipboardWire& m_wire;
    Window m_window;
    const ClipboardAtoms& m_atoms;

    // The read in flight.
    bool m_active = false;
    bool m_deferred = false;  // its first request waits for a free property
    Time m_time = CurrentTime;
    Window m_owner = None;
    XID m_client = None;
    Time m_owner_time = CurrentTime;
    std::size_t m_property_turn = 0;
    Request m_targets_request;
    Request m_text_request;
    Request m_hint_request;
    Targets m_targets = Targets::Waiting;
    unsigned m_offered = 0;  // bit i: the owner lists k_text_targets[i]
    unsigned m_tried = 0;    // bit i: k_text_targets[i] was asked for
    int m_candidate = 0;     // index into k_text_targets of the text request
    Hint m_hint = Hint::NotOffered;
    Text m_text_state = Text::Waiting;
    bool m_text_ok = false;
    ClipboardText m_text;
    ClipboardIncr m_incr;
    Clock::time_point m_idle_deadline{};
    Clock::time_point m_overall_deadline{};

    // Requests of dropped reads whose replies may still come. Their properties are not handed to
    // new requests until the reply is in or the wait is given up: a late reply must never land
    // where a current request expects its answer, whatever the current owner happens to be.
    struct OwedReply {
        Atom property = None;
        XID client = None;
        Atom target = None;
        Time time = CurrentTime;
        Clock::time_point deadline{};
    };
    std::vector<OwedReply> m_owed;

    // Transfers we gave up on but still empty chunk by chunk, so their owners are not left
    // waiting; each ends with its last chunk, when its owner goes quiet, or when its budget of
    // time and chunks is spent.
    struct Drain {
        Atom property = None;
        XID client = None;             // the X client of the owner that writes to it
        Clock::time_point deadline{};  // the next chunk must come by then
        Clock::time_point budget_end{};
        long chunks = 0;
    };
    std::vector<Drain> m_drains;

    // The properties replies are written to: the interned ones first, and more taken from a
    // bounded pool while those are held. A property whose owner may still write to it (a drain
    // given up) is retired for a while, so that nothing it writes lands on a later request.
    std::vector<Atom> m_properties;
    struct Retired {
        Atom property = None;
        XID client = None;
        Clock::time_point until{};
    };
    std::vector<Retired> m_retired;

    // Completed changes waiting for reader_take(), oldest first: at most two (a read that ended
    // and the next owner's change, started at once), older ones are dropped.
    struct Result {
        bool has_text = false;
        bool secret = false;
        ClipboardText text;
        Window owner = None;
        Time time = CurrentTime;
    };
    void push_result(std::unique_ptr<Result> result);
    std::deque<std::unique_ptr<Result>> m_results;
};

}  // namespace pm::x11
