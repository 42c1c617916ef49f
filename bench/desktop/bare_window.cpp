// bare_window: the benchmark's second floor, the least a clipboard history with a window can be
// on X. It does what clip_watcher does (watches CLIPBOARD with XFixes, asks every new owner for
// UTF8_STRING, keeps the last 64 texts) and shows them: one Xlib window, the first line of each
// text drawn with pango and cairo straight onto the window (cairo's Xlib surface), after every
// capture and on exposure. No toolkit, no backing image, no input handling.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <deque>
#include <string>

namespace {

constexpr int k_width = 420;
constexpr int k_height = 320;
constexpr std::size_t k_kept = 64;

// The first line of a text, as a list row shows it.
std::string first_line(const std::string& text)
{
    const std::size_t end = text.find('\n');
    return text.substr(0, std::min<std::size_t>(end == std::string::npos ? text.size() : end, 200));
}

void draw(cairo_surface_t* surface, PangoLayout* layout, const std::deque<std::string>& history)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_cairo_update_layout(cr, layout);
    int y = 2;
    for (const std::string& text : history) {
        const std::string line = first_line(text);
        pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
        cairo_move_to(cr, 6, y);
        pango_cairo_show_layout(cr, layout);
        int height = 0;
        pango_layout_get_pixel_size(layout, nullptr, &height);
        y += height + 6;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bare_window: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, k_width, k_height, 0, 0,
                                        WhitePixel(display, screen));
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom property = XInternAtom(display, "BARE_WINDOW", False);
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "bare_window: no XFixes\n");
        return 1;
    }
    XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    // Ready to capture as early as clip_watcher is: the window and its text come after.
    if (XGetSelectionOwner(display, clipboard) != None)
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);

    XStoreName(display, window, "bare_window");
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    cairo_surface_t* surface =
        cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), k_width, k_height);
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (k_width - 12) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(layout, TRUE);

    std::deque<std::string> history;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == event_base + XFixesSelectionNotify) {
            auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
            if (notify.owner != None && notify.owner != window) {
                XConvertSelection(display, clipboard, utf8, property, window, notify.selection_timestamp);
                XFlush(display);
            }
        } else if (event.type == SelectionNotify && event.xselection.property == property) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, property, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                if (type == utf8 && format == 8) {
                    history.emplace_front(reinterpret_cast<char*>(data), count);
                    if (history.size() > k_kept)
                        history.pop_back();
                    draw(surface, layout, history);
                    XFlush(display);
                }
                XFree(data);
            }
        } else if (event.type == Expose && event.xexpose.count == 0) {
            draw(surface, layout, history);
            XFlush(display);
        }
    }
}
