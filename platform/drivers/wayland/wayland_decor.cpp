// Decorated toplevels through libdecor: its context, and the driver's frames where the compositor
// draws no title bars. libdecor makes the xdg_surface and xdg_toplevel of such a window itself and
// reports their configure and close through its frame interface; the window system's size is the
// content's, and the title bar lies around it.
#include "platform/drivers/wayland/wayland_decor.h"

#include "platform/drivers/wayland/wayland_driver.h"
#include "platform/pm.h"

#include <libdecor.h>

#include <cstdio>

namespace pm::wayland {

void DecorContextDeleter::operator()(libdecor* context) const { libdecor_unref(context); }
void DecorFrameDeleter::operator()(libdecor_frame* frame) const { libdecor_frame_unref(frame); }

namespace {

struct DecorStateDeleter {
    void operator()(libdecor_state* state) const { libdecor_state_free(state); }
};
using DecorState = std::unique_ptr<libdecor_state, DecorStateDeleter>;

using SurfaceRef = WaylandDriver::ListenerRef;

SurfaceRef* ref_of(void* data) { return static_cast<SurfaceRef*>(data); }

// libdecor's own failures (a compositor it cannot work with, a configuration it rejects) leave
// the window without a title bar, never without its content: they are reported and go no further.
void on_decor_error(libdecor*, libdecor_error, const char* message)
{
    std::fprintf(stderr, "ravlet: libdecor: %s\n", message ? message : "unknown error");
}

// libdecor's interfaces leave room for more members (zero: not handled).
libdecor_interface make_decor_interface()
{
    libdecor_interface iface{};
    iface.error = on_decor_error;
    return iface;
}

void on_frame_configure(libdecor_frame*, libdecor_configuration* configuration, void* data)
{
    ref_of(data)->driver->on_frame_configure(ref_of(data)->id, configuration);
}
void on_frame_close(libdecor_frame*, void* data) { ref_of(data)->driver->on_toplevel_close(ref_of(data)->id); }
void on_frame_commit(libdecor_frame*, void* data) { ref_of(data)->driver->on_frame_commit(ref_of(data)->id); }
// A click on the title bar while a menu is open: the menu goes, as with a click elsewhere.
void on_dismiss_popup(libdecor_frame*, const char*, void* data) { ref_of(data)->driver->on_frame_dismiss_popup(); }

libdecor_frame_interface make_frame_interface()
{
    libdecor_frame_interface iface{};
    iface.configure = on_frame_configure;
    iface.close = on_frame_close;
    iface.commit = on_frame_commit;
    iface.dismiss_popup = on_dismiss_popup;
    return iface;
}

// libdecor takes them by a pointer to non-const and keeps that pointer.
libdecor_interface k_decor_interface = make_decor_interface();
libdecor_frame_interface k_frame_interface = make_frame_interface();

bool fixed_size(const SurfaceSpec& desc) { return !(desc.frame_flags & FCF_SIZEBORDER); }

// libdecor lays its title bar out around this content size, and acknowledges the configuration
// (none for a size the window system chose).
void commit_frame(WaylandDriver::Surface& s, libdecor_configuration* configuration)
{
    const DecorState state(libdecor_state_new(s.desc.rect.cx, s.desc.rect.cy));
    libdecor_frame_commit(s.frame.get(), state.get(), configuration);
}

}  // namespace

DecorContext decor_open(wl_display* display) { return DecorContext(libdecor_new(display, &k_decor_interface)); }

int decor_extra_fd(libdecor* context, wl_display* display)
{
    const int fd = libdecor_get_fd(context);
    return fd == wl_display_get_fd(display) ? -1 : fd;
}

bool decor_dispatch(libdecor* context) { return libdecor_dispatch(context, 0) >= 0; }

void WaylandDriver::map_decorated(SurfaceId id)
{
    Surface* s = find(id);
    if (!s)
        return;
    // 1. The frame: libdecor's xdg_toplevel for our surface. Until its context has heard the
    //    compositor's globals it only remembers what it is told, and gives it all when it can.
    s->frame.reset(libdecor_decorate(m_decor.get(), s->surface.get(), &k_frame_interface, s->ref.get()));
    libdecor_frame* frame = s->frame.get();
    if (!frame)
        return;
    // 2. Title, the program's app_id, the owner, and the buttons the frame's flags allow: a window
    //    without a sizing border (a dialog border) keeps its size and offers no resizing.
    libdecor_frame_set_title(frame, s->desc.title.c_str());
    libdecor_frame_set_app_id(frame, "ravlet");
    if (Surface* owner = find(s->desc.owner); owner && owner->frame)
        libdecor_frame_set_parent(frame, owner->frame.get());
    if (fixed_size(s->desc)) {
        libdecor_frame_unset_capabilities(frame, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_set_min_content_size(frame, s->desc.rect.cx, s->desc.rect.cy);
        libdecor_frame_set_max_content_size(frame, s->desc.rect.cx, s->desc.rect.cy);
    }
    if (!(s->desc.frame_flags & FCF_MINBUTTON))
        libdecor_frame_unset_capabilities(frame, LIBDECOR_ACTION_MINIMIZE);
    if (!(s->desc.frame_flags & FCF_MAXBUTTON))
        libdecor_frame_unset_capabilities(frame, LIBDECOR_ACTION_FULLSCREEN);
    // 3. Mapping commits the surface without a buffer; the configure that answers it sends the
    //    image.
    libdecor_frame_map(frame);
    connection_flush(*m_connection);
}

void WaylandDriver::on_frame_configure(SurfaceId id, libdecor_configuration* configuration)
{
    Surface* s = find(id);
    if (!s || !s->frame)
        return;
    // 1. The content size the compositor asks for (none: the window system's stays).
    int width = 0;
    int height = 0;
    if (!libdecor_configuration_get_content_size(configuration, s->frame.get(), &width, &height))
        width = height = 0;
    s->configure_width = width;
    s->configure_height = height;
    take_configured_size(id);
    // 2. The frame at the size the content has now, which acknowledges the configuration before
    //    the image at that size goes out.
    commit_frame(*s, configuration);
    show_configured(id);
}

void WaylandDriver::on_frame_commit(SurfaceId id)
{
    // The title bar's subsurfaces are synchronised with ours: they show when ours is committed.
    if (Surface* s = find(id); s && s->surface) {
        wl_surface_commit(s->surface.get());
        connection_flush(*m_connection);
    }
}

void WaylandDriver::on_frame_dismiss_popup()
{
    if (m_grab)
        on_popup_done(m_grab);
}

void WaylandDriver::resize_frame(Surface& s)
{
    if (s.frame && s.configured)
        commit_frame(s, nullptr);
}

void WaylandDriver::set_frame_title(Surface& s) { libdecor_frame_set_title(s.frame.get(), s.desc.title.c_str()); }

void WaylandDriver::minimize_frame(Surface& s) { libdecor_frame_set_minimized(s.frame.get()); }

xdg_surface* WaylandDriver::popup_parent(Surface& owner)
{
    return owner.frame ? libdecor_frame_get_xdg_surface(owner.frame.get()) : owner.shell.get();
}

void WaylandDriver::popup_anchor_in_window(const Surface& owner, int& x, int& y)
{
    // A pop-up is placed in the window's geometry, which for a decorated window starts at the
    // title bar's corner, not at the content's.
    if (owner.frame)
        libdecor_frame_translate_coordinate(owner.frame.get(), x, y, &x, &y);
}

}  // namespace pm::wayland
