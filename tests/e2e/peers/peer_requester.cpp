// Requester peers: one that reads slowly (or with an old timestamp), one that destroys its window
// right after asking, one that starts an INCR transfer and never takes a chunk.
#include "tests/e2e/peers/peer.h"

#include <unistd.h>

#include <string>

namespace peer {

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
        XGetWindowProperty(p.display, p.window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data);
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
        XGetWindowProperty(p.display, p.window, property, 0, 1 << 22, True, AnyPropertyType, &type, &format,
                           &count, &after, &data);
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
