// Owner peers: a well-behaved CLIPBOARD owner and its misbehaving variants (silent, dripping
// INCR, flooding INCR, malformed replies, forged notifications, dying mid-transfer, secret
// texts), and a storm of ownership changes.
#include "tests/e2e/peers/peer.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sstream>

namespace peer {

namespace {

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> parts;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

volatile std::sig_atomic_t g_signalled = 0;

void on_signal(int) { g_signalled = 1; }

struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::size_t offset = 0;   // bytes of the text sent
    std::size_t flooded = 0;  // filler bytes sent after the text
    bool is_list = false;     // a TARGETS list, sent in one chunk, instead of the text
    std::vector<long> atoms;  // that list while it is not sent
    long chunks = 0;
    bool last_written = false;
};

class Owner {
public:
    Owner(Peer& p, const Options& o) : m_p(p), m_o(o), m_text(text_from(o))
    {
        for (const std::string& name : split(o.get("offer", "UTF8_STRING")))
            m_offer.push_back(p.atom(name.c_str()));
        m_chunk = static_cast<std::size_t>(o.number("incr-chunk", 0));
        m_flood = static_cast<std::size_t>(o.number("flood", 0));
        m_claim = o.number("claim", static_cast<long>(m_text.size()));
    }

    int run()
    {
        Time now = m_p.server_time();
        XSetSelectionOwner(m_p.display, m_p.clipboard, m_p.window, now);
        if (XGetSelectionOwner(m_p.display, m_p.clipboard) != m_p.window) {
            say("not owner");
            return 1;
        }
        m_owned_us = now_us();
        if (m_o.has("on-signal"))
            std::signal(SIGUSR1, on_signal);
        say("owner ready");
        for (;;) {
            XEvent event;
            if (g_signalled) {
                g_signalled = 0;
                act_on_signal();
            }
            if (!m_p.next_event(event, m_o.has("on-signal") ? 20 : -1))
                continue;
            if (event.type == SelectionClear) {
                say("lost");
                if (!m_o.has("stay"))
                    return 0;
            } else if (event.type == SelectionRequest) {
                on_request(event.xselectionrequest);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                on_delete(event.xproperty);
            }
            if (m_done)
                return 0;
        }
    }

private:
    // What --on-signal ACTION does on SIGUSR1, the way programs end or clear the clipboard:
    // exit (the client closes), destroy-window (the owner's window goes, the program runs on),
    // none-then-exit (sets None, exits --exit-delay-ms later), none (clears and runs on).
    void act_on_signal()
    {
        const std::string action = m_o.get("on-signal");
        if (action == "exit") {
            say("exiting");
            _exit(0);
        }
        if (action == "destroy-window") {
            XDestroyWindow(m_p.display, m_p.window);
            XSync(m_p.display, False);
            say("window destroyed");
            return;
        }
        XSetSelectionOwner(m_p.display, m_p.clipboard, None, m_p.server_time());
        XSync(m_p.display, False);
        say("cleared");
        if (action == "none-then-exit") {
            usleep(static_cast<useconds_t>(m_o.number("exit-delay-ms", 300) * 1000));
            say("exiting");
            _exit(0);
        }
    }

    bool offered(Atom target) const { return std::find(m_offer.begin(), m_offer.end(), target) != m_offer.end(); }

    void forge(const XSelectionRequestEvent& request)
    {
        // Notifications nobody asked for: an unknown property, another selection, a property of
        // the requester that this request does not use, and one with no time.
        const Atom forged[][3] = {
            {m_p.clipboard, m_p.utf8_string, m_p.atom("PEER_FORGED")},
            {XA_PRIMARY, request.target, request.property},
            {m_p.clipboard, XA_STRING, m_p.atom("_RAVLET_SELECTION_9")},
            {m_p.clipboard, m_p.atom("PEER_UNASKED"), request.property},
        };
        for (const auto& f : forged) {
            XSelectionEvent notify{};
            notify.type = SelectionNotify;
            notify.requestor = request.requestor;
            notify.selection = f[0];
            notify.target = f[1];
            notify.property = f[2];
            notify.time = 0;
            XSendEvent(m_p.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        }
        XFlush(m_p.display);
    }

    void on_request(const XSelectionRequestEvent& request)
    {
        say("request " + m_p.name_of(request.target) + " " + std::to_string(now_us() - m_owned_us));
        if (m_o.has("silent"))
            return;
        if (m_o.has("forge"))
            forge(request);
        Atom property = request.property ? request.property : request.target;

        if (request.target == m_p.targets) {
            if (m_o.has("refuse-targets")) {
                m_p.notify(request, 0);
                return;
            }
            std::vector<long> list;
            // Made-up atom values first: the list's length is what this peer is about.
            for (long i = 0; i < m_o.number("many-targets", 0); ++i)
                list.push_back(0x7000000 + i);
            list.push_back(static_cast<long>(m_p.targets));
            for (Atom a : m_offer)
                list.push_back(static_cast<long>(a));
            if (m_o.has("hint") || m_o.has("refuse-hint"))
                list.push_back(static_cast<long>(m_p.password_hint));
            if (m_o.has("targets-incr")) {
                // The list by INCR, as an owner with a very long one sends it: one chunk, then
                // the zero-length end.
                XSelectInput(m_p.display, request.requestor, PropertyChangeMask);
                long claim = static_cast<long>(list.size() * 4);
                XChangeProperty(m_p.display, request.requestor, property, m_p.incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&claim), 1);
                Transfer t;
                t.requestor = request.requestor;
                t.property = property;
                t.type = XA_ATOM;
                t.is_list = true;
                t.atoms = std::move(list);
                m_transfers.push_back(std::move(t));
                m_p.notify(request, property);
                say("incr started");
                return;
            }
            XChangeProperty(m_p.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
            m_p.notify(request, property);
            say("served TARGETS");
            return;
        }
        if (request.target == m_p.password_hint && m_o.has("refuse-hint")) {
            m_p.notify(request, 0);
            say("refused hint");
            return;
        }
        if (request.target == m_p.password_hint && m_o.has("hint")) {
            std::string value = m_o.get("hint");
            // As a C string: the terminator written too.
            if (m_o.has("hint-nul"))
                value.push_back('\0');
            XChangeProperty(m_p.display, request.requestor, property, m_p.password_hint, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
            m_p.notify(request, property);
            say("served hint");
            return;
        }
        if (!offered(request.target)) {
            m_p.notify(request, 0);
            return;
        }
        serve_text(request, property);
    }

    void serve_text(const XSelectionRequestEvent& request, Atom property)
    {
        std::string name = m_p.name_of(request.target);
        if (m_o.has("missing-property")) {
            // Says "done" without writing anything.
            m_p.notify(request, property);
            say("served " + name);
            return;
        }
        if (m_o.has("wrong-type") || m_o.has("wrong-format")) {
            std::vector<long> as_longs(m_text.begin(), m_text.end());
            if (m_o.has("wrong-type"))
                XChangeProperty(m_p.display, request.requestor, property, XA_INTEGER, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
            else
                XChangeProperty(m_p.display, request.requestor, property, request.target, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(as_longs.data()), static_cast<int>(as_longs.size()));
            m_p.notify(request, property);
            say("served " + name);
            return;
        }
        if (m_chunk > 0) {
            // INCR: announce, then one chunk per deletion of the property.
            XSelectInput(m_p.display, request.requestor, PropertyChangeMask);
            long claim = m_claim;
            XChangeProperty(m_p.display, request.requestor, property, m_p.incr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&claim), 1);
            Transfer t;
            t.requestor = request.requestor;
            t.property = property;
            t.type = request.target;
            m_transfers.push_back(t);
            m_p.notify(request, property);
            say("incr started");
            return;
        }
        XChangeProperty(m_p.display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
        m_p.notify(request, property);
        say("served " + name);
        if (m_o.has("exit-after-serve"))
            m_done = true;
    }

    void on_delete(const XPropertyEvent& event)
    {
        auto t = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& x) {
            return x.requestor == event.window && x.property == event.atom;
        });
        if (t == m_transfers.end())
            return;
        if (t->last_written) {
            say("incr done");
            m_transfers.erase(t);
            return;
        }
        if (m_o.has("chunk-delay-ms"))
            usleep(static_cast<useconds_t>(m_o.number("chunk-delay-ms", 0) * 1000));
        if (m_o.number("die-after-chunks", -1) == t->chunks) {
            say("dying");
            _exit(3);
        }
        if (t->is_list) {
            XChangeProperty(m_p.display, t->requestor, t->property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(t->atoms.data()), static_cast<int>(t->atoms.size()));
            XFlush(m_p.display);
            t->last_written = t->atoms.empty();
            t->atoms.clear();
            t->chunks++;
            return;
        }
        // The chunk: text first, then filler up to --flood bytes, then the zero-length end.
        std::string chunk;
        if (t->offset < m_text.size()) {
            chunk = m_text.substr(t->offset, m_chunk);
            t->offset += chunk.size();
        } else if (t->flooded < m_flood) {
            chunk.assign(std::min(m_chunk, m_flood - t->flooded), 'z');
            t->flooded += chunk.size();
        }
        Atom type = t->type;
        if (m_o.has("type-change") && t->chunks > 0)
            type = type == XA_STRING ? m_p.utf8_string : XA_STRING;
        XChangeProperty(m_p.display, t->requestor, t->property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int>(chunk.size()));
        XFlush(m_p.display);
        t->chunks++;
        t->last_written = chunk.empty();
    }

    Peer& m_p;
    const Options& m_o;
    std::string m_text;
    std::vector<Atom> m_offer;
    std::size_t m_chunk = 0;
    std::size_t m_flood = 0;
    long m_claim = 0;
    long long m_owned_us = 0;
    std::vector<Transfer> m_transfers;
    bool m_done = false;
};

}  // namespace

int run_owner(Peer& p, const Options& options) { return Owner(p, options).run(); }

namespace {

// The plain answers of an owner that offers UTF8_STRING only: TARGETS, the text, a refusal of
// anything else. True when it served the text.
bool answer_simply(Peer& p, const XSelectionRequestEvent& r, const std::string& text)
{
    if (r.target == p.targets) {
        long list[] = {static_cast<long>(p.targets), static_cast<long>(p.utf8_string)};
        XChangeProperty(p.display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list), 2);
        p.notify(r, r.property);
        return false;
    }
    if (r.target == p.utf8_string) {
        XChangeProperty(p.display, r.requestor, r.property, p.utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        p.notify(r, r.property);
        return true;
    }
    p.notify(r, 0);
    return false;
}

}  // namespace

int run_storm(Peer& p, const Options& options)
{
    // Ownership changes back to back, each with a text of its own, answering whatever requests
    // arrive in between with the text of the moment; the last one stays and is served.
    long count = options.number("count", 1000);
    std::string prefix = options.get("seed", "storm");
    std::string text;
    Time last_time = CurrentTime;  // known once the storm is over
    long served_last = 0;
    auto serve_pending = [&]() {
        while (XPending(p.display) > 0) {
            XEvent event;
            XNextEvent(p.display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& r = event.xselectionrequest;
            if (answer_simply(p, r, text) && text == prefix + "-last" && r.time >= last_time)
                ++served_last;
        }
    };
    for (long i = 0; i < count; ++i) {
        text = prefix + "-" + std::to_string(i);
        XSetSelectionOwner(p.display, p.clipboard, p.window, CurrentTime);
        serve_pending();
    }
    text = prefix + "-last";
    // The last change gets a time of its own, later than any of the storm's, so that a request
    // for it can be told from a late one for an earlier change.
    const Time storm_end = p.server_time();
    last_time = p.server_time();
    while (last_time <= storm_end)
        last_time = p.server_time();
    XSetSelectionOwner(p.display, p.clipboard, p.window, last_time);
    XSync(p.display, False);
    say("storm done");
    for (;;) {
        XEvent event;
        if (!p.next_event(event, -1))
            continue;
        XPutBackEvent(p.display, &event);
        long before = served_last;
        serve_pending();
        if (served_last > before)
            say("served last");
    }
}

int run_late(Peer& p, const Options& options)
{
    // --count ownership changes, each "<seed>-<i>" and the last "<seed>-last", each with its own
    // timestamp. TARGETS is answered at once; the other requests that come while a text is ours
    // are held, not answered, until the last change has been asked for (or asking has stopped for
    // a second). Then the held ones are answered in the order they came, each with the text of
    // its own change (--refuse: refused; --twice: each answer sent twice), and then the requests
    // for the last text.
    long count = options.number("count", 9);
    std::string prefix = options.get("seed", "late");
    const bool refuse = options.has("refuse");
    const int answers = options.has("twice") ? 2 : 1;
    struct Held {
        XSelectionRequestEvent request;
        std::string text;
    };
    std::vector<Held> held;
    std::string text;
    Time last_time = 0;
    for (long i = 0; i < count; ++i) {
        text = i + 1 < count ? prefix + "-" + std::to_string(i) : prefix + "-last";
        Time now = p.server_time();
        while (now <= last_time)
            now = p.server_time();
        last_time = now;
        XSetSelectionOwner(p.display, p.clipboard, p.window, now);
        XFlush(p.display);
        XEvent event;
        while (p.next_event(event, 1000)) {
            if (event.type != SelectionRequest)
                continue;
            // TARGETS at once: the text is asked for only after it.
            if (event.xselectionrequest.target == p.targets) {
                answer_simply(p, event.xselectionrequest, text);
                continue;
            }
            held.push_back({event.xselectionrequest, text});
            if (event.xselectionrequest.target == p.utf8_string)
                break;
        }
    }
    say("holding " + std::to_string(held.size()));
    for (const Held& h : held) {
        // The requests for the last text come last, whenever they came.
        for (int i = 0; i < answers && h.text != text; ++i) {
            if (refuse)
                p.notify(h.request, 0);
            else
                answer_simply(p, h.request, h.text);
        }
    }
    // Time for the requester to take each late reply by itself, before newer ones overwrite it.
    XSync(p.display, False);
    usleep(300 * 1000);
    for (const Held& h : held) {
        if (h.text == text && answer_simply(p, h.request, text))
            say("served last");
    }
    for (;;) {
        XEvent event;
        if (!p.next_event(event, -1))
            continue;
        if (event.type == SelectionClear)
            return 0;
        if (event.type == SelectionRequest && answer_simply(p, event.xselectionrequest, text))
            say("served last");
    }
}

}  // namespace peer

namespace peer {

int run_endless_incr(Peer& p, const Options& options)
{
    // --count owners, one window each, take CLIPBOARD in turn; each answers the text request by
    // INCR and then drips one byte per deletion, --chunk-delay-ms apart, for ever. Says
    // "dripping N" once every one of them has started its transfer.
    const long count = options.number("count", 15);
    const long delay_us = options.number("chunk-delay-ms", 300) * 1000;
    struct Drip {
        Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        long long due_us = -1;  // when the next chunk is written; -1: not asked for yet
    };
    std::vector<Drip> drips;
    auto write_due = [&]() {
        const long long now = now_us();
        for (Drip& d : drips) {
            if (d.due_us < 0 || d.due_us > now)
                continue;
            XChangeProperty(p.display, d.requestor, d.property, d.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("z"), 1);
            d.due_us = -1;
        }
        XFlush(p.display);
    };
    auto on_event = [&](const XEvent& event, bool* started) {
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& r = event.xselectionrequest;
            if (r.target == p.utf8_string) {
                XSelectInput(p.display, r.requestor, PropertyChangeMask);
                long claim = 1 << 20;
                XChangeProperty(p.display, r.requestor, r.property, p.incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&claim), 1);
                drips.push_back({r.requestor, r.property, r.target, -1});
                p.notify(r, r.property);
                *started = true;
            } else {
                answer_simply(p, r, "");
            }
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (Drip& d : drips)
                if (d.requestor == event.xproperty.window && d.property == event.xproperty.atom)
                    d.due_us = now_us() + delay_us;
        }
    };
    for (long i = 0; i < count; ++i) {
        Window window = XCreateSimpleWindow(p.display, DefaultRootWindow(p.display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(p.display, window, PropertyChangeMask);
        p.window = window;
        XSetSelectionOwner(p.display, p.clipboard, window, p.server_time());
        bool started = false;
        while (!started) {
            XEvent event;
            if (p.next_event(event, 20))
                on_event(event, &started);
            write_due();
        }
    }
    say("dripping " + std::to_string(count));
    for (;;) {
        XEvent event;
        bool unused = false;
        if (p.next_event(event, 20))
            on_event(event, &unused);
        write_due();
    }
}

}  // namespace peer
