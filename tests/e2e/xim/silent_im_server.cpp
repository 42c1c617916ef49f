// silent_im_server NAME: an X client that registers as the input-method server NAME (owns the
// selection "@server=NAME", is listed in the root's XIM_SERVERS) and then never answers, as a
// hung input method does. Says "ready" on stdout once registered; runs until it is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: silent_im_server NAME\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const std::string name = std::string("@server=") + argv[1];
    Atom server = XInternAtom(display, name.c_str(), False);
    XSetSelectionOwner(display, server, window, CurrentTime);
    if (XGetSelectionOwner(display, server) != window)
        return 1;
    // The targets a client asks for first exist once a server is there (Xlib gives up at once
    // when they do not).
    XInternAtom(display, "LOCALES", False);
    XInternAtom(display, "TRANSPORT", False);
    const Atom servers = XInternAtom(display, "XIM_SERVERS", False);
    XChangeProperty(display, root, servers, XA_ATOM, 32, PropModePrepend, reinterpret_cast<unsigned char*>(&server), 1);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    // Requests pile up unread: no conversion, no XIM message is ever answered.
    for (;;)
        pause();
}
