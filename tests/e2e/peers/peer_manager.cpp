// Clipboard-manager peers: one that saves the owner's text on SAVE_TARGETS and then serves it as
// the new CLIPBOARD owner, and a silent one that holds CLIPBOARD_MANAGER and never answers.
#include "tests/e2e/peers/peer.h"

#include <string>

namespace peer {

// Takes CLIPBOARD_MANAGER and runs an event loop that carries a text from its owner to this
// process. A SAVE_TARGETS request is kept open while the text is fetched with a conversion of its
// own; the SelectionNotify for that conversion completes the save, answers the kept request and
// takes CLIPBOARD. From then on, requests for TARGETS and UTF8_STRING on CLIPBOARD are served from
// the stored text. The loop has no exit, so the process runs until it is ended from outside.
int run_manager(Peer& p, const Options& options)
{
    XSetSelectionOwner(p.display, p.clipboard_manager, p.window, p.server_time());
    // XSetSelectionOwner does not report whether it took effect, so the owner is read back.
    if (XGetSelectionOwner(p.display, p.clipboard_manager) != p.window) {
        say("not manager");
        return 1;
    }
    say("manager ready");
    const bool silent = options.has("silent");
    const Atom saved_property = p.atom("PEER_SAVED");
    XSelectionRequestEvent save{};
    bool saving = false;
    bool saved = false;
    std::string text;
    for (;;) {
        XEvent event;
        p.next_event(event, -1);
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& r = event.xselectionrequest;
            if (silent)
                continue;
            if (r.selection == p.clipboard_manager && r.target == p.save_targets && !saving) {
                // Take the owner's text, then answer the owner.
                save = r;
                // The request was copied because `event` is gone after this pass, while the answer
                // is sent in a later one. Until then a second SAVE_TARGETS falls through to the
                // refusal below.
                saving = true;
                XConvertSelection(p.display, p.clipboard, p.utf8_string, saved_property, p.window, r.time);
                XFlush(p.display);
            } else if (r.selection == p.clipboard && saved && r.target == p.targets) {
                // Xlib takes format 32 data as an array of long, even where long has 64 bits.
                long list[] = {static_cast<long>(p.targets), static_cast<long>(p.utf8_string)};
                XChangeProperty(p.display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(list), 2);
                p.notify(r, r.property);
            } else if (r.selection == p.clipboard && saved && r.target == p.utf8_string) {
                XChangeProperty(p.display, r.requestor, r.property, p.utf8_string, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                p.notify(r, r.property);
            } else {
                // Property 0 is None, a refusal. CLIPBOARD requests that come before a save are
                // answered this way too.
                p.notify(r, 0);
            }
        } else if (event.type == SelectionNotify && saving && event.xselection.property == saved_property) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property
            // once it has been read to its end.
            XGetWindowProperty(p.display, p.window, saved_property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            if (data && type == p.utf8_string && format == 8)
                text.assign(reinterpret_cast<char*>(data), count);
            if (data)
                XFree(data);
            saving = false;
            saved = true;
            // Answered only after the text has been copied, since the owner may exit as soon as it
            // hears back.
            p.notify(save, save.property);
            // The text is ours to serve from now on.
            XSetSelectionOwner(p.display, p.clipboard, p.window, p.server_time());
            say("saved");
        }
    }
}

}  // namespace peer
