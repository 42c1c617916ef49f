// Pointer events and the cursor.
#include "platform/drivers/wayland/wayland_pointer.h"

#include <linux/input-event-codes.h>

#include <cstdlib>

namespace pm::wayland {

namespace {

int cursor_size()
{
    const char* size = std::getenv("XCURSOR_SIZE");
    const int n = size ? std::atoi(size) : 0;
    return n > 0 ? n : 24;
}

}  // namespace

Pointer::Pointer(Connection& c) : m_connection(c) {}

void Pointer::load_cursor()
{
    // Loading a theme reads every cursor in it and the themes it inherits (tens of milliseconds
    // and most of a megabyte): not at start, where it would delay the first clipboard read, and
    // never for a window the pointer never enters. Made at the largest output scale, so it is sharp
    // everywhere.
    m_cursor_loaded = true;
    const int scale = connection_max_scale(m_connection);
    m_theme.reset(wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), cursor_size() * scale, m_connection.shm.get()));
    if (m_theme) {
        m_arrow = wl_cursor_theme_get_cursor(m_theme.get(), "left_ptr");
        if (!m_arrow)
            m_arrow = wl_cursor_theme_get_cursor(m_theme.get(), "default");
    }
    if (m_arrow && m_arrow->image_count > 0) {
        m_cursor_surface.reset(wl_compositor_create_surface(m_connection.compositor.get()));
        m_cursor_scale = scale;
        wl_cursor_image* image = m_arrow->images[0];
        wl_surface_set_buffer_scale(m_cursor_surface.get(), scale);
        wl_surface_attach(m_cursor_surface.get(), wl_cursor_image_get_buffer(image), 0, 0);
        wl_surface_commit(m_cursor_surface.get());
    }
}

Pointer::~Pointer() = default;

void Pointer::pointer_enter(wl_pointer* pointer, std::uint32_t serial, SurfaceId id, double x, double y)
{
    m_surface = id;
    m_x = x;
    m_y = y;
    if (!m_cursor_loaded)
        load_cursor();
    // Without a theme the compositor keeps whatever cursor it showed; the window still works.
    if (m_cursor_surface) {
        wl_cursor_image* image = m_arrow->images[0];
        wl_pointer_set_cursor(pointer, serial, m_cursor_surface.get(),
                              static_cast<int32_t>(image->hotspot_x) / m_cursor_scale,
                              static_cast<int32_t>(image->hotspot_y) / m_cursor_scale);
    }
}

DriverEvent Pointer::at(DriverEvent::Kind kind, int height, std::uint16_t shifts) const
{
    DriverEvent ev;
    ev.kind = kind;
    ev.surface = m_surface;
    ev.x = static_cast<int>(m_x);
    ev.y = height - 1 - static_cast<int>(m_y);
    ev.shift_flags = shifts;
    return ev;
}

DriverEvent Pointer::pointer_motion(double x, double y, int height, std::uint16_t shifts)
{
    m_x = x;
    m_y = y;
    return at(DriverEvent::Kind::Motion, height, shifts);
}

std::optional<DriverEvent> Pointer::pointer_button(std::uint32_t time_ms, std::uint32_t button, bool pressed,
                                                   int height, std::uint16_t shifts)
{
    // 1. Left, right, middle as the window system numbers them: 1, 2, 3.
    int number = 0;
    switch (button) {
    case BTN_LEFT: number = 1; break;
    case BTN_RIGHT: number = 2; break;
    case BTN_MIDDLE: number = 3; break;
    default: return std::nullopt;
    }
    DriverEvent ev = at(pressed ? DriverEvent::Kind::ButtonDown : DriverEvent::Kind::ButtonUp, height, shifts);
    ev.button = number;
    if (!pressed)
        return ev;
    // 2. A second press of the same button, soon and close by, is a double click; a third starts
    //    over.
    auto& last = m_last_click;
    const bool second = last.clicks == 1 && last.surface == m_surface && last.button == number &&
                        time_ms - last.time <= k_double_click_ms &&
                        std::abs(ev.x - last.x) <= k_double_click_distance &&
                        std::abs(ev.y - last.y) <= k_double_click_distance;
    ev.clicks = second ? 2 : 1;
    last = {m_surface, number, time_ms, ev.x, ev.y, ev.clicks};
    return ev;
}

DriverEvent Pointer::pointer_wheel(int notches, int height, std::uint16_t shifts)
{
    DriverEvent ev = at(DriverEvent::Kind::Wheel, height, shifts);
    // Wayland counts towards the user as positive; the window system counts scrolling up.
    ev.delta = -notches;
    return ev;
}

}  // namespace pm::wayland
