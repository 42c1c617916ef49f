// The pointer: its position over our surfaces, buttons with double clicks, wheel notches, and the
// arrow cursor from the cursor theme.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_connection.h"

#include <wayland-cursor.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace pm::wayland {

// The double-click time and distance, as on X11.
inline constexpr std::uint32_t k_double_click_ms = 400;
inline constexpr int k_double_click_distance = 4;

class Pointer {
public:
    // The cursor theme (XCURSOR_THEME/XCURSOR_SIZE, else the default) is loaded through `c` when
    // the pointer first enters one of our surfaces.
    explicit Pointer(Connection& c);
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // The pointer entered surface `id` (`height` pixels high) at (x, y) from the top: the cursor
    // is set with the entry's serial.
    void pointer_enter(wl_pointer* pointer, std::uint32_t serial, SurfaceId id, double x, double y);
    void pointer_leave() { m_surface = 0; }
    // The surface under the pointer, 0 for none of ours.
    SurfaceId pointer_surface() const { return m_surface; }

    // A motion to (x, y) from the top-left: the event for a surface `height` pixels high.
    DriverEvent pointer_motion(double x, double y, int height, std::uint16_t shifts);
    // A Linux button code pressed or released at `time_ms`; nothing for buttons the window system
    // has no use for.
    std::optional<DriverEvent> pointer_button(std::uint32_t time_ms, std::uint32_t button, bool pressed, int height,
                                              std::uint16_t shifts);
    // A vertical wheel step: `notches` (positive: towards the user) in Wayland's sense.
    DriverEvent pointer_wheel(int notches, int height, std::uint16_t shifts);

private:
    DriverEvent at(DriverEvent::Kind kind, int height, std::uint16_t shifts) const;
    void load_cursor();

    Connection& m_connection;
    bool m_cursor_loaded = false;
    int m_cursor_scale = 1;
    struct ThemeDeleter {
        void operator()(wl_cursor_theme* p) const { wl_cursor_theme_destroy(p); }
    };
    // The surface goes before the theme whose buffer it shows (members go in reverse order).
    std::unique_ptr<wl_cursor_theme, ThemeDeleter> m_theme;
    wl_cursor* m_arrow = nullptr;  // the theme's
    Proxy<wl_surface> m_cursor_surface;
    SurfaceId m_surface = 0;
    double m_x = 0;
    double m_y = 0;
    struct Click {
        SurfaceId surface = 0;
        int button = 0;
        std::uint32_t time = 0;
        int x = 0;
        int y = 0;
        int clicks = 0;
    } m_last_click;
};

}  // namespace pm::wayland
