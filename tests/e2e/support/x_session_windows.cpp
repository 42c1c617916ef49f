// XSession's probes: finding windows, reading their properties and geometry, and pixels.
#include "tests/e2e/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace e2e {

namespace {

// Calls `visit` for `w` and every window below it.
void walk(Display* display, Window w, const std::function<void(Window)>& visit)
{
    // The window itself comes before its children, so results built from the visits list a parent
    // ahead of everything inside it.
    visit(w);
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window whose tree cannot be read ends only its own branch; the walk goes on with its
    // siblings.
    if (!XQueryTree(display, w, &root_return, &parent, &children, &count))
        return;
    // The copy lets Xlib's list be freed before the recursion, so deep trees hold no Xlib memory.
    // With no children the pointer is null and the count 0, which gives an empty range.
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    for (Window c : list)
        walk(display, c, visit);
}

// A property's raw items (format 8, 16 or 32 as stored by Xlib); empty when unset.
struct Property {
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;  // format 8
    std::vector<long> items;           // format 32 (Xlib hands them out as longs)
};

Property read_property(Display* display, Window w, Atom name)
{
    Property p;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units, so up to 4 MiB are read in one call. Passing False
    // leaves the property in place, and AnyPropertyType accepts whatever type the owner stored.
    if (XGetWindowProperty(display, w, name, 0, 1 << 20, False, AnyPropertyType, &p.type, &p.format, &count, &after,
                           &data) != Success)
        return {};
    // The count is in items, not bytes. Format 32 data is an array of long even where long has 64
    // bits, so it must be read through long* and not as 32-bit integers.
    if (data && p.format == 8)
        p.bytes.assign(data, data + count);
    else if (data && p.format == 32)
        p.items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return p;
}

}  // namespace

// The bytes are returned as stored, with no conversion between encodings. An empty _NET_WM_NAME
// counts as unset and falls through to WM_NAME.
std::string XSession::title(Window w)
{
    const auto net = read_property(m_display, w, atom("_NET_WM_NAME"));
    if (!net.bytes.empty())
        return {net.bytes.begin(), net.bytes.end()};
    const auto plain = read_property(m_display, w, XA_WM_NAME);
    return {plain.bytes.begin(), plain.bytes.end()};
}

std::pair<std::string, std::string> XSession::wm_class(Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(m_display, w, &hint))
        return {};
    // The strings are copied before they are freed below; each belongs to the caller after
    // XGetClassHint and may be null.
    std::pair<std::string, std::string> result{hint.res_name ? hint.res_name : "",
                                               hint.res_class ? hint.res_class : ""};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return result;
}

// IsViewable needs the window and all its ancestors to be mapped. A mapped window inside an
// unmapped frame is therefore not viewable.
bool XSession::viewable(Window w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable;
}

std::vector<Window> XSession::windows_titled(const std::string& wanted)
{
    std::vector<Window> found;
    // The whole tree is searched because a reparenting window manager places a program's window
    // inside a frame, where it is no longer a direct child of the root.
    walk(m_display, root(), [&](Window w) {
        if (title(w) == wanted)
            found.push_back(w);
    });
    return found;
}

std::optional<Window> XSession::wait_for_window(const std::string& wanted, Clock::duration timeout)
{
    std::optional<Window> found;
    // The result of the wait is not needed: `found` is set only when the condition holds, so a
    // timeout leaves it empty. Each try searches the tree afresh, which also catches a window that
    // gets its title or is mapped late.
    wait_until(
        [&] {
            for (Window w : windows_titled(wanted)) {
                if (viewable(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::vector<Window> XSession::override_redirect_windows()
{
    std::vector<Window> found;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, root(), &root_return, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // Only direct children of the root are examined, since the window manager leaves
        // override-redirect windows unframed. The map state drops menus that exist but are not
        // shown.
        if (XGetWindowAttributes(m_display, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<XRect> XSession::geometry(Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_display, w, &a))
        return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The x and y in the attributes are relative to the parent, which may be a frame, so the
    // window's own origin is translated instead. A window at (1, 20) in a borderless frame at
    // (100, 50) gives (101, 70).
    if (!XTranslateCoordinates(m_display, w, root(), 0, 0, &x, &y, &child))
        return std::nullopt;
    return XRect{x, y, a.width, a.height};
}

std::optional<std::vector<long>> XSession::frame_extents(Window w)
{
    const auto p = read_property(m_display, w, atom("_NET_FRAME_EXTENTS"));
    // Callers index all four sides without checking, so any other number of items counts as no
    // extents.
    if (p.items.size() != 4)
        return std::nullopt;
    return p.items;
}

std::vector<std::string> XSession::atom_list(Window w, const char* property)
{
    std::vector<std::string> names;
    for (long a : read_property(m_display, w, atom(property)).items) {
        if (char* name = XGetAtomName(m_display, static_cast<Atom>(a))) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

std::vector<long> XSession::cardinals(Window w, const char* property)
{
    return read_property(m_display, w, atom(property)).items;
}

Window XSession::transient_for(Window w)
{
    Window owner = 0;
    // The hint's return value decides, so `owner` is used only when the property was really read.
    return XGetTransientForHint(m_display, w, &owner) ? owner : 0;
}

std::optional<long> XSession::wm_state(Window w)
{
    const auto p = read_property(m_display, w, atom("WM_STATE"));
    if (p.items.empty())
        return std::nullopt;
    // The first item is the state; the property's second item names the icon window.
    return p.items[0];
}

bool XSession::request_close(Window w)
{
    if (!m_display)
        return false;
    // EWMH: source 2 (a pager or the user's own tool), the current time.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom("_NET_CLOSE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;
    // The event goes to the root, where the window manager listens with these masks, and names its
    // target in the window field. True means only that the event was sent; a caller must still
    // wait for the window to go.
    const bool sent = XSendEvent(m_display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
    // Without the flush the request could stay in Xlib's output buffer while the caller waits for
    // the window to close.
    XFlush(m_display);
    return sent;
}

Window XSession::active_window()
{
    const auto p = read_property(m_display, root(), atom("_NET_ACTIVE_WINDOW"));
    return p.items.empty() ? 0 : static_cast<Window>(p.items[0]);
}

// The search climbs from the focused window through its parents until it meets `w` or the root.
// Focus on a frame around `w` does not count, because the frame is above `w` and not below it.
bool XSession::has_focus(Window w)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    // The focus may rest on the window itself or on a child of it (an input-method window).
    for (Window cur = focus; cur != 0 && cur != root();) {
        if (cur == w)
            return true;
        Window root_return, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, cur, &root_return, &parent, &children, &count))
            return false;
        // Only the parent is wanted, but the call allocates the child list as well.
        if (children)
            XFree(children);
        cur = parent;
    }
    return false;
}

bool XSession::answers_ping(Window w, std::chrono::milliseconds patience)
{
    // A connection of its own hears the answer, which goes to the root as to a window manager.
    Display* d = XOpenDisplay(m_display_name.c_str());
    if (!d)
        return false;
    const Atom wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // Selected before the ping is sent, so that a quick answer cannot be missed. Several clients
    // may select this mask on the root, so it does not disturb the window manager.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = wm_protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = 4242;  // stands for the time: names this ping
    e.xclient.data.l[2] = static_cast<long>(w);
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // The root also reports windows being created, moved and mapped; these are drained here
        // until the answer turns up. The type is tested first because the client-message fields
        // mean nothing in other events.
        while (!answered && XPending(d) > 0) {
            XNextEvent(d, &e);
            answered = e.type == ClientMessage && e.xclient.message_type == wm_protocols &&
                       static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == 4242;
        }
        // The pause keeps the wait from using a full core, at the cost of noticing an answer up to
        // about 5 ms late.
        if (!answered)
            usleep(5000);
    }
    XCloseDisplay(d);
    return answered;
}

// --- Pixels -------------------------------------------------------------------------------

std::optional<Image> XSession::capture(const XRect& wanted)
{
    // Clip to the screen: XGetImage fails for any part outside the root.
    XRect area = wanted;
    // The sizes must be worked out before x and y are clamped. For x = -10 and width 100 the right
    // edge is 90, so the width becomes 90; with x already set to 0 it would stay 100.
    area.width = std::min(area.x + area.width, m_options.width) - std::max(area.x, 0);
    area.height = std::min(area.y + area.height, m_options.height) - std::max(area.y, 0);
    area.x = std::max(area.x, 0);
    area.y = std::max(area.y, 0);
    // An area wholly off the screen ends up here: x = 1300 with width 50 on a 1280-wide screen
    // gives 1280 - 1300 = -20.
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    XImage* ximage = XGetImage(m_display, root(), area.x, area.y, static_cast<unsigned>(area.width),
                               static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!ximage)
        return std::nullopt;
    Image image;
    image.width = area.width;
    image.height = area.height;
    image.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x)
            image.pixels[static_cast<std::size_t>(y) * area.width + x] =
                static_cast<std::uint32_t>(XGetPixel(ximage, x, y) & 0xFFFFFF);
    }
    // Frees the pixel data together with the structure, so it has to follow the copying loop.
    XDestroyImage(ximage);
    return image;
}

bool Image::write_png(const std::string& path) const
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo returns an error surface rather than null on failure, and that surface is still
    // released.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // RGB24 keeps each pixel in a native 32-bit word with the top byte unused, which matches
        // Image, so values are stored unchanged. Rows are found by cairo's stride in bytes, which
        // may exceed width * 4.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            row[x] = pixel(x, y);
    }
    // Tells cairo that the pixels were changed behind its back; it pairs with the flush before the
    // direct access.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

std::string XSession::screenshot(Window w, const std::string& name, int margin)
{
    auto rect = geometry(w);
    if (!rect)
        return {};
    // Include the window manager's title bar and border.
    if (auto extents = frame_extents(w)) {
        // A 300x200 window at (101, 70) with extents 1, 1, 20, 1 becomes 302x221 at (100, 50).
        // Without extents the window alone is taken.
        rect->x -= static_cast<int>((*extents)[0]);
        rect->width += static_cast<int>((*extents)[0] + (*extents)[1]);
        rect->y -= static_cast<int>((*extents)[2]);
        rect->height += static_cast<int>((*extents)[2] + (*extents)[3]);
    }
    // The margin is added on all four sides, hence twice to each size. The area may now reach past
    // the screen; capture() clips it, so the picture can be smaller than asked.
    rect->x -= margin;
    rect->y -= margin;
    rect->width += 2 * margin;
    rect->height += 2 * margin;
    const auto image = capture(*rect);
    const auto dir = test_output_dir();
    if (!image || dir.empty())
        return {};
    const auto path = (std::filesystem::path(dir) / (name + ".png")).string();
    return image->write_png(path) ? path : std::string();
}

std::string XSession::screenshot_screen(const std::string& name)
{
    const auto image = capture({0, 0, m_options.width, m_options.height});
    const auto dir = test_output_dir();
    if (!image || dir.empty())
        return {};
    const auto path = (std::filesystem::path(dir) / (name + ".png")).string();
    return image->write_png(path) ? path : std::string();
}

}  // namespace e2e
