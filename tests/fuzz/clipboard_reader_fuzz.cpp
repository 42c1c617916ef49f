// Fuzzes the clipboard reader's state machine: the real ClipboardReader, its X server played by a
// stand-in behind the wire seam, and its owners by the fuzzer's bytes: changes of owner, replies
// of any type, format and size (INCR starts, chunks, the zero-length end, wrong types, lists
// too long to read, the password-manager hint), late and forged notifications, timeouts.
// Checked on every step and at the end, besides "no crash":
//  - a text is reported only below the size limit, and only one the owner sent whole;
//  - a change whose owner marks it secret (or whose list cannot be read whole) reports no text,
//    and no text target is asked before TARGETS (and the hint, when listed) tell it is not secret;
//  - no byte of a text is fetched but for the text request of the change being read;
//  - once the owners stop and every deadline has passed, the reader holds nothing and every
//    property a reply was written to is deleted.
#include "platform/drivers/x11/clipboard/clipboard_reader.h"
#include "platform/drivers/x11/clipboard/clipboard_wire.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace pm;
using namespace pm::x11;
using fuzz::FuzzInput;

namespace {

using Clock = ClipboardReader::Clock;

constexpr Window k_window = 77;
// The reader's bound on a TARGETS list it reads whole (its own constant, mirrored).
constexpr std::size_t k_max_targets = 1 << 18;

ClipboardAtoms make_atoms()
{
    ClipboardAtoms a;
    a.clipboard = 100;
    a.targets = 101;
    a.timestamp = 102;
    a.multiple = 103;
    a.atom_pair = 104;
    a.incr = 105;
    a.utf8_string = 106;
    a.text_plain_utf8 = 107;
    a.compound_text = 108;
    a.string = XA_STRING;
    a.text = 109;
    a.clipboard_manager = 110;
    a.save_targets = 111;
    a.manager = 112;
    a.null = 113;
    a.password_hint = 114;
    a.time_probe = 115;
    a.save_request = 116;
    for (std::size_t i = 0; i < a.read_properties.size(); ++i)
        a.read_properties[i] = 200 + i;
    return a;
}

const ClipboardAtoms k_atoms = make_atoms();

bool is_text_target(Atom a)
{
    return a == k_atoms.utf8_string || a == k_atoms.text_plain_utf8 || a == k_atoms.compound_text ||
           a == k_atoms.string || a == k_atoms.text;
}

// READER_FUZZ_TRACE=1 prints each step, to follow an input the fuzzer kept.
const bool k_trace = std::getenv("READER_FUZZ_TRACE") != nullptr;
#define TRACE(...)                                                                                                     \
    do {                                                                                                               \
        if (k_trace)                                                                                                   \
            std::fprintf(stderr, __VA_ARGS__);                                                                         \
    } while (false)

int release(void* data)
{
    std::free(data);
    return 0;
}

std::string cut_at_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

// A property value on the reader's window, with what the stand-in knows of it.
struct Value {
    Atom type = None;
    int format = 8;
    std::string bytes;        // format 8 items
    std::vector<long> longs;  // format 32 items
    long epoch = 0;           // the change whose owner wrote it
    bool text = false;        // holds bytes of a text
    bool exempt = false;      // written outside the protocol: nobody is bound to delete it
    std::size_t wire_bytes() const { return format == 32 ? longs.size() * 4 : bytes.size(); }
};

struct Pending {
    Atom target;
    Atom property;
    Time time;
    long epoch;
};

// What the owner of one change told the reader so far.
struct Change {
    bool targets_told = false;  // TARGETS answered (a list, a refusal, anything)
    bool hint_listed = false;   // in a list read whole
    bool unreadable = false;    // a list by INCR or too long: cannot tell
    bool hint_secret = false;
    bool hint_not_secret = false;
    bool text_asked = false;
    std::set<std::string> whole;  // the texts it sent whole, as they may be reported
};

struct Incr {
    long epoch;
    bool text;
    std::string received;  // the chunks so far
};

class Stand : public ClipboardWire {
public:
    void wire_convert(Atom selection, Atom target, Atom property, Time time) override
    {
        FUZZ_CHECK(selection == k_atoms.clipboard);
        FUZZ_CHECK(property != None);
        if (is_text_target(target)) {
            Change& c = changes[epoch];
            FUZZ_CHECK(c.targets_told);
            FUZZ_CHECK(!c.unreadable && !c.hint_secret);
            FUZZ_CHECK(!c.hint_listed || c.hint_not_secret);
            c.text_asked = true;
        }
        TRACE("  convert %lu into %lu at %lu (change %ld)\n", target, property, time, epoch);
        asked.insert(property);
        pending.push_back({target, property, time, epoch});
        waiting.push_back({target, property, time, epoch});
    }

    ClipboardProperty wire_read(Atom property, long max_units, Atom type) override
    {
        FUZZ_CHECK(max_units >= 0);
        auto found = store.find(property);
        if (found == store.end())
            return ClipboardProperty(None, 0, 0, 0, nullptr, release);
        const Value& v = found->second;
        const std::size_t unit = v.format == 32 ? 4 : 1;
        const std::size_t total = v.wire_bytes();
        if (type != AnyPropertyType && type != v.type)
            return ClipboardProperty(v.type, v.format, 0, total, nullptr, release);
        const std::size_t fetched = std::min(total, static_cast<std::size_t>(max_units) * 4) / unit * unit;
        if (fetched > 0 && v.text) {
            // Bytes of a text: only for the change being read, once its text was asked for.
            FUZZ_CHECK(v.epoch == epoch);
            FUZZ_CHECK(changes[epoch].text_asked);
        }
        const std::size_t count = fetched / unit;
        unsigned char* data = nullptr;
        if (v.format == 32) {
            data = static_cast<unsigned char*>(std::calloc(count + 1, sizeof(long)));
            std::copy_n(v.longs.begin(), count, reinterpret_cast<long*>(data));
        } else {
            data = static_cast<unsigned char*>(std::calloc(count + 1, 1));
            std::copy_n(v.bytes.begin(), count, data);
        }
        return ClipboardProperty(v.type, v.format, count, total - fetched, data, release);
    }

    void wire_delete(Atom property) override
    {
        TRACE("  delete %lu\n", property);
        store.erase(property);
    }
    void wire_flush() override {}
    Atom wire_property(std::size_t index) override { return 300 + index; }
    bool wire_compound_to_utf8(std::string_view compound, ClipboardText& into) override
    {
        // Taken as it is: the conversion is Xlib's, not the reader's.
        into.append(compound.data(), compound.size());
        return true;
    }

    std::map<Atom, Value> store;
    std::vector<Pending> pending;
    // Requests the reader still waits on: an owner's reply that did not match leaves one open, and
    // any later notification that matches it is taken.
    std::vector<Pending> waiting;
    std::set<Atom> asked;
    std::map<long, Change> changes;
    std::map<Atom, Incr> incrs;
    long epoch = 0;
};

void note_whole(Change& c, const std::string& bytes)
{
    // Reported as sent (UTF-8, compound text taken as it is) or from Latin-1.
    c.whole.insert(bytes);
    ClipboardText utf8;
    if (clipboard_latin1_to_utf8(bytes, utf8))
        c.whole.insert(std::string(utf8.view()));
}

class Run {
public:
    Run() : reader(stand, k_window, k_atoms) {}

    void step(FuzzInput& in)
    {
        const unsigned op = in.below(8);
        TRACE("step %u\n", op);
        switch (op) {
        case 0: start(in); break;
        case 1:
        case 2: answer(in); break;
        case 3: chunk(in); break;
        case 4: forge(in); break;
        case 5: timeouts(in); break;
        case 6: take(); break;
        case 7:
            if (in.flag())
                reader.reader_abandon();
            else
                reader.reader_report_no_text();
            break;
        }
    }

    void settle()
    {
        // The owners stop; every request still unanswered is refused, every deadline passes.
        for (int round = 0; round < 8; ++round) {
            while (!stand.pending.empty()) {
                Pending p = stand.pending.front();
                notify(p.target, None, p.time);
                forget(p);
            }
            stand.incrs.clear();
            now += std::chrono::hours(1);
            reader.reader_timeouts(now);
            take();
            if (stand.pending.empty() && !reader.reader_busy() && !reader.reader_deadline())
                break;
        }
        FUZZ_CHECK(stand.pending.empty());
        FUZZ_CHECK(!reader.reader_busy());
        FUZZ_CHECK(!reader.reader_deadline());
        for (const auto& [property, value] : stand.store)
            TRACE("  left on %lu: type %lu, %zu bytes, change %ld\n", property, value.type, value.wire_bytes(),
                  value.epoch);
        for (const auto& [property, value] : stand.store)
            FUZZ_CHECK(value.exempt || !stand.asked.count(property));
    }

private:
    void start(FuzzInput& in)
    {
        ++stand.epoch;
        time += 1 + in.below(3);
        reader.reader_start(time, static_cast<Window>(stand.epoch), in.flag() ? CurrentTime : time);
    }

    Value text_value(FuzzInput& in, Atom asked_target)
    {
        Value v;
        v.epoch = stand.epoch;
        const Atom types[] = {asked_target, k_atoms.utf8_string, XA_STRING, k_atoms.incr, XA_INTEGER};
        v.type = types[in.below(5)];
        v.format = in.below(8) == 0 ? 32 : 8;
        if (v.type == k_atoms.incr) {
            v.format = 32;
            v.longs = {static_cast<long>(in.byte()) << 8};
            return v;
        }
        v.bytes = in.bytes(in.below(24));
        // Oversize: the limit, just below and far above it.
        switch (in.below(6)) {
        case 0: v.bytes.resize(k_clipboard_text_limit - 1, 'a'); break;
        case 1: v.bytes.resize(k_clipboard_text_limit, 'b'); break;
        case 2: v.bytes.resize(k_clipboard_text_limit + 1 + in.byte() * 97, 'c'); break;
        default: break;
        }
        if (v.format == 32)
            v.longs.assign(v.bytes.begin(), v.bytes.end());
        return v;
    }

    Value targets_value(FuzzInput& in)
    {
        Value v;
        v.epoch = stand.epoch;
        const Atom types[] = {XA_ATOM, k_atoms.targets, k_atoms.incr, k_atoms.utf8_string, XA_INTEGER};
        v.type = types[in.below(5)];
        v.format = in.below(6) == 0 ? 8 : 32;
        if (v.type == k_atoms.utf8_string) {
            // An owner that answers TARGETS with its text.
            v.text = true;
            v.bytes = in.bytes(in.below(24));
            v.format = 8;
            return v;
        }
        if (v.type == k_atoms.incr) {
            v.format = 32;
            v.longs = {64};
            return v;
        }
        const Atom menu[] = {k_atoms.targets,
                             k_atoms.utf8_string,
                             k_atoms.text_plain_utf8,
                             k_atoms.compound_text,
                             XA_STRING,
                             k_atoms.text,
                             k_atoms.password_hint,
                             k_atoms.multiple,
                             None,
                             999};
        for (unsigned n = in.below(8); n > 0; --n)
            v.longs.push_back(static_cast<long>(menu[in.below(10)]));
        if (in.below(16) == 0) {
            // Too long to read whole, the hint (maybe) at its very end.
            std::vector<long> many(k_max_targets + in.below(3), 999);
            many.back() = static_cast<long>(k_atoms.password_hint);
            v.longs.insert(v.longs.begin(), many.begin(), many.end());
        }
        if (v.format == 8)
            for (long a : v.longs)
                v.bytes.push_back(static_cast<char>(a));
        return v;
    }

    Value hint_value(FuzzInput& in)
    {
        Value v;
        v.epoch = stand.epoch;
        v.type = in.flag() ? k_atoms.password_hint : XA_STRING;
        v.format = in.below(8) == 0 ? 32 : 8;
        const char* values[] = {"secret", "public", "secre", "secrets", ""};
        unsigned pick = in.below(6);
        v.bytes = pick < 5 ? std::string(values[pick]) : in.bytes(in.below(20));
        if (v.format == 32)
            v.longs.assign(v.bytes.begin(), v.bytes.end());
        return v;
    }

    // What the change's owner told, as the reader is bound to take it.
    void learn(Change& c, const Pending& p, const Value* v)
    {
        if (p.target == k_atoms.targets) {
            c.targets_told = true;
            if (!v)
                return;
            const bool list_type = v->type == XA_ATOM || v->type == k_atoms.targets;
            if (v->type == k_atoms.incr || (list_type && v->format == 32 && v->longs.size() > k_max_targets)) {
                c.unreadable = true;
            } else if (list_type && v->format == 32) {
                if (std::count(v->longs.begin(), v->longs.end(), static_cast<long>(k_atoms.password_hint)))
                    c.hint_listed = true;
            }
        } else if (p.target == k_atoms.password_hint) {
            // Only a word read whole (at most 16 bytes) other than "secret" tells that the text
            // is not secret; a refusal, nothing, or a longer or 32-bit value cannot tell.
            if (v && v->format == 8 && !v->bytes.empty() && v->bytes.size() <= 16 && v->bytes != "secret")
                c.hint_not_secret = true;
            else
                c.hint_secret = true;
        } else if (is_text_target(p.target) && v && v->type != k_atoms.incr && v->format == 8) {
            const std::size_t nul = v->bytes.find('\0');
            if (nul != std::string::npos || v->bytes.size() <= k_clipboard_text_limit)
                note_whole(c, cut_at_nul(v->bytes));
        }
    }

    void answer(FuzzInput& in)
    {
        if (stand.pending.empty())
            return;
        const Pending p = stand.pending[in.below(static_cast<unsigned>(stand.pending.size()))];
        // Mostly as the protocol says; sometimes with another time or property.
        const unsigned how = in.below(10);
        Time time = how == 7 ? CurrentTime : how == 8 ? p.time - 1 : p.time;
        if (how == 0 || how == 1) {
            notify(p.target, None, time);
            forget(p);
            return;
        }
        if (how == 2) {
            // Says "done" without writing anything.
            stand.store.erase(p.property);
            notify(p.target, p.property, time);
            forget(p);
            return;
        }
        Value v = p.target == k_atoms.targets         ? targets_value(in)
                  : p.target == k_atoms.password_hint ? hint_value(in)
                                                      : text_value(in, p.target);
        if (is_text_target(p.target))
            v.text = true;
        v.epoch = p.epoch;
        const Atom property = how == 9 ? k_atoms.read_properties[in.below(16)] : p.property;
        const bool by_protocol = how != 8 && property == p.property;
        // A reply outside the protocol, or on a property another request waits on now, may stay.
        v.exempt = !by_protocol || std::any_of(stand.pending.begin(), stand.pending.end(), [&](const Pending& o) {
            return o.property == property && !(o.target == p.target && o.time == p.time);
        });
        if (v.type == k_atoms.incr && by_protocol)
            stand.incrs[property] = {p.epoch, is_text_target(p.target) || p.target == k_atoms.targets, {}};
        TRACE("  writes type %lu format %d, %zu bytes, %zu items\n", v.type, v.format, v.bytes.size(), v.longs.size());
        stand.store[property] = std::move(v);
        notify(p.target, property, time);
        forget(p);
    }

    // The request is answered (or given up by its owner), whatever the notification said.
    void forget(const Pending& p)
    {
        auto it = std::find_if(stand.pending.begin(), stand.pending.end(), [&](const Pending& o) {
            return o.target == p.target && o.property == p.property && o.time == p.time;
        });
        if (it != stand.pending.end())
            stand.pending.erase(it);
    }

    void chunk(FuzzInput& in)
    {
        if (stand.incrs.empty())
            return;
        auto it = stand.incrs.begin();
        std::advance(it, in.below(static_cast<unsigned>(stand.incrs.size())));
        const Atom property = it->first;
        Incr& incr = it->second;
        // The owner writes the next chunk once the last one is deleted.
        if (stand.store.count(property))
            return;
        Value v;
        v.epoch = incr.epoch;
        v.text = incr.text;
        const Atom types[] = {k_atoms.utf8_string, XA_STRING, k_atoms.text_plain_utf8, XA_INTEGER};
        v.type = types[in.below(4)];
        v.format = in.below(12) == 0 ? 32 : 8;
        const unsigned kind = in.below(8);
        if (kind == 0)
            v.bytes.clear();  // the end
        else if (kind == 1)
            v.bytes.assign(4000 + in.byte() * 20, 'd');
        else
            v.bytes = in.bytes(1 + in.below(16));
        if (v.format == 32)
            v.longs.assign(v.bytes.begin(), v.bytes.end());
        Change& c = stand.changes[incr.epoch];
        // A zero-length chunk ends the transfer whatever its type and format.
        if (v.format == 8 || v.bytes.empty()) {
            const bool ends = v.bytes.empty() || v.bytes.find('\0') != std::string::npos;
            incr.received += v.bytes;
            if (ends)
                note_whole(c, cut_at_nul(incr.received));
        }
        const bool last = v.bytes.empty();
        stand.store[property] = std::move(v);
        if (last)
            stand.incrs.erase(it);
        property_notify(property, PropertyNewValue);
    }

    void forge(FuzzInput& in)
    {
        const Atom targets[] = {k_atoms.utf8_string, k_atoms.targets, k_atoms.password_hint, XA_STRING, 999};
        const Atom target = targets[in.below(5)];
        const Atom property = in.flag() ? k_atoms.read_properties[in.below(16)] : 300 + in.below(4);
        switch (in.below(4)) {
        case 0: {
            // An owner that answers what nobody asked for, maybe with its text.
            Value v;
            v.epoch = stand.epoch;
            v.type = target == 999 ? XA_INTEGER : target;
            v.bytes = in.bytes(in.below(16));
            v.text = true;
            v.exempt = true;
            stand.store[property] = std::move(v);
            notify(target, property, in.flag() ? time : CurrentTime);
            break;
        }
        case 1: notify(target, in.flag() ? None : property, in.flag() ? time : CurrentTime); break;
        case 2: property_notify(property, in.flag() ? PropertyNewValue : PropertyDelete); break;
        case 3: {
            const bool ours = !in.flag();
            const bool clipboard = !in.flag();
            // One that looks like an answer in every field is one, whoever sent it: what the
            // property holds is then what the reader is told.
            if (ours && clipboard) {
                notify(target, property, time);
                break;
            }
            XSelectionEvent event{};
            event.type = SelectionNotify;
            event.requestor = ours ? k_window : k_window + 1;
            event.selection = clipboard ? k_atoms.clipboard : XA_PRIMARY;
            event.target = target;
            event.property = property;
            event.time = time;
            reader.reader_selection_notify(event);
            break;
        }
        }
    }

    void timeouts(FuzzInput& in)
    {
        const std::chrono::milliseconds steps[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(2100),
                                                   std::chrono::milliseconds(10100), std::chrono::milliseconds(61000)};
        now = std::max(now, Clock::now()) + steps[in.below(4)];
        reader.reader_timeouts(now);
    }

    void take()
    {
        while (auto read = reader.reader_take()) {
            if (!read->change.text)
                continue;
            const std::string text(read->change.text->view());
            TRACE("  reported %zu bytes\n", text.size());
            FUZZ_CHECK(text.size() < k_clipboard_text_limit);
            const long epoch = static_cast<long>(read->owner);
            FUZZ_CHECK(stand.changes.count(epoch));
            const Change& c = stand.changes[epoch];
            FUZZ_CHECK(c.text_asked);
            FUZZ_CHECK(!c.unreadable && !c.hint_secret);
            FUZZ_CHECK(c.whole.count(text));
        }
    }

    void notify(Atom target, Atom property, Time at)
    {
        // Any notification that answers a request the way the reader accepts one tells what the
        // property holds, whoever sent it.
        // The newest open request it matches, as the reader's requests of earlier changes are over.
        auto answered = std::find_if(stand.waiting.rbegin(), stand.waiting.rend(), [&](const Pending& p) {
            return p.target == target && ((at == p.time && (property == p.property || property == None)) ||
                                          (at == CurrentTime && property == p.property));
        });
        if (answered != stand.waiting.rend()) {
            const Pending p = *answered;
            stand.waiting.erase(std::next(answered).base());
            auto value = stand.store.find(property);
            learn(stand.changes[p.epoch], p, value == stand.store.end() ? nullptr : &value->second);
            forget(p);
        }
        TRACE("  notify %lu on %lu at %lu\n", target, property, at);
        XSelectionEvent event{};
        event.type = SelectionNotify;
        event.requestor = k_window;
        event.selection = k_atoms.clipboard;
        event.target = target;
        event.property = property;
        event.time = at;
        FUZZ_CHECK(reader.reader_selection_notify(event));
    }

    void property_notify(Atom property, int state)
    {
        XPropertyEvent event{};
        event.type = PropertyNotify;
        event.window = k_window;
        event.atom = property;
        event.state = state;
        FUZZ_CHECK(reader.reader_property_notify(event));
    }

    Stand stand;
    ClipboardReader reader;
    Time time = 1000;
    Clock::time_point now = Clock::now();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    Run run;
    for (int steps = 0; steps < 400 && !in.empty(); ++steps)
        run.step(in);
    run.settle();
    return 0;
}
