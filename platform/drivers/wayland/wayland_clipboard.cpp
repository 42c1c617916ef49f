// The data-control clipboard: offers read through pipes, our sources served through pipes.
#include "platform/drivers/wayland/wayland_clipboard.h"

#include "platform/privacy/wipe_memory.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pm::wayland {

namespace {

using namespace std::chrono_literals;

// A peer that sends nothing for this long is given up; a transfer is given up after the
// deadline whatever it sends (the X11 bridge's figures).
constexpr auto k_read_idle_timeout = 2s;
constexpr auto k_read_deadline = 10s;
// A reader of ours that takes nothing for this long is dropped; no more are served at once.
constexpr auto k_serve_idle_timeout = 5s;
constexpr std::size_t k_max_writers = 32;
// The hint is one short word; a longer value is not read to its end, and cannot tell.
constexpr std::size_t k_hint_limit = 64;

// The text types, best first. TEXT names no encoding on a pipe, so it is never asked for.
constexpr const char* k_text_types[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"};
constexpr std::size_t k_latin1_type = 3;

}  // namespace

// An offer the compositor introduced, with the MIME types it listed (the first
// k_offer_type_cap of them).
struct Clipboard::Offer {
    DataControl& protocol;
    Connection& connection;
    DataControlOffer* proxy = nullptr;
    std::vector<std::string> types;
    bool types_dropped = false;  // it listed more than were kept
    Offer(DataControl& p, Connection& c, DataControlOffer* o) : protocol(p), connection(c), proxy(o) {}
    ~Offer() { protocol.offer_destroy(proxy); }
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;
    bool has(std::string_view type) const
    {
        // MIME types are compared without regard to case ("text/plain;charset=UTF-8").
        return std::any_of(types.begin(), types.end(), [&](const std::string& t) {
            return t.size() == type.size() && strncasecmp(t.data(), type.data(), type.size()) == 0;
        });
    }
};

// The read of the current selection: first its secret hint when it has one, then its text.
struct Clipboard::Read {
    int fd = -1;
    bool hint = false;      // reading the hint, not the text
    bool latin1 = false;    // the text comes as STRING
    std::size_t limit = 0;  // more bytes than this are refused
    ClipboardText bytes;    // what arrived
    Clock::time_point idle_deadline{};
    Clock::time_point deadline{};
    ~Read()
    {
        if (fd >= 0)
            close(fd);
    }
};

// A reader of our selection: the text in its type, and how much of it went out.
struct Clipboard::Writer {
    int fd = -1;
    ClipboardText bytes;
    std::size_t written = 0;
    Clock::time_point idle_deadline{};
    ~Writer()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Our selection and the text it serves (the store's copy).
struct Clipboard::Source {
    DataControl& protocol;
    DataControlSource* proxy = nullptr;
    ClipboardText text;
    explicit Source(DataControl& p) : protocol(p), proxy(p.create_source()) {}
    ~Source() { protocol.source_destroy(proxy); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

Clipboard::Clipboard(Connection& c) : m_connection(c), m_protocol(*c.data_control)
{
    // Our own sources come back to us as offers; this type, unique to the process, tells them.
    m_marker = "application/x-ravlet-source-" + std::to_string(getpid());
    static const DataControlDeviceListener listener = {on_data_offer, on_selection, on_finished, on_primary_selection};
    m_device = m_protocol.get_device(c.seat.get());
    m_protocol.device_listen(m_device, &listener, this);
}

Clipboard::~Clipboard()
{
    m_read.reset();
    m_writers.clear();
    m_source.reset();
    m_kept.reset();
    m_offers.clear();
    if (m_device)
        m_protocol.device_destroy(m_device);
}

// --- Seeing changes --------------------------------------------------------------------------

void Clipboard::on_offer_type(void* data, DataControlOffer*, const char* mime)
{
    // A peer may list any number of types (tens of thousands were tried): the ones past the cap
    // cost nothing but this call.
    auto& offer = *static_cast<Offer*>(data);
    if (offer.types.size() < k_offer_type_cap) {
        offer.types.emplace_back(mime);
        return;
    }
    // A flood of events can overflow the compositor's buffer for this client; some compositors
    // then drop every later event without a word until the client speaks (libwayland-server's
    // way). A sync soon makes such a connection fail, and the driver connects again.
    if (!std::exchange(offer.types_dropped, true))
        offer.connection.check_liveness_soon = true;
}

void Clipboard::on_data_offer(void* data, DataControlDevice*, DataControlOffer* proxy)
{
    auto* self = static_cast<Clipboard*>(data);
    static const DataControlOfferListener listener = {on_offer_type};
    auto offer = std::make_unique<Offer>(self->m_protocol, self->m_connection, proxy);
    self->m_protocol.offer_listen(proxy, &listener, offer.get());
    self->m_offers[proxy] = std::move(offer);
}

void Clipboard::on_selection(void* data, DataControlDevice*, DataControlOffer* offer)
{
    static_cast<Clipboard*>(data)->selection_changed(offer);
}

void Clipboard::on_primary_selection(void* data, DataControlDevice*, DataControlOffer* offer)
{
    // The primary selection is not the clipboard: its offer is dropped unread.
    if (offer)
        static_cast<Clipboard*>(data)->forget_offer(offer);
}

void Clipboard::on_finished(void* data, DataControlDevice*)
{
    auto* self = static_cast<Clipboard*>(data);
    std::fputs("ravlet: the compositor ended clipboard access; changes are no longer seen\n", stderr);
    self->stop_read();
    self->m_protocol.device_destroy(self->m_device);
    self->m_device = nullptr;
}

void Clipboard::forget_offer(DataControlOffer* offer) { m_offers.erase(offer); }

void Clipboard::selection_changed(DataControlOffer* proxy)
{
    // 1. The newest change wins: the read of the one before ends unfinished, and its offer goes.
    stop_read();
    if (m_selection && m_selection != proxy)
        forget_offer(m_selection);
    m_selection = proxy;
    // 2. Any other owner makes the text kept of the one before an earlier owner's, never served
    //    again: also when this one ends before it is acted on (its clearing comes in the same
    //    batch).
    if (const auto it = proxy ? m_offers.find(proxy) : m_offers.end();
        it != m_offers.end() && !it->second->has(m_marker))
        m_kept.reset();
    // 3. Acted on once the events that came with it are dispatched: a peer that changes the
    //    selection a thousand times in a row would otherwise get a thousand pipes sent through
    //    the connection at once, more than libwayland holds (it then ends the connection).
    m_selection_new = true;
}

void Clipboard::clipboard_events_dispatched()
{
    if (!m_selection_new || !m_device)
        return;
    // A pipe goes out only when nothing waits to be sent before it; the loop polls until then.
    if (!connection_drained(m_connection))
        return;
    m_selection_new = false;
    take_selection();
}

void Clipboard::take_selection()
{
    const auto it = m_selection ? m_offers.find(m_selection) : m_offers.end();
    const Offer* offer = it == m_offers.end() ? nullptr : it->second.get();

    // 0. Paused: no owner is asked and none is stood in for; our own source is ours still.
    if (m_paused) {
        m_kept.reset();
        if (!offer || !offer->has(m_marker))
            report(std::nullopt);
        return;
    }
    // 1. Cleared: its owner exited or cleared it on purpose (the two look the same). The text
    //    read whole from that owner is served again by us (see the header); without one the
    //    clipboard is empty.
    if (!offer) {
        std::unique_ptr<ClipboardText> kept = std::move(m_kept);
        if (kept && set_source(kept->view()))
            return;
        report(std::nullopt);
        return;
    }
    // 2. Our own source: the store holds its text already.
    if (offer->has(m_marker))
        return;
    m_kept.reset();
    // 3. A password manager's hint is read first, and alone; then the best text type offered.
    //    Without the hint among the types kept of an offer that listed more, the hint may be
    //    among those dropped: that cannot tell, so the text counts as secret and is not read.
    if (offer->has(k_password_hint)) {
        if (!start_receive(k_password_hint, true))
            report(std::nullopt);
        return;
    }
    if (offer->types_dropped) {
        report(std::nullopt);
        return;
    }
    if (!start_text())
        report(std::nullopt);
}

bool Clipboard::start_text()
{
    const auto it = m_offers.find(m_selection);
    if (it == m_offers.end())
        return false;
    for (const char* type : k_text_types)
        if (it->second->has(type))
            return start_receive(type, false);
    return false;
}

bool Clipboard::start_receive(std::string_view mime, bool hint)
{
    const auto it = m_offers.find(m_selection);
    if (it == m_offers.end())
        return false;
    // The type as the owner spelled it: some compare it exactly.
    std::string type(mime);
    for (const auto& t : it->second->types)
        if (t.size() == mime.size() && strncasecmp(t.data(), mime.data(), mime.size()) == 0)
            type = t;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_protocol.offer_receive(it->second->proxy, type.c_str(), fds[1]);
    // The request carries a copy of the write end; ours must go, or the end of the data never
    // shows.
    close(fds[1]);
    auto read = std::make_unique<Read>();
    read->fd = fds[0];
    read->hint = hint;
    read->latin1 = mime == k_text_types[k_latin1_type];
    read->limit = hint ? k_hint_limit : k_clipboard_text_limit;
    const auto now = Clock::now();
    read->idle_deadline = now + k_read_idle_timeout;
    read->deadline = now + k_read_deadline;
    m_read = std::move(read);
    connection_flush(m_connection);
    return true;
}

void Clipboard::read_ready()
{
    Read& r = *m_read;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
        if (n > 0) {
            // The cap holds while bytes arrive: a text too long is refused as soon as it shows,
            // never cut to a piece. A NUL ends the plain text: what follows is not read.
            const auto size = static_cast<std::size_t>(n);
            const bool fits = size <= r.limit - r.bytes.size();
            if (fits)
                r.bytes.append(chunk, size);
            wipe_memory(chunk, size);
            if (!fits) {
                // Too long: a text is refused, and a hint read only in part cannot tell.
                stop_read();
                report(std::nullopt);
                return;
            }
            if (!r.hint && r.bytes.view().find('\0') != std::string_view::npos) {
                read_finished();
                return;
            }
            r.idle_deadline = Clock::now() + k_read_idle_timeout;
            continue;
        }
        if (n == 0) {
            read_finished();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            stop_read();
            report(std::nullopt);
        }
        return;
    }
}

void Clipboard::read_finished()
{
    std::unique_ptr<Read> r = std::move(m_read);
    close(r->fd);
    r->fd = -1;
    // 1. The hint: "secret" keeps the text unread, and so does a hint that says nothing (its
    //    owner went away mid-read, or wrote none), which cannot tell that the text is not
    //    secret; any other word lets the text be read.
    if (r->hint) {
        if (clipboard_hint_is_secret(r->bytes.view())) {
            report(std::nullopt);
            return;
        }
        if (!start_text())
            report(std::nullopt);
        return;
    }
    // 2. The text: Latin-1 becomes UTF-8; it ends at its first NUL; too long is refused.
    auto text = std::make_unique<ClipboardText>();
    bool taken = false;
    if (r->latin1)
        taken = clipboard_latin1_to_utf8(r->bytes.view(), *text);
    else {
        *text = std::move(r->bytes);
        taken = true;
    }
    taken = taken && clipboard_text_trim(*text);
    if (!taken) {
        report(std::nullopt);
        return;
    }
    report(*text);
    m_kept = std::move(text);
}

void Clipboard::report(std::optional<ClipboardText> text)
{
    // Only the newest changes matter: older ones that were never taken are dropped (and wiped).
    constexpr std::size_t k_most_changes = 2;
    while (m_changes.size() >= k_most_changes)
        m_changes.pop_front();
    m_changes.push_back(std::move(text));
}

void Clipboard::stop_read() { m_read.reset(); }

void Clipboard::clipboard_pause(bool paused)
{
    m_paused = paused;
    if (paused) {
        stop_read();
        m_kept.reset();
    }
}

std::optional<std::optional<ClipboardText>> Clipboard::clipboard_take_change()
{
    if (m_changes.empty())
        return std::nullopt;
    std::optional<ClipboardText> change = std::move(m_changes.front());
    m_changes.pop_front();
    return change;
}

// --- The loop's side -------------------------------------------------------------------------

void Clipboard::clipboard_poll_fds(std::vector<pollfd>& fds) const
{
    if (m_read)
        fds.push_back({m_read->fd, POLLIN, 0});
    for (const auto& w : m_writers)
        fds.push_back({w->fd, POLLOUT, 0});
}

void Clipboard::clipboard_ready(const std::vector<pollfd>& fds)
{
    for (const pollfd& p : fds) {
        if (!p.revents)
            continue;
        if (m_read && p.fd == m_read->fd) {
            read_ready();
            continue;
        }
        for (auto& w : m_writers)
            if (w->fd == p.fd)
                write_ready(*w);
    }
    std::erase_if(m_writers, [](const std::unique_ptr<Writer>& w) { return w->fd < 0; });
}

std::optional<Clipboard::Clock::time_point> Clipboard::clipboard_deadline() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    if (m_read) {
        consider(m_read->idle_deadline);
        consider(m_read->deadline);
    }
    for (const auto& w : m_writers)
        consider(w->idle_deadline);
    return next;
}

void Clipboard::clipboard_timeouts(Clock::time_point now)
{
    if (m_read && (now >= m_read->idle_deadline || now >= m_read->deadline)) {
        // A peer that stopped sending, or sends for ever: its change comes with no text.
        stop_read();
        report(std::nullopt);
    }
    std::erase_if(m_writers, [now](const std::unique_ptr<Writer>& w) { return now >= w->idle_deadline; });
}

// --- Publishing ----------------------------------------------------------------------------

bool Clipboard::clipboard_publish(std::string_view text)
{
    if (!m_device)
        return false;
    m_kept.reset();
    return set_source(text);
}

bool Clipboard::clipboard_forget(std::string_view text)
{
    if (m_kept && m_kept->view() == text)
        m_kept.reset();
    if (!m_device || !m_source || m_source->text.view() != text)
        return false;
    // The seat's selection becomes none; readers being served lose the rest of the text.
    m_protocol.device_set_selection(m_device, nullptr);
    m_source.reset();
    m_writers.clear();
    connection_flush(m_connection);
    return true;
}

bool Clipboard::set_source(std::string_view text)
{
    if (!m_device)
        return false;
    static const DataControlSourceListener listener = {on_send, on_cancelled};
    auto source = std::make_unique<Source>(m_protocol);
    source->text.assign(text);
    m_protocol.source_listen(source->proxy, &listener, this);
    for (const char* type : k_text_types)
        m_protocol.source_offer(source->proxy, type);
    m_protocol.source_offer(source->proxy, m_marker.c_str());
    m_protocol.device_set_selection(m_device, source->proxy);
    m_source = std::move(source);
    connection_flush(m_connection);
    return true;
}

void Clipboard::on_send(void* data, DataControlSource* proxy, const char* mime, int32_t fd)
{
    auto* self = static_cast<Clipboard*>(data);
    if (!self->m_source || self->m_source->proxy != proxy) {
        close(fd);
        return;
    }
    self->serve(mime, fd);
}

void Clipboard::on_cancelled(void* data, DataControlSource* proxy)
{
    // Another program took the clipboard: our source is asked for nothing more. Readers already
    // served keep their own copies.
    auto* self = static_cast<Clipboard*>(data);
    if (self->m_source && self->m_source->proxy == proxy)
        self->m_source.reset();
}

void Clipboard::serve(const char* mime, int fd)
{
    // 1. A reader beyond the limit, or one asking for a type we never offered, gets nothing.
    const std::string_view type(mime);
    const auto* known = std::find_if(std::begin(k_text_types), std::end(k_text_types), [&](const char* t) {
        return std::strlen(t) == type.size() && strncasecmp(t, type.data(), type.size()) == 0;
    });
    if (m_writers.size() >= k_max_writers || known == std::end(k_text_types)) {
        close(fd);
        return;
    }
    // 2. The text in the type asked for, written without ever blocking: a reader that never
    //    reads holds up nothing.
    auto writer = std::make_unique<Writer>();
    writer->fd = fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (known - std::begin(k_text_types) == static_cast<std::ptrdiff_t>(k_latin1_type))
        clipboard_utf8_to_latin1(m_source->text.view(), writer->bytes);
    else
        writer->bytes = m_source->text;
    writer->idle_deadline = Clock::now() + k_serve_idle_timeout;
    write_ready(*writer);
    if (writer->fd >= 0)
        m_writers.push_back(std::move(writer));
}

void Clipboard::write_ready(Writer& w)
{
    const std::string_view bytes = w.bytes.view();
    while (w.written < bytes.size()) {
        const ssize_t n = ::write(w.fd, bytes.data() + w.written, bytes.size() - w.written);
        if (n > 0) {
            w.written += static_cast<std::size_t>(n);
            w.idle_deadline = Clock::now() + k_serve_idle_timeout;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        break;  // the reader went away (EPIPE): nothing more to do for it
    }
    close(w.fd);
    w.fd = -1;
}

}  // namespace pm::wayland
