// The clipboard bridge's requesting side: TARGETS, the password-manager hint, then the best text
// target, INCR, timeouts and the newest-change-wins rule.
#include "platform/drivers/x11/clipboard/clipboard_reader.h"

#include "platform/privacy/wipe_memory.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>

namespace pm::x11 {

namespace {

using namespace std::chrono_literals;

// A step of a read (a reply, an INCR chunk) must come within this time, ...
constexpr auto k_read_idle_timeout = 2s;
// ... and the whole read, however slowly its owner drips, within this one.
constexpr auto k_read_deadline = 10s;
// A transfer we only drain gets as long between chunks, ...
constexpr auto k_drain_idle_timeout = 2s;
// ... and this long and this many chunks in all: an owner that drips for ever is left behind.
constexpr auto k_drain_budget = 10s;
constexpr long k_drain_max_chunks = 4096;
// A property left behind with a drain is not used again before this time has passed.
constexpr auto k_retired_hold = 60s;
// Most properties replies are written to, the interned ones included.
constexpr std::size_t k_max_properties = 64;
// A reply owed to a dropped read is waited for this long before its property is used again.
constexpr auto k_owed_reply_hold = 2s;

// Most atoms of a TARGETS list read; a real owner lists a few dozen. A longer list cannot be
// read whole, and a password manager's mark may hide in its rest: its text is then not taken.
constexpr long k_max_targets = 1 << 18;

enum class Encoding { Utf8, Compound, Latin1 };

// The text targets in the order we prefer them: atom, how its bytes are encoded.
struct TextTarget {
    Atom ClipboardAtoms::*atom;
    Encoding encoding;
};
constexpr TextTarget k_text_targets[] = {
    {&ClipboardAtoms::utf8_string, Encoding::Utf8},
    {&ClipboardAtoms::text_plain_utf8, Encoding::Utf8},
    {&ClipboardAtoms::compound_text, Encoding::Compound},
    {&ClipboardAtoms::string, Encoding::Latin1},
};
constexpr int k_utf8_string = 0;
constexpr int k_string = 3;
constexpr unsigned bit(int i) { return 1u << i; }

}  // namespace

ClipboardReader::ClipboardReader(ClipboardWire& wire, Window window, const ClipboardAtoms& atoms)
    : m_wire(wire), m_window(window), m_atoms(atoms), m_incr(wire),
      m_properties(atoms.read_properties.begin(), atoms.read_properties.end())
{
}

bool ClipboardReader::property_taken(Atom property) const
{
    if (property == m_incr.property())
        return true;
    if (std::any_of(m_drains.begin(), m_drains.end(), [&](const Drain& drain) { return drain.property == property; }))
        return true;
    for (const Request* request : {&m_targets_request, &m_text_request, &m_hint_request})
        if (request->waiting && request->property == property)
            return true;
    if (std::any_of(m_retired.begin(), m_retired.end(), [&](const Retired& r) { return r.property == property; }))
        return true;
    return std::any_of(m_owed.begin(), m_owed.end(), [&](const OwedReply& owed) { return owed.property == property; });
}

bool ClipboardReader::is_our_property(Atom property) const
{
    return property != None && std::find(m_properties.begin(), m_properties.end(), property) != m_properties.end();
}

bool ClipboardReader::grow_properties()
{
    if (m_properties.size() >= k_max_properties)
        return false;
    Atom property = m_wire.wire_property(m_properties.size());
    if (property == None)
        return false;
    m_properties.push_back(property);
    return true;
}

void ClipboardReader::retire(Atom property, XID client)
{
    m_retired.push_back({property, client, Clock::now() + k_retired_hold});
}

std::size_t ClipboardReader::held_by(XID client) const
{
    // Replies owed to dropped reads are not counted: each is given up within two seconds.
    auto of_client = [client](const auto& held) { return held.client == client; };
    return static_cast<std::size_t>(std::count_if(m_drains.begin(), m_drains.end(), of_client) +
                                    std::count_if(m_retired.begin(), m_retired.end(), of_client));
}

std::size_t ClipboardReader::free_properties() const
{
    return static_cast<std::size_t>(std::count_if(m_properties.begin(), m_properties.end(),
                                                  [this](Atom property) { return !property_taken(property); }));
}

Atom ClipboardReader::next_property()
{
    // A fresh property for each request, and never one a reply is still owed on: a late reply to
    // an abandoned request lands on a property no current request waits on, and is thrown away.
    for (std::size_t tries = 0; tries < m_properties.size(); ++tries) {
        Atom candidate = m_properties[m_property_turn++ % m_properties.size()];
        if (!property_taken(candidate))
            return candidate;
    }
    // Cannot happen: a read has one request in flight at a time, sends the next only after the
    // last was answered, which frees that request's property, and starts only with one free
    // (reader_start).
    return m_properties[0];
}

void ClipboardReader::send(Request& request, Atom target)
{
    request.target = target;
    request.property = next_property();
    request.waiting = true;
    // The owner's own timestamp from XFixes: a careful owner refuses requests older than its
    // ownership, and so never answers one of ours with the text of a later change.
    m_wire.wire_convert(m_atoms.clipboard, target, request.property, m_time);
}

void ClipboardReader::touch() { m_idle_deadline = Clock::now() + k_read_idle_timeout; }

void ClipboardReader::reader_start(Time time, Window owner, Time owner_time, XID client)
{
    reader_abandon();
    // 1. A program whose owners hold their share of properties already is not asked again.
    const XID owner_client = client != None ? client : owner;
    if (held_by(owner_client) >= k_properties_per_client) {
        auto result = std::make_unique<Result>();
        result->owner = owner;
        result->time = owner_time;
        push_result(std::move(result));
        return;
    }
    m_active = true;
    m_time = time;
    m_owner = owner;
    m_client = owner_client;
    m_owner_time = owner_time;
    m_targets = Targets::Waiting;
    m_offered = 0;
    m_tried = 0;
    m_hint = Hint::NotOffered;
    m_text_state = Text::Waiting;
    m_text_ok = false;
    m_text.wipe();
    m_text.reserve(k_clipboard_text_limit);
    // 2. Without a free property the read waits for one; its time runs from its first request.
    while (free_properties() < 1 && grow_properties()) {
    }
    m_deferred = free_properties() < 1;
    if (!m_deferred)
        send_first_request();
}

void ClipboardReader::start_if_deferred()
{
    if (!m_active || !m_deferred || free_properties() < 1)
        return;
    m_deferred = false;
    send_first_request();
}

void ClipboardReader::send_first_request()
{
    m_overall_deadline = Clock::now() + k_read_deadline;
    touch();
    // TARGETS alone: whether the text is marked secret must be known before it is asked for, or
    // its bytes would reach us (and Xlib's buffers) all the same. One request in flight at a
    // time also keeps what a dropped read still owes to a single reply.
    send(m_targets_request, m_atoms.targets);
    m_wire.wire_flush();
}

void ClipboardReader::stop_read()
{
    if (m_incr.active()) {
        start_drain(m_incr.property(), m_client);
        m_incr.incr_end();
    }
    for (Request* request : {&m_targets_request, &m_text_request, &m_hint_request}) {
        if (request->waiting)
            owe_reply(*request);
        request->waiting = false;
    }
    m_active = false;
    m_deferred = false;
    m_text.wipe();
}

void ClipboardReader::owe_reply(const Request& request)
{
    m_owed.push_back({request.property, m_client, request.target, m_time, Clock::now() + k_owed_reply_hold});
}

bool ClipboardReader::take_late_reply(const XSelectionEvent& event)
{
    // A reply on the property of a dropped request is that request's. A refusal names no
    // property: it is a dropped request's when one of the same target and time is owed (replies
    // of one owner come in the order asked, so the oldest such).
    auto owed = std::find_if(m_owed.begin(), m_owed.end(), [&](const OwedReply& o) {
        return event.property != None ? o.property == event.property : o.target == event.target && o.time == event.time;
    });
    if (owed == m_owed.end())
        return false;
    const XID client = owed->client;
    m_owed.erase(owed);
    if (event.property != None) {
        // What it wrote is not wanted. A transfer it starts by INCR is drained, so that its owner
        // finishes (and the property stays taken meanwhile).
        ClipboardProperty reply = m_wire.wire_read(event.property, 0);
        if (reply.ok() && reply.type() == m_atoms.incr)
            start_drain(event.property, client);
        m_wire.wire_delete(event.property);
    }
    return true;
}

void ClipboardReader::reader_abandon()
{
    if (m_active)
        stop_read();
}

void ClipboardReader::reader_report_no_text()
{
    reader_abandon();
    push_result(std::make_unique<Result>());
}

void ClipboardReader::push_result(std::unique_ptr<Result> result)
{
    constexpr std::size_t k_most_results = 2;
    while (m_results.size() >= k_most_results)
        m_results.pop_front();
    m_results.push_back(std::move(result));
}

ClipboardReader::Request* ClipboardReader::match(const XSelectionEvent& event)
{
    // A reply answers the request in flight with its target and time, on its property or on None
    // (refused). An owner that stamps its replies with CurrentTime is believed only on the
    // property we asked for. Anything else is stale (a former owner's, late) or forged.
    for (Request* request : {&m_targets_request, &m_text_request, &m_hint_request}) {
        if (!request->waiting || event.target != request->target)
            continue;
        if (event.time == m_time && (event.property == request->property || event.property == None))
            return request;
        if (event.time == CurrentTime && event.property == request->property)
            return request;
    }
    return nullptr;
}

void ClipboardReader::drop_stale(Atom property)
{
    if (!is_our_property(property) || property_taken(property))
        return;
    m_wire.wire_delete(property);
}

bool ClipboardReader::reader_selection_notify(const XSelectionEvent& event)
{
    if (event.requestor != m_window)
        return false;
    if (event.selection != m_atoms.clipboard)
        return true;
    if (take_late_reply(event)) {
        start_if_deferred();
        return true;
    }
    if (!m_active || m_deferred) {
        drop_stale(event.property);
        return true;
    }
    Request* request = match(event);
    if (!request) {
        drop_stale(event.property);
        return true;
    }
    request->waiting = false;
    touch();
    bool refused = event.property == None;
    if (request == &m_targets_request)
        on_targets(refused);
    else if (request == &m_text_request)
        on_text(refused);
    else
        on_hint(refused);
    progress();
    return true;
}

void ClipboardReader::on_targets(bool refused)
{
    m_targets = Targets::Refused;
    if (!refused)
        take_targets_list();
    switch (m_hint) {
    case Hint::Secret: return;  // progress() ends the read
    case Hint::Waiting:
        // 2. The owner lists the hint: its value decides before anything of the text is asked.
        send(m_hint_request, m_atoms.password_hint);
        m_wire.wire_flush();
        return;
    case Hint::NotOffered:
    case Hint::NotSecret: next_text(); return;
    }
}

void ClipboardReader::take_targets_list()
{
    // Only a list's own types are fetched: whatever else an owner writes there (its text, say)
    // is told by type and size alone, without a byte of it.
    Atom property = m_targets_request.property;
    ClipboardProperty list = m_wire.wire_read(property, k_max_targets, XA_ATOM);
    if (list.ok() && list.type() == m_atoms.targets && list.format() == 32)
        list = m_wire.wire_read(property, k_max_targets, m_atoms.targets);
    m_wire.wire_delete(property);
    if (!list.ok() || list.type() == None)
        return;
    // A list sent by INCR, or one too long to read whole, cannot tell whether the text is marked
    // secret: it is taken as secret. The INCR one has just been started by that deletion: it is
    // drained so its owner can finish. One of the wrong type or format counts as no list at all.
    if (list.type() == m_atoms.incr) {
        start_drain(property, m_client);
        m_hint = Hint::Secret;
        return;
    }
    if ((list.type() != XA_ATOM && list.type() != m_atoms.targets) || list.format() != 32)
        return;
    if (list.more()) {
        m_hint = Hint::Secret;
        return;
    }
    m_targets = Targets::Known;
    for (unsigned long i = 0; i < list.count(); ++i) {
        Atom offered = static_cast<Atom>(list.longs()[i]);
        for (int t = 0; t < static_cast<int>(std::size(k_text_targets)); ++t)
            if (offered == m_atoms.*k_text_targets[t].atom)
                m_offered |= bit(t);
        if (offered == m_atoms.password_hint)
            m_hint = Hint::Waiting;
    }
}

void ClipboardReader::on_text(bool refused)
{
    if (refused) {
        text_failed();
        return;
    }
    Atom property = m_text_request.property;
    Atom target = m_text_request.target;
    // The limit plus nothing: a reply that does not fit is too long whatever follows.
    ClipboardProperty reply = m_wire.wire_read(property, static_cast<long>(k_clipboard_text_limit / 4));
    if (!reply.ok() || reply.type() == None) {
        // Said to be there, but is not: taken as a refusal.
        text_failed();
        return;
    }
    if (reply.type() == m_atoms.incr) {
        // 1. INCR: the reply comes in chunks. Deleting the property starts them; each chunk is
        //    announced by a PropertyNotify on our window (reader_property_notify).
        Atom also = k_text_targets[m_candidate].encoding == Encoding::Utf8 ? m_atoms.utf8_string : target;
        m_incr.incr_begin(property, target, also, &m_text);
        return;
    }
    m_wire.wire_delete(property);
    bool utf8 = k_text_targets[m_candidate].encoding == Encoding::Utf8;
    bool type_ok = reply.type() == target || (utf8 && reply.type() == m_atoms.utf8_string);
    if (!type_ok || reply.format() != 8) {
        text_failed();
        return;
    }
    std::size_t size = reply.count();
    const void* nul = size ? std::memchr(reply.bytes(), 0, size) : nullptr;
    if (nul)
        size = static_cast<std::size_t>(static_cast<const char*>(nul) - reply.bytes());
    m_text_state = Text::Done;
    m_text_ok = !(nul == nullptr && reply.more()) && size < k_clipboard_text_limit;
    if (m_text_ok)
        m_text.append(reply.bytes(), size);
}

void ClipboardReader::on_hint(bool refused)
{
    // Only a value read whole that is some other word than "secret" clears the text. An owner
    // that lists the hint and then refuses it, or answers it with nothing or something unread,
    // leaves it unknown whether the text is secret: it is taken to be.
    m_hint = Hint::Secret;
    if (!refused) {
        ClipboardProperty value = m_wire.wire_read(m_hint_request.property, 4);
        m_wire.wire_delete(m_hint_request.property);
        if (value.ok() && value.format() == 8 && !value.more() &&
            !clipboard_hint_is_secret(std::string_view(value.bytes(), value.count())))
            m_hint = Hint::NotSecret;
    }
    // 3. Not marked secret: now the text.
    if (m_hint != Hint::Secret)
        next_text();
}

void ClipboardReader::text_failed()
{
    m_text_state = Text::Failed;
    m_text.wipe();
    next_text();
}

void ClipboardReader::next_text()
{
    // Asked only once TARGETS is answered and the hint (when listed) says the text is not
    // secret. With a list: the best offered target not yet tried. Without one (TARGETS refused
    // or malformed): UTF8_STRING, then STRING.
    unsigned allowed = m_targets == Targets::Known ? m_offered : (bit(k_utf8_string) | bit(k_string));
    for (int t = 0; t < static_cast<int>(std::size(k_text_targets)); ++t) {
        if ((allowed & bit(t)) && !(m_tried & bit(t))) {
            m_candidate = t;
            m_tried |= bit(t);
            m_text_state = Text::Waiting;
            send(m_text_request, m_atoms.*k_text_targets[t].atom);
            m_wire.wire_flush();
            return;
        }
    }
    m_text_state = Text::Done;
    m_text_ok = false;
}

bool ClipboardReader::reader_property_notify(const XPropertyEvent& event)
{
    if (event.window != m_window)
        return false;
    if (event.state != PropertyNewValue)
        return true;
    if (m_active && m_incr.active() && event.atom == m_incr.property()) {
        touch();
        on_incr_step(m_incr.incr_chunk());
        return true;
    }
    auto drain =
        std::find_if(m_drains.begin(), m_drains.end(), [&](const Drain& d) { return d.property == event.atom; });
    if (drain != m_drains.end()) {
        const auto now = Clock::now();
        if (++drain->chunks > k_drain_max_chunks || now >= drain->budget_end) {
            // Its budget is spent: the owner is left behind, and its property with it.
            retire(drain->property, drain->client);
            m_drains.erase(drain);
        } else if (clipboard_incr_drain(m_wire, drain->property)) {
            m_drains.erase(drain);
            start_if_deferred();
        } else {
            drain->deadline = now + k_drain_idle_timeout;
        }
    } else {
        // A chunk of a transfer given up long ago (its property's hold is over): nobody waits
        // on it, so it goes now rather than when the property is next used.
        drop_stale(event.atom);
    }
    return true;
}

void ClipboardReader::on_incr_step(ClipboardIncr::Step step)
{
    if (step == ClipboardIncr::Step::More)
        return;
    // 2. The transfer is over for us. When it ended early (NUL, limit), its owner still sends:
    //    the rest is drained so that the owner finishes, but none of it is kept.
    if (m_incr.needs_drain())
        start_drain(m_incr.property(), m_client);
    m_incr.incr_end();
    m_text_state = Text::Done;
    m_text_ok = step == ClipboardIncr::Step::Finished;
    if (!m_text_ok)
        m_text.wipe();
    progress();
}

void ClipboardReader::start_drain(Atom property, XID client)
{
    const auto now = Clock::now();
    for (Drain& drain : m_drains) {
        if (drain.property == property) {
            drain.deadline = now + k_drain_idle_timeout;
            return;
        }
    }
    m_drains.push_back({property, client, now + k_drain_idle_timeout, now + k_drain_budget, 0});
}

void ClipboardReader::progress()
{
    if (!m_active)
        return;
    // A text its owner marks secret never leaves the bridge, whatever else is still on the way.
    if (m_hint == Hint::Secret) {
        finish(false);
        return;
    }
    if (m_targets == Targets::Waiting || m_hint == Hint::Waiting || m_text_state != Text::Done)
        return;
    finish(m_text_ok);
}

bool ClipboardReader::convert_result(ClipboardText& into)
{
    switch (k_text_targets[m_candidate].encoding) {
    case Encoding::Utf8:
        into.reserve(m_text.size());
        into.append(m_text.view().data(), m_text.size());
        return true;
    case Encoding::Latin1: return clipboard_latin1_to_utf8(m_text.view(), into);
    case Encoding::Compound:
        // A text that cannot be converted is not taken.
        return m_wire.wire_compound_to_utf8(m_text.view(), into) && into.size() < k_clipboard_text_limit;
    }
    return false;
}

void ClipboardReader::finish(bool with_text)
{
    auto result = std::make_unique<Result>();
    result->owner = m_owner;
    result->time = m_owner_time;
    result->secret = m_hint == Hint::Secret;
    result->has_text = with_text && convert_result(result->text);
    if (!result->has_text)
        result->text.wipe();
    stop_read();
    push_result(std::move(result));
}

std::optional<ClipboardReader::Clock::time_point> ClipboardReader::reader_deadline() const
{
    std::optional<Clock::time_point> next;
    // A read waiting for a property has no deadline of its own: dropping it would lose the change.
    if (m_active && !m_deferred)
        next = std::min(m_idle_deadline, m_overall_deadline);
    for (const Drain& drain : m_drains) {
        const auto end = std::min(drain.deadline, drain.budget_end);
        if (!next || end < *next)
            next = end;
    }
    for (const Retired& retired : m_retired)
        if (!next || retired.until < *next)
            next = retired.until;
    for (const OwedReply& owed : m_owed)
        if (!next || owed.deadline < *next)
            next = owed.deadline;
    return next;
}

void ClipboardReader::reader_timeouts(Clock::time_point now)
{
    // A drain whose owner went quiet or whose budget is spent is given up; the owner may still
    // write one more chunk to its property, which is therefore retired for a while.
    std::erase_if(m_drains, [&](const Drain& drain) {
        if (now < drain.deadline && now < drain.budget_end)
            return false;
        retire(drain.property, drain.client);
        return true;
    });
    std::erase_if(m_retired, [&](const Retired& retired) {
        if (now < retired.until)
            return false;
        m_wire.wire_delete(retired.property);
        return true;
    });
    // A reply that never came is given up; whatever it may still write is thrown away as stale.
    std::erase_if(m_owed, [&](const OwedReply& owed) { return now >= owed.deadline; });
    start_if_deferred();
    // A read that ran out of time is dropped; the clipboard then holds nothing we could take.
    if (m_active && !m_deferred && (now >= m_idle_deadline || now >= m_overall_deadline))
        reader_report_no_text();
}

std::optional<ClipboardRead> ClipboardReader::reader_take()
{
    if (m_results.empty())
        return std::nullopt;
    ClipboardRead read;
    if (m_results.front()->has_text)
        read.change.text = std::move(m_results.front()->text);
    read.owner = m_results.front()->owner;
    read.time = m_results.front()->time;
    read.secret = m_results.front()->secret;
    m_results.pop_front();
    return read;
}

void ClipboardReader::reader_wipe()
{
    m_text.wipe();
    // Each result wipes its text as it goes.
    m_results.clear();
}

}  // namespace pm::x11
