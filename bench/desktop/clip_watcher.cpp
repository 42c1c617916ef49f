// clip_watcher: the benchmark's reference, the least a clipboard history can do on X. It watches
// CLIPBOARD with XFixes, asks every new owner for UTF8_STRING straight away (and the current one
// at start), and keeps the last 64 texts. No window on screen, no toolkit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>

#include <cstdio>
#include <deque>
#include <string>

// Runs one event loop in two steps: an owner change triggers a conversion request, and the
// SelectionNotify that answers it leads to reading the property and storing the text. The hidden
// window receives both kinds of event and holds the property. The loop has no exit of its own, so
// the history lasts as long as the process.
int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "clip_watcher: cannot open display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom property = XInternAtom(display, "CLIP_WATCHER", False);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base) || !XFixesQueryVersion(display, &major, &minor)) {
        std::fprintf(stderr, "clip_watcher: no XFixes\n");
        return 1;
    }
    XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    // Selecting owner changes first leaves no gap: an owner set before that raises no event and is
    // asked here, a later one is announced.
    if (XGetSelectionOwner(display, clipboard) != None)
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);

    std::deque<std::string> history;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // The server assigns XFixes event numbers at run time, hence the offset from event_base.
        if (event.type == event_base + XFixesSelectionNotify) {
            auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
            if (notify.owner != None && notify.owner != window) {
                // Passing the change's own timestamp lets the owner tell which change is being
                // asked for, as serve() in clip_bench_owner does.
                XConvertSelection(display, clipboard, utf8, property, window, notify.selection_timestamp);
                XFlush(display);
            }
        } else if (event.type == SelectionNotify && event.xselection.property == property) {
            // A refused conversion carries property None, so it does not reach this point.
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so one read returns at most 16384 bytes.
            if (XGetWindowProperty(display, window, property, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                if (type == utf8 && format == 8) {
                    history.emplace_front(reinterpret_cast<char*>(data), count);
                    if (history.size() > 64)
                        history.pop_back();
                }
                XFree(data);
            }
        }
    }
}
