// Requester peers that misbehave towards the CLIPBOARD owner: one that destroys its window right
// after asking, one that starts an INCR transfer and never takes a chunk.
#include "tests/e2e/peers/peer.h"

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

}  // namespace peer
