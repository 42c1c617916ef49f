// Requester peers: one that reads slowly (or with an old timestamp), one that destroys its window
// right after asking, one that starts an INCR transfer and never takes a chunk.
#include "tests/e2e/peers/peer.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace peer {

int run_multiple(Peer& p, const Options&)
{
    // One MULTIPLE request for UTF8_STRING, STRING and a target no text owner has; says
    // "multiple <utf8 bytes> <string bytes> <third>" where third is "refused" when the owner
    // set its property to None in the list.
    Atom pairs_property = p.atom("PEER_PAIRS");
    Atom first = p.atom("PEER_FIRST");
    Atom second = p.atom("PEER_SECOND");
    Atom third = p.atom("PEER_THIRD");
    long pairs[] = {static_cast<long>(p.utf8_string),       static_cast<long>(first),
                    static_cast<long>(XA_STRING),           static_cast<long>(second),
                    static_cast<long>(p.atom("image/png")), static_cast<long>(third)};
    XChangeProperty(p.display, p.window, pairs_property, p.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs), 6);
    XConvertSelection(p.display, p.clipboard, p.multiple, pairs_property, p.window, p.server_time());
    XFlush(p.display);
    XEvent event;
    do {
        if (!p.next_event(event, 20000)) {
            say("timeout");
            return 1;
        }
    } while (event.type != SelectionNotify);
    if (event.xselection.property == 0) {
        say("refused");
        return 1;
    }
    auto read = [&](Atom property, long max) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(p.display, p.window, property, 0, max, False, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        std::vector<long> items;
        std::string bytes;
        if (data && format == 32)
            items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        else if (data)
            bytes.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return std::make_pair(items, bytes);
    };
    auto list = read(pairs_property, 6).first;
    bool third_refused = list.size() == 6 && list[5] == 0;
    say("multiple " + std::to_string(read(first, 1 << 20).second.size()) + " " +
        std::to_string(read(second, 1 << 20).second.size()) + " " + (third_refused ? "refused" : "served"));
    return 0;
}

int run_ask_and_destroy(Peer& p, const Options&)
{
    XConvertSelection(p.display, p.clipboard, p.utf8_string, p.atom("PEER_TEXT"), p.window, p.server_time());
    XDestroyWindow(p.display, p.window);
    XSync(p.display, False);
    say("asked");
    return 0;
}

int run_stall_incr(Peer& p, const Options&)
{
    // Asks, and when the answer is INCR, never deletes the property: the owner waits on us for
    // ever unless it gives up by itself.
    Atom property = p.atom("PEER_TEXT");
    XConvertSelection(p.display, p.clipboard, p.utf8_string, property, p.window, p.server_time());
    XFlush(p.display);
    for (;;) {
        XEvent event;
        p.next_event(event, -1);
        if (event.type != SelectionNotify)
            continue;
        if (event.xselection.property == 0) {
            say("refused");
            return 1;
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(p.display, p.window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        if (data)
            XFree(data);
        say(type == p.incr ? "incr stalled" : "no incr");
        break;
    }
    for (;;) {
        XEvent event;
        p.next_event(event, -1);
    }
}

int run_read(Peer& p, const Options& options)
{
    // Reads UTF8_STRING, following INCR, with --chunk-delay-ms between chunks; --old asks with a
    // timestamp from long before any ownership. Says "got <bytes> <hash>" or "refused".
    Atom property = p.atom("PEER_TEXT");
    Time time = options.has("old") ? 1 : p.server_time();
    XConvertSelection(p.display, p.clipboard, p.utf8_string, property, p.window, time);
    XFlush(p.display);
    std::string text;
    bool incr = false;
    for (;;) {
        XEvent event;
        if (!p.next_event(event, 20000)) {
            say("timeout");
            return 1;
        }
        bool chunk = incr && event.type == PropertyNotify && event.xproperty.atom == property &&
                     event.xproperty.state == PropertyNewValue;
        if (event.type == SelectionNotify && !incr) {
            if (event.xselection.property == 0) {
                say("refused");
                return 1;
            }
        } else if (!chunk) {
            continue;
        }
        if (chunk && options.has("chunk-delay-ms"))
            usleep(static_cast<useconds_t>(options.number("chunk-delay-ms", 0) * 1000));
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(p.display, p.window, property, 0, 1 << 22, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        std::string bytes = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
        if (data)
            XFree(data);
        if (!incr && type == p.incr) {
            incr = true;
            say("incr");
            continue;
        }
        text += bytes;
        if (!incr || bytes.empty())
            break;
    }
    // FNV-1a: tests compare texts without the peer printing them.
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    say("got " + std::to_string(text.size()) + " " + std::to_string(hash));
    return 0;
}

}  // namespace peer

namespace peer {

int run_flood_requests(Peer& p, const Options&)
{
    // Asks for UTF8_STRING as fast as the connection takes it, for ever, never reading a reply.
    say("flooding");
    for (;;) {
        for (int i = 0; i < 1000; ++i)
            XConvertSelection(p.display, p.clipboard, p.utf8_string, p.atom("PEER_FLOOD"), p.window, CurrentTime);
        XSync(p.display, True);
    }
}

int run_misdirect(Peer& p, const Options& options)
{
    // Asks the CLIPBOARD owner for UTF8_STRING naming as requester a window that is not ours:
    // the owner's own window (--requestor owner) or the root window (--requestor root).
    Window owner = XGetSelectionOwner(p.display, p.clipboard);
    Window requestor = options.get("requestor") == "root" ? DefaultRootWindow(p.display) : owner;
    XConvertSelection(p.display, p.clipboard, p.utf8_string, p.atom("PEER_MISDIRECTED"), requestor, p.server_time());
    XSync(p.display, False);
    say("asked");
    for (;;)
        pause();
}

}  // namespace peer
