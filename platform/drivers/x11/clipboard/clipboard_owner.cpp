// Serving CLIPBOARD: conversions, MULTIPLE, INCR transfers with per-transfer timeouts, and every
// write to a requester's window under an error trap.
#include "platform/drivers/x11/clipboard/clipboard_owner.h"

#include "platform/drivers/x11/clipboard/clipboard_multiple.h"
#include "platform/drivers/x11/clipboard/clipboard_notify.h"
#include "platform/drivers/x11/clipboard/clipboard_property.h"
#include "platform/drivers/x11/connection/x11_error_trap.h"
#include "platform/text/utf8.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>

namespace pm::x11 {

namespace {

using namespace std::chrono_literals;

// A requester that does not take an INCR chunk within this time is given up; the others are
// served meanwhile as usual.
constexpr auto k_serve_idle_timeout = 5s;
// Room for a ChangeProperty request's own fields within the server's maximum request.
constexpr std::size_t k_request_header_bytes = 64;
// Most INCR transfers served at once; a request beyond them is refused, not queued.
constexpr std::size_t k_max_transfers = 32;

}  // namespace

const unsigned char* ClipboardOwner::Reply::data() const
{
    if (format == 32)
        return reinterpret_cast<const unsigned char*>(items.data());
    return reinterpret_cast<const unsigned char*>(text->view().data());
}

std::size_t ClipboardOwner::Reply::size() const { return format == 32 ? items.size() : text->size(); }

ClipboardOwner::ClipboardOwner(Display* display, Window window, const ClipboardAtoms& atoms, Atom selection)
    : m_display(display), m_window(window), m_atoms(atoms), m_selection(selection != None ? selection : atoms.clipboard)
{
    // Both are in 4-byte units; the extended size is 0 without BIG-REQUESTS.
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0)
        units = XMaxRequestSize(display);
    m_max_request_bytes = static_cast<std::size_t>(units) * 4 - k_request_header_bytes;
}

std::size_t ClipboardOwner::threshold() const
{
    if (m_test_threshold > 0 && m_test_threshold < m_max_request_bytes)
        return m_test_threshold;
    return m_max_request_bytes;
}

bool ClipboardOwner::older_than_ownership(Time time) const
{
    // Server times wrap after 49 days: compare by difference.
    return time != CurrentTime && static_cast<std::int32_t>(time - m_owner_time) < 0;
}

bool ClipboardOwner::owner_publish(std::string_view text, Time time)
{
    XSetSelectionOwner(m_display, m_selection, m_window, time);
    // The server may have given it to nobody (our time was older than the last change).
    if (XGetSelectionOwner(m_display, m_selection) != m_window) {
        m_owns = false;
        m_text.reset();
        return false;
    }
    m_text = std::make_shared<const ClipboardText>(text);
    m_owner_time = time;
    m_owns = true;
    return true;
}

bool ClipboardOwner::owner_selection_clear(const XSelectionClearEvent& clear)
{
    if (clear.window != m_window || clear.selection != m_selection)
        return false;
    // A clear older than our latest ownership belongs to an earlier one of ours: we own it still.
    if (m_owns && !older_than_ownership(clear.time)) {
        m_owns = false;
        // Transfers already running keep their own reference and finish.
        m_text.reset();
    }
    return true;
}

std::optional<ClipboardOwner::Reply> ClipboardOwner::convert(Atom target) const
{
    Reply reply;
    if (target == m_atoms.targets) {
        reply.type = XA_ATOM;
        reply.format = 32;
        reply.items = {static_cast<long>(m_atoms.targets),
                       static_cast<long>(m_atoms.timestamp),
                       static_cast<long>(m_atoms.multiple),
                       static_cast<long>(m_atoms.utf8_string),
                       static_cast<long>(m_atoms.text_plain_utf8),
                       static_cast<long>(XA_STRING),
                       static_cast<long>(m_atoms.text)};
        return reply;
    }
    if (target == m_atoms.timestamp) {
        reply.type = XA_INTEGER;
        reply.format = 32;
        reply.items = {static_cast<long>(m_owner_time)};
        return reply;
    }
    if (!m_text)
        return std::nullopt;
    if (target == m_atoms.utf8_string || target == m_atoms.text_plain_utf8) {
        reply.type = target;
        reply.text = m_text;
        return reply;
    }
    // TEXT lets the owner choose: Latin-1 when that says it all, for old clients, else UTF-8.
    bool as_latin1 = target == XA_STRING || (target == m_atoms.text && utf8_fits_latin1(m_text->view()));
    if (as_latin1) {
        auto latin1 = std::make_shared<ClipboardText>();
        clipboard_utf8_to_latin1(m_text->view(), *latin1);
        reply.type = XA_STRING;
        reply.text = std::move(latin1);
        return reply;
    }
    if (target == m_atoms.text) {
        reply.type = m_atoms.utf8_string;
        reply.text = m_text;
        return reply;
    }
    return std::nullopt;
}

bool ClipboardOwner::owner_selection_request(const XSelectionRequestEvent& request)
{
    if (request.owner != m_window)
        return false;
    // Requesters older than the ICCCM name no property: the target then serves as one.
    Atom property = request.property != None ? request.property : request.target;
    std::size_t transfers_before = m_transfers.size();

    // 1. Everything written to the requester's window runs under one trap: the window may be gone
    //    already, and that must cost this request only.
    ErrorTrap trap(m_display);
    bool served = false;
    bool ours = m_owns && request.selection == m_selection && !older_than_ownership(request.time);
    if (ours && request.target == m_atoms.multiple) {
        served = request.property != None && serve_multiple(request.requestor, property);
    } else if (ours) {
        if (auto reply = convert(request.target)) {
            const bool text = reply->text != nullptr;
            served = write(request.requestor, property, std::move(*reply));
            if (served && text)
                ++m_texts_served;
        }
    }

    // 2. The answer: the property on success, None for a refusal.
    clipboard_notify(m_display, request, served ? property : None);

    // 3. A requester that vanished gets no transfer. Only then is it worth a round trip to the
    //    server to learn whether the writes failed; other errors are dropped by the trap.
    if (m_transfers.size() > transfers_before && trap.failed())
        while (m_transfers.size() > transfers_before)
            end_transfer(m_transfers.size() - 1);
    return true;
}

bool ClipboardOwner::write(Window requestor, Atom property, Reply reply)
{
    std::size_t bytes = reply.size() * (reply.format == 32 ? 4 : 1);
    if (reply.format == 8 && bytes > threshold()) {
        if (m_transfers.size() >= k_max_transfers)
            return false;
        // INCR, owner side: 1. add property changes to what we select on the requester's window,
        // to see it delete what we write (added, never replaced: the mask is ours, and other
        // parts of the program may rely on it); 2. write INCR with a lower bound of the size;
        // 3. after the SelectionNotify the requester deletes it, and each deletion asks for the
        // next chunk (send_chunk), until a zero-length one ends the transfer.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, requestor, &attributes))
            return false;
        // A window we watch for a transfer already is the requester's, not one of ours.
        const bool watched = std::any_of(m_transfers.begin(), m_transfers.end(),
                                         [&](const Transfer& t) { return t.requestor == requestor; });
        if (!watched && !may_watch(requestor, attributes.your_event_mask))
            return false;
        XSelectInput(m_display, requestor, attributes.your_event_mask | PropertyChangeMask);
        long size = static_cast<long>(bytes);
        XChangeProperty(m_display, requestor, property, m_atoms.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        // One transfer per requester window and property: a new request there replaces the old.
        for (std::size_t i = 0; i < m_transfers.size(); ++i)
            if (m_transfers[i].requestor == requestor && m_transfers[i].property == property) {
                m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        Transfer transfer;
        transfer.requestor = requestor;
        transfer.requestor_mask = attributes.your_event_mask;
        for (const Transfer& other : m_transfers)
            if (other.requestor == requestor)
                transfer.requestor_mask = other.requestor_mask;
        transfer.property = property;
        transfer.reply = std::move(reply);
        transfer.deadline = Clock::now() + k_serve_idle_timeout;
        m_transfers.push_back(std::move(transfer));
        return true;
    }
    XChangeProperty(m_display, requestor, property, reply.type, reply.format, PropModeReplace, reply.data(),
                    static_cast<int>(reply.size()));
    return true;
}

bool ClipboardOwner::may_watch(Window requestor, long our_mask) const
{
    // A requester that names one of our own windows, or a root window, would have a transfer
    // watch (and afterwards unwatch) a window whose events the program itself needs. Our own
    // windows are those we already select events on.
    if (requestor == m_window || our_mask != NoEventMask)
        return false;
    for (int screen = 0; screen < ScreenCount(m_display); ++screen)
        if (requestor == RootWindow(m_display, screen))
            return false;
    return true;
}

bool ClipboardOwner::serve_multiple(Window requestor, Atom property)
{
    // MULTIPLE: the requester's property lists (target, property) pairs; each is converted into
    // its property, and a pair we refuse gets None as its property in the list we write back.
    ClipboardProperty list(m_display, requestor, property, 2 * k_max_multiple_pairs);
    auto pairs = clipboard_multiple_answer(list, m_atoms.multiple, [&](Atom target, Atom into) {
        std::optional<Reply> reply = convert(target);
        return reply && write(requestor, into, std::move(*reply));
    });
    if (!pairs)
        return false;
    XChangeProperty(m_display, requestor, property, m_atoms.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs->data()), static_cast<int>(pairs->size()));
    return true;
}

bool ClipboardOwner::owner_property_notify(const XPropertyEvent& event)
{
    auto found = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (found == m_transfers.end()) {
        // Other properties of a window we watch are none of our business, but the event is ours.
        return std::any_of(m_transfers.begin(), m_transfers.end(),
                           [&](const Transfer& t) { return t.requestor == event.window; });
    }
    if (event.state != PropertyDelete)
        return true;
    std::size_t index = static_cast<std::size_t>(found - m_transfers.begin());
    if (found->last_written) {
        // The requester took the zero-length chunk: the transfer is complete.
        end_transfer(index);
        return true;
    }
    send_chunk(*found);
    return true;
}

void ClipboardOwner::send_chunk(Transfer& transfer)
{
    std::size_t left = transfer.reply.size() - transfer.offset;
    std::size_t size = std::min(left, threshold());
    ErrorTrap trap(m_display);
    XChangeProperty(m_display, transfer.requestor, transfer.property, transfer.reply.type, 8, PropModeReplace,
                    transfer.reply.data() + transfer.offset, static_cast<int>(size));
    transfer.offset += size;
    // The chunk of length zero is the end mark.
    transfer.last_written = size == 0;
    transfer.deadline = Clock::now() + k_serve_idle_timeout;
    if (trap.failed()) {
        auto index = static_cast<std::size_t>(&transfer - m_transfers.data());
        end_transfer(index);
    }
}

void ClipboardOwner::end_transfer(std::size_t index)
{
    Window requestor = m_transfers[index].requestor;
    long mask = m_transfers[index].requestor_mask;
    m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(index));
    bool still_used = std::any_of(m_transfers.begin(), m_transfers.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (still_used)
        return;
    // Our mask on the requester's window as it was; the window may be gone already (the trap
    // drops that error).
    ErrorTrap trap(m_display);
    XSelectInput(m_display, requestor, mask);
}

std::optional<ClipboardOwner::Clock::time_point> ClipboardOwner::owner_deadline() const
{
    std::optional<Clock::time_point> next;
    for (const Transfer& transfer : m_transfers)
        if (!next || transfer.deadline < *next)
            next = transfer.deadline;
    return next;
}

void ClipboardOwner::owner_timeouts(Clock::time_point now)
{
    for (std::size_t i = m_transfers.size(); i-- > 0;)
        if (now >= m_transfers[i].deadline)
            end_transfer(i);
}

void ClipboardOwner::owner_withdraw()
{
    if (m_owns)
        XSetSelectionOwner(m_display, m_selection, None, m_owner_time);
    m_owns = false;
    m_text.reset();
    while (!m_transfers.empty())
        end_transfer(m_transfers.size() - 1);
}

void ClipboardOwner::owner_wipe()
{
    m_transfers.clear();
    m_text.reset();
    m_owns = false;
}

}  // namespace pm::x11
