// The Wayland driver: the window system's surfaces as xdg-shell toplevels and pop-ups drawn from
// its cairo images through wl_shm, input through xkbcommon (and input methods through
// text-input-v3 where the compositor offers it), and the clipboard through the data-control
// protocol, all over one connection that the driver alone touches.
//
// Wayland lets no client place its windows: the positions the window system gives are hints the
// compositor ignores, and a tiling compositor sizes the main window itself (the size comes back
// as a Configure event). Pop-ups are placed relative to their owner, which is what the window
// system's positions mean for them. Compositors without a minimised state (sway) get the window
// hidden instead (unmapped), and a summon shows it again.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/drivers/driver.h"
#include "platform/drivers/wayland/wayland_buffers.h"
#include "platform/drivers/wayland/wayland_connection.h"
#include "platform/drivers/wayland/wayland_keyboard.h"
#include "platform/drivers/wayland/wayland_pointer.h"
#include "platform/drivers/wayland/wayland_text_input.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm {
class InstanceServer;
}

namespace pm::wayland {

class Clipboard;

class WaylandDriver : public Driver {
public:
    // Connects to the compositor WAYLAND_DISPLAY names and starts reading the clipboard at
    // once. nullptr when there is none or it offers no data-control protocol; `why` says which.
    static std::unique_ptr<WaylandDriver> open(std::string& why);
    ~WaylandDriver() override;
    WaylandDriver(const WaylandDriver&) = delete;
    WaylandDriver& operator=(const WaylandDriver&) = delete;

    // --- Screen -----------------------------------------------------------------------------
    int screen_width() const override;
    int surface_scale(SurfaceId id) const override;
    int screen_height() const override;
    std::uint64_t now_ms() const override;

    // --- Surfaces ---------------------------------------------------------------------------
    SurfaceId create_surface(const SurfaceSpec& desc) override;
    void destroy_surface(SurfaceId id) override;
    void set_title(SurfaceId id, std::string_view utf8) override;
    void place_surface(SurfaceId id, const ScreenRect& rect) override;
    void show_surface(SurfaceId id, bool visible) override;
    void minimize_surface(SurfaceId id) override;
    void restore_surface(SurfaceId id) override;
    void activate_surface(SurfaceId id) override;
    void grab_input(SurfaceId id) override;

    // --- Presenting -------------------------------------------------------------------------
    void present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty) override;

    // --- Events -----------------------------------------------------------------------------
    std::optional<DriverEvent> wait_event(int timeout_ms) override;
    bool display_failed() const override { return m_lost; }

    // --- Clipboard --------------------------------------------------------------------------
    bool clipboard_publish(std::string_view text) override;
    bool clipboard_forget(std::string_view text) override;

    // --- The desktop program ----------------------------------------------------------------
    // Becomes the Ravlet of this session: requests of later starts reach this driver as Summon
    // events.
    void serve_instance(std::unique_ptr<InstanceServer> server);
    // The first frame shown starts minimised (hidden where the compositor has no such state).
    void start_minimized() { m_start_minimized = true; }
    // A summon with the activation token the asker's launcher gave (empty for none).
    void summon(std::string token);

    // --- For the listeners (wayland_driver.cpp, wayland_surfaces.cpp) ------------------------
    // What a surface's listeners are given: the driver and the surface's id, which outlive its
    // protocol objects.
    struct ListenerRef {
        WaylandDriver* driver;
        SurfaceId id;
    };
    struct Surface {
        std::unique_ptr<ListenerRef> ref;
        SurfaceSpec desc;  // rect: the window system's idea of where it is
        wl_surface* surface = nullptr;
        xdg_surface* shell = nullptr;
        xdg_toplevel* toplevel = nullptr;
        xdg_popup* popup = nullptr;
        zxdg_toplevel_decoration_v1* decoration = nullptr;
        bool shown = false;       // what the window system asked for
        bool hidden = false;      // minimised by unmapping (no minimised state in the compositor)
        bool configured = false;  // the first configure of the present role was answered
        bool mapped = false;      // a buffer was committed since the role was given
        bool activate_on_map = false;
        int configure_width = 0;  // the size the compositor asked for, 0: ours
        int configure_height = 0;
        SurfaceBuffers buffers;
        ImagePtr image;  // the last one presented
        // The area painted but not yet sent: every buffer was still held by the compositor. It
        // goes out as soon as one is released.
        std::optional<ScreenRect> unsent;
    };
    Surface* find(SurfaceId id);
    SurfaceId surface_of(wl_surface* surface) const;
    void push(DriverEvent event) { m_pending.push_back(std::move(event)); }
    void on_shell_configure(SurfaceId id, std::uint32_t serial);
    void on_toplevel_configure(SurfaceId id, int width, int height);
    void on_toplevel_close(SurfaceId id);
    void on_popup_done(SurfaceId id);
    void on_wm_capabilities(bool can_minimize) { m_can_minimize = can_minimize; }
    void on_seat_capabilities(std::uint32_t capabilities);
    void on_keyboard_enter(wl_surface* surface, std::uint32_t serial);
    void on_keyboard_leave(wl_surface* surface);
    void on_key(std::uint32_t serial, std::uint32_t key, bool pressed);
    void on_pointer_event(DriverEvent event);
    void on_text_committed(wl_surface* surface, std::string_view utf8);
    Connection& connection() { return *m_connection; }
    Keyboard& keyboard() { return m_keyboard; }
    Pointer& pointer() { return *m_pointer; }

private:
    explicit WaylandDriver(std::unique_ptr<Connection> connection);
    void start_input();
    void release_keyboard();
    void release_pointer();
    void map_surface(SurfaceId id);
    void unmap_surface(SurfaceId id);
    bool popup_up() const;
    void request_activation(SurfaceId id, const std::string& token);
    void activate_mapped(SurfaceId id);
    bool send_image(SurfaceId id, const ScreenRect& dirty);
    void send_unsent_images();
    // The output's scale changed: every surface is painted anew at it.
    void take_scale_change();
    void take_clipboard_changes();
    void lose(const char* why);

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<InstanceServer> m_instance;
    Keyboard m_keyboard;
    std::unique_ptr<Pointer> m_pointer;
    std::unique_ptr<TextInput> m_text_input;  // only where the compositor offers text-input-v3
    wl_keyboard* m_wl_keyboard = nullptr;
    wl_pointer* m_wl_pointer = nullptr;
    std::map<SurfaceId, Surface> m_surfaces;
    std::unordered_map<wl_surface*, SurfaceId> m_by_surface;
    std::deque<DriverEvent> m_pending;
    SurfaceId m_next_id = 1;
    SurfaceId m_focus = 0;  // our toplevel that has the keyboard
    SurfaceId m_grab = 0;   // the pop-up that takes input
    bool m_can_minimize = false;
    bool m_start_minimized = false;
    bool m_lost = false;
    std::string m_summon_token;  // the activation token of a pending summon
};

}  // namespace pm::wayland
