// WaylandDriver's surfaces: xdg toplevels and pop-ups, their configuration, mapping and
// presenting.
#include "platform/drivers/wayland/wayland_driver.h"

#include "platform/pm.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pm::wayland {

namespace {

using SurfaceRef = WaylandDriver::ListenerRef;

SurfaceRef* ref_of(void* data) { return static_cast<SurfaceRef*>(data); }

const xdg_surface_listener k_shell_listener = {
    [](void* data, xdg_surface*, std::uint32_t serial) {
        ref_of(data)->driver->on_shell_configure(ref_of(data)->id, serial);
    },
};

void on_toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*)
{
    ref_of(data)->driver->on_toplevel_configure(ref_of(data)->id, width, height);
}
void on_toplevel_close(void* data, xdg_toplevel*) { ref_of(data)->driver->on_toplevel_close(ref_of(data)->id); }
void on_configure_bounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void on_wm_capabilities(void* data, xdg_toplevel*, wl_array* capabilities)
{
    bool minimize = false;
    const auto* values = static_cast<const std::uint32_t*>(capabilities->data);
    for (std::size_t i = 0; i < capabilities->size / sizeof(std::uint32_t); ++i)
        minimize = minimize || values[i] == XDG_TOPLEVEL_WM_CAPABILITIES_MINIMIZE;
    ref_of(data)->driver->on_wm_capabilities(minimize);
}

const xdg_toplevel_listener k_toplevel_listener = {on_toplevel_configure, on_toplevel_close, on_configure_bounds,
                                                   on_wm_capabilities};

void on_popup_configure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}
void on_popup_done(void* data, xdg_popup*) { ref_of(data)->driver->on_popup_done(ref_of(data)->id); }
void on_popup_repositioned(void*, xdg_popup*, std::uint32_t) {}

const xdg_popup_listener k_popup_listener = {on_popup_configure, on_popup_done, on_popup_repositioned};

// The outputs that show a surface decide its scale.
const wl_surface_listener k_surface_listener = {
    [](void* data, wl_surface*, wl_output* output) {
        ref_of(data)->driver->on_surface_output(ref_of(data)->id, output, true);
    },
    [](void* data, wl_surface*, wl_output* output) {
        ref_of(data)->driver->on_surface_output(ref_of(data)->id, output, false);
    },
};

bool fixed_size(const SurfaceSpec& desc) { return !(desc.frame_flags & FCF_SIZEBORDER); }

}  // namespace

WaylandDriver::Surface* WaylandDriver::find(SurfaceId id)
{
    auto it = m_surfaces.find(id);
    return it == m_surfaces.end() ? nullptr : &it->second;
}

SurfaceId WaylandDriver::surface_of(wl_surface* surface) const
{
    auto it = m_by_surface.find(surface);
    return it == m_by_surface.end() ? 0 : it->second;
}

SurfaceId WaylandDriver::create_surface(const SurfaceSpec& desc)
{
    const SurfaceId id = m_next_id++;
    Surface& s = m_surfaces[id];
    s.ref = std::make_unique<ListenerRef>(ListenerRef{this, id});
    s.desc = desc;
    // Without a connection (between a loss and the next one) the surface is made when it comes.
    if (m_connection) {
        create_protocol_surface(id);
        if (!s.surface) {
            m_surfaces.erase(id);
            return 0;
        }
    }
    s.scale = scale_for(s);
    return id;
}

void WaylandDriver::create_protocol_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s)
        return;
    s->surface.reset(wl_compositor_create_surface(m_connection->compositor.get()));
    if (!s->surface)
        return;
    wl_surface_add_listener(s->surface.get(), &k_surface_listener, s->ref.get());
    m_by_surface[s->surface.get()] = id;
}

void WaylandDriver::destroy_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s)
        return;
    if (m_grab == id)
        m_grab = 0;
    if (m_focus == id)
        m_focus = 0;
    if (m_refocus == id)
        m_refocus = 0;
    unmap_surface(id);
    s->buffers.clear();
    m_by_surface.erase(s->surface.get());
    std::erase_if(m_token_requests, [id](const TokenRequest& r) { return r.id == id; });
    m_surfaces.erase(id);
    std::erase_if(m_pending,
                  [id](const DriverEvent& e) { return e.surface == id && e.kind != DriverEvent::Kind::Key; });
    if (m_connection)
        connection_flush(*m_connection);
}

void WaylandDriver::set_title(SurfaceId id, std::string_view utf8)
{
    Surface* s = find(id);
    if (!s)
        return;
    s->desc.title = std::string(utf8);
    if (s->toplevel)
        xdg_toplevel_set_title(s->toplevel.get(), s->desc.title.c_str());
    if (s->frame)
        set_frame_title(*s);
}

void WaylandDriver::place_surface(SurfaceId id, const ScreenRect& rect)
{
    // Only remembered: the compositor places toplevels, and a pop-up's place relative to its
    // owner is given when it is mapped. A decorated window's title bar follows a new size.
    Surface* s = find(id);
    if (!s)
        return;
    const bool resized = rect.cx != s->desc.rect.cx || rect.cy != s->desc.rect.cy;
    s->desc.rect = rect;
    if (resized)
        resize_frame(*s);
}

void WaylandDriver::show_surface(SurfaceId id, bool visible)
{
    Surface* s = find(id);
    if (!s || s->shown == visible)
        return;
    s->shown = visible;
    if (!visible) {
        s->activate_on_map = false;
        unmap_surface(id);
        return;
    }
    // --minimized: the first frame starts in the compositor's minimised state, or hidden where
    // there is none (as Esc leaves it).
    if (s->desc.kind == SurfaceKind::Frame && std::exchange(m_start_minimized, false)) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::StateChanged;
        ev.surface = id;
        ev.minimized = true;
        push(ev);
        if (!m_can_minimize) {
            s->hidden = true;
            return;
        }
        s->minimized = true;
        map_surface(id);
        if (s->toplevel)
            xdg_toplevel_set_minimized(s->toplevel.get());
        if (s->frame)
            minimize_frame(*s);
        return;
    }
    if (!s->hidden)
        map_surface(id);
}

void WaylandDriver::map_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || has_role(*s) || !m_connection || !s->surface)
        return;
    Connection& c = *m_connection;
    SurfaceRef* ref = s->ref.get();
    s->configured = false;
    s->mapped = false;
    // A toplevel where the compositor draws no title bars: libdecor makes its role and draws them.
    if (s->desc.kind != SurfaceKind::Popup && m_decor) {
        map_decorated(id);
        return;
    }
    s->shell.reset(xdg_wm_base_get_xdg_surface(c.wm_base.get(), s->surface.get()));
    xdg_surface_add_listener(s->shell.get(), &k_shell_listener, ref);

    if (s->desc.kind == SurfaceKind::Popup) {
        // 1. A pop-up hangs from its owner at the offset the window system gave, both measured
        //    from their top-left corners; the compositor keeps it on screen.
        Surface* owner = find(s->desc.owner);
        xdg_surface* parent = owner ? popup_parent(*owner) : nullptr;
        if (!parent) {
            s->shell.reset();
            return;
        }
        const ScreenRect& r = s->desc.rect;
        const ScreenRect& o = owner->desc.rect;
        int anchor_x = r.x - o.x;
        int anchor_y = (o.y + o.cy) - (r.y + r.cy);
        popup_anchor_in_window(*owner, anchor_x, anchor_y);
        const Proxy<xdg_positioner> positioner(xdg_wm_base_create_positioner(c.wm_base.get()));
        xdg_positioner_set_size(positioner.get(), std::max(r.cx, 1), std::max(r.cy, 1));
        xdg_positioner_set_anchor_rect(positioner.get(), anchor_x, anchor_y, 1, 1);
        xdg_positioner_set_anchor(positioner.get(), XDG_POSITIONER_ANCHOR_TOP_LEFT);
        xdg_positioner_set_gravity(positioner.get(), XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
        xdg_positioner_set_constraint_adjustment(positioner.get(), XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                                       XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                                       XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
        s->popup.reset(xdg_surface_get_popup(s->shell.get(), parent, positioner.get()));
        xdg_popup_add_listener(s->popup.get(), &k_popup_listener, ref);
        // 2. Menus take the keyboard and the pointer: the grab names the input that opened them.
        xdg_popup_grab(s->popup.get(), c.seat.get(), c.last_serial);
        m_grab = id;
    } else {
        // 1. A toplevel: its title, the program's app_id, its owner, and a fixed size for windows
        //    without a sizing border.
        s->toplevel.reset(xdg_surface_get_toplevel(s->shell.get()));
        xdg_toplevel* toplevel = s->toplevel.get();
        xdg_toplevel_add_listener(toplevel, &k_toplevel_listener, ref);
        xdg_toplevel_set_title(toplevel, s->desc.title.c_str());
        xdg_toplevel_set_app_id(toplevel, "ravlet");
        if (Surface* owner = find(s->desc.owner); owner && owner->toplevel)
            xdg_toplevel_set_parent(toplevel, owner->toplevel.get());
        if (fixed_size(s->desc)) {
            xdg_toplevel_set_min_size(toplevel, s->desc.rect.cx, s->desc.rect.cy);
            xdg_toplevel_set_max_size(toplevel, s->desc.rect.cx, s->desc.rect.cy);
        }
        // 2. Title bar and borders by the compositor where it offers them; without, the window
        //    still works fully from the keyboard.
        if (c.decorations) {
            s->decoration.reset(zxdg_decoration_manager_v1_get_toplevel_decoration(c.decorations.get(), toplevel));
            zxdg_toplevel_decoration_v1_set_mode(s->decoration.get(), ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        }
    }
    // 3. The first commit carries no buffer: the compositor answers with a configure, and the
    //    image goes out after it.
    wl_surface_commit(s->surface.get());
    connection_flush(c);
}

void WaylandDriver::release_role(Surface& s)
{
    // The role's objects go before the xdg_surface they belong to; a frame takes libdecor's with it.
    s.frame.reset();
    s.decoration.reset();
    s.toplevel.reset();
    s.popup.reset();
    s.shell.reset();
    s.configured = false;
    s.mapped = false;
}

void WaylandDriver::unmap_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || !has_role(*s))
        return;
    if (m_grab == id)
        m_grab = 0;
    release_role(*s);
    // A surface that gets a role again must come without a buffer.
    wl_surface_attach(s->surface.get(), nullptr, 0, 0);
    wl_surface_commit(s->surface.get());
    connection_flush(*m_connection);
}

void WaylandDriver::on_toplevel_configure(SurfaceId id, int width, int height)
{
    if (Surface* s = find(id)) {
        s->configure_width = width;
        s->configure_height = height;
    }
}

void WaylandDriver::on_shell_configure(SurfaceId id, std::uint32_t serial)
{
    Surface* s = find(id);
    if (!s || !s->shell)
        return;
    xdg_surface_ack_configure(s->shell.get(), serial);
    take_configured_size(id);
    show_configured(id);
}

void WaylandDriver::take_configured_size(SurfaceId id)
{
    // A size of the compositor's (a tiling layout, the user dragging a border) becomes the window
    // system's: it repaints at that size and presents again.
    Surface* s = find(id);
    if (s && (s->toplevel || s->frame) && s->configure_width > 0 && s->configure_height > 0 &&
        (s->configure_width != s->desc.rect.cx || s->configure_height != s->desc.rect.cy) && !fixed_size(s->desc)) {
        s->desc.rect.y += s->desc.rect.cy - s->configure_height;  // the top edge stays
        s->desc.rect.cx = s->configure_width;
        s->desc.rect.cy = s->configure_height;
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::Configure;
        ev.surface = id;
        ev.rect = s->desc.rect;
        push(ev);
    }
}

void WaylandDriver::show_configured(SurfaceId id)
{
    Surface* s = find(id);
    if (!s)
        return;
    const bool first = !s->configured;
    s->configured = true;
    // The first configure of a mapping: the last image goes out now, or the window system is
    // asked for one.
    if (first) {
        s->unsent.reset();
        if (s->image && send_image(id, whole_image(s->image.get()))) {
        } else {
            DriverEvent ev;
            ev.kind = DriverEvent::Kind::Exposed;
            ev.surface = id;
            ev.rect = {0, 0, s->desc.rect.cx, s->desc.rect.cy};
            push(ev);
        }
    } else {
        wl_surface_commit(s->surface.get());
    }
}

void WaylandDriver::on_toplevel_close(SurfaceId id)
{
    DriverEvent ev;
    ev.kind = DriverEvent::Kind::CloseRequest;
    ev.surface = id;
    push(ev);
}

void WaylandDriver::on_popup_done(SurfaceId id)
{
    // The compositor ended the pop-up's grab (a click outside the program, another window
    // activated): the active window hears it lost the focus, which closes its pop-ups, as on X11
    // when a grab cannot be had.
    if (m_grab == id)
        m_grab = 0;
    if (const SurfaceId active = std::exchange(m_focus, 0)) {
        DriverEvent ev;
        ev.kind = DriverEvent::Kind::FocusLost;
        ev.surface = active;
        push(ev);
    }
}

void WaylandDriver::minimize_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || s->desc.kind == SurfaceKind::Popup)
        return;
    // The compositor's minimised state where it has one (kept for a connection made anew);
    // hidden otherwise (sway ignores the request), until a summon or a restore shows it again.
    if (m_can_minimize) {
        s->minimized = true;
        if (s->toplevel)
            xdg_toplevel_set_minimized(s->toplevel.get());
        if (s->frame)
            minimize_frame(*s);
        if (has_role(*s))
            connection_flush(*m_connection);
        return;
    }
    s->hidden = true;
    unmap_surface(id);
}

void WaylandDriver::restore_surface(SurfaceId id)
{
    Surface* s = find(id);
    if (s)
        s->minimized = false;
    if (!s || !s->hidden)
        return;
    s->hidden = false;
    if (s->shown)
        map_surface(id);
}

void WaylandDriver::grab_input(SurfaceId id)
{
    // The grab itself was asked for when the pop-up was mapped (xdg_popup.grab must come before
    // its first commit); this names where input goes.
    Surface* s = find(id);
    m_grab = s && s->popup ? id : 0;
}

bool WaylandDriver::popup_up() const
{
    for (const auto& [id, s] : m_surfaces)
        if (s.popup)
            return true;
    return false;
}

cairo_surface_t* WaylandDriver::make_backing(SurfaceId, int width, int height)
{
    return make_shared_image(width, height);
}

void WaylandDriver::present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty)
{
    Surface* s = find(id);
    if (!s || !image)
        return;
    // Kept: a surface mapped again shows it without the window system painting.
    if (s->image.get() != image)
        s->image.reset(cairo_surface_reference(image));
    if (!has_role(*s) || !s->configured)
        return;
    send_image(id, dirty);
    connection_flush(*m_connection);
}

bool WaylandDriver::send_image(SurfaceId id, const ScreenRect& dirty)
{
    Surface* s = find(id);
    if (!s || !s->image)
        return false;
    // 1. The area goes out with whatever an earlier present could not send: a present that found
    //    both buffers held by the compositor must not be lost, or part of the window stays old.
    ScreenRect area = dirty;
    if (s->unsent) {
        const ScreenRect& u = *s->unsent;
        const int right = std::max(area.x + area.cx, u.x + u.cx);
        const int top = std::max(area.y + area.cy, u.y + u.cy);
        area.x = std::min(area.x, u.x);
        area.y = std::min(area.y, u.y);
        area.cx = right - area.x;
        area.cy = top - area.y;
    }
    if (!present_image(*m_connection, s->surface.get(), s->buffers, s->image.get(), area)) {
        s->unsent = area;
        return false;
    }
    s->unsent.reset();
    activate_mapped(id);
    return true;
}

void WaylandDriver::send_unsent_images()
{
    for (auto& [id, s] : m_surfaces)
        if (s.unsent && has_role(s) && s.configured)
            send_image(id, *s.unsent);
}

void WaylandDriver::activate_mapped(SurfaceId id)
{
    // A surface is mapped once its first buffer is committed; the compositor ignores activation
    // of one that is not, so a request made while it was hidden waits for that.
    Surface* s = find(id);
    if (!s)
        return;
    s->mapped = true;
    if (std::exchange(s->activate_on_map, false))
        activate_surface(id);
}

}  // namespace pm::wayland
