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
//
// The connection is checked with a sync that must be answered within a deadline. When it is lost
// (the compositor dropped us for a flood a peer caused, or restarted), the driver connects again
// while the compositor accepts connections and makes every window anew with its title, size and
// state; the history lives in the application and is kept. It gives up, as a lost display,
// after a few failures a minute.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/drivers/driver.h"
#include "platform/drivers/shared/desktop_appearance.h"
#include "platform/drivers/shared/glib_pump.h"
#include "platform/drivers/start_hand_over.h"
#include "platform/drivers/wayland/wayland_buffers.h"
#include "platform/drivers/wayland/wayland_connection.h"
#include "platform/drivers/wayland/wayland_decor.h"
#include "platform/drivers/wayland/wayland_keyboard.h"
#include "platform/drivers/wayland/wayland_paste.h"
#include "platform/drivers/wayland/wayland_pointer.h"
#include "platform/drivers/wayland/wayland_text_input.h"

#include <chrono>
#include <deque>
#include <list>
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

namespace pm::gnome {
class ShellChannel;
}

namespace pm::wayland {

class ClipboardBridge;
class Clipboard;

class WaylandDriver : public Driver {
public:
    // Connects to the compositor WAYLAND_DISPLAY names and starts reading the clipboard at
    // once, or completes the connection the program's front made (`early_read`) and takes its
    // clipboard over. nullptr when there is none or it offers no data-control protocol; `why`
    // says which.
    static std::unique_ptr<WaylandDriver> open(std::string& why, std::unique_ptr<EarlyRead> early_read = nullptr,
                                               bool clipboard_paused = false);
    // Connects to a compositor without data-control (GNOME's mutter), the clipboard coming
    // through the shell extension's `channel`. nullptr when there is no compositor; `why` says so.
    static std::unique_ptr<WaylandDriver> open_on_shell(std::string& why, std::unique_ptr<gnome::ShellChannel> channel,
                                                        bool clipboard_paused = false);
    ~WaylandDriver() override;
    WaylandDriver(const WaylandDriver&) = delete;
    WaylandDriver& operator=(const WaylandDriver&) = delete;

    // --- Screen -----------------------------------------------------------------------------
    int screen_width() const override;
    int surface_scale(SurfaceId id) const override;
    int screen_height() const override;
    std::uint64_t now_ms() const override;
    ColorScheme color_scheme() const override { return m_color_scheme; }
    bool screen_positions_known() const override { return false; }
    void run_main_context() override { m_main_context = true; }
    void wake() override { m_woken = true; }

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
    // The image lies in shared memory that the compositor reads itself: nothing is copied to
    // present it, and no second image stands beside it.
    cairo_surface_t* make_backing(SurfaceId id, int width, int height) override;
    void present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty) override;

    // --- Events -----------------------------------------------------------------------------
    std::optional<DriverEvent> wait_event(int timeout_ms) override;
    bool display_failed() const override { return m_lost; }

    // --- Clipboard --------------------------------------------------------------------------
    bool clipboard_publish(std::string_view text) override;
    bool clipboard_forget(std::string_view text) override;
    void clipboard_pause(bool paused) override;

    // --- Pasting into the window the user came from -----------------------------------------
    PasteOutcome paste_check() override;
    bool paste_start(std::string_view text) override;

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
        // The protocol objects, while connected; the role's while mapped.
        Proxy<wl_surface> surface;
        Proxy<xdg_surface> shell;
        Proxy<xdg_toplevel> toplevel;
        Proxy<xdg_popup> popup;
        Proxy<zxdg_toplevel_decoration_v1> decoration;
        // Instead of shell and toplevel where the compositor draws no title bars: libdecor's.
        DecorFrame frame;
        std::vector<wl_output*> outputs;  // the outputs that show it (wl_surface.enter and leave)
        int scale = 1;                    // the scale the window system paints it at
        bool shown = false;               // what the window system asked for
        bool hidden = false;              // minimised by unmapping (no minimised state in the compositor)
        bool minimized = false;           // minimised in the compositor, not activated since
        bool configured = false;          // the first configure of the present role was answered
        bool mapped = false;              // a buffer was committed since the role was given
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
    void on_frame_configure(SurfaceId id, libdecor_configuration* configuration);
    void on_frame_commit(SurfaceId id);
    void on_frame_dismiss_popup();
    void on_toplevel_configure(SurfaceId id, int width, int height);
    void on_toplevel_close(SurfaceId id);
    void on_popup_done(SurfaceId id);
    void on_wm_capabilities(bool can_minimize) { m_can_minimize = can_minimize; }
    void on_seat_capabilities(std::uint32_t capabilities);
    void on_surface_output(SurfaceId id, wl_output* output, bool entered);
    void on_keyboard_enter(wl_surface* surface, std::uint32_t serial, const wl_array* held);
    void on_keyboard_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                               std::uint32_t group);
    void on_keyboard_made() { m_keyboard_made.reset(); }
    void on_liveness_answer();
    void on_activation_token(const void* request, const char* token);
    void on_keyboard_leave(wl_surface* surface);
    void on_key(std::uint32_t serial, std::uint32_t key, bool pressed);
    void on_pointer_event(DriverEvent event);
    void on_text_committed(wl_surface* surface, std::string_view utf8);
    Connection& connection() { return *m_connection; }
    Keyboard& keyboard() { return m_keyboard; }
    Pointer& pointer() { return *m_pointer; }

private:
    using Clock = std::chrono::steady_clock;
    // A token asked of the compositor to activate a surface with, until it comes.
    struct TokenRequest {
        SurfaceId id = 0;
        Proxy<xdg_activation_token_v1> proxy;
    };

    WaylandDriver(std::unique_ptr<Connection> connection, std::unique_ptr<ClipboardBridge> clipboard,
                  bool clipboard_paused, std::shared_ptr<gnome::ShellChannel> shell_channel = nullptr);
    // Starts the clipboard (unless one came with the connection) and input on a new connection,
    // and reads what the clipboard holds. False (`why` says why, and the connection is dropped)
    // when the compositor does not answer.
    bool start_connection(std::string& why);
    void start_input();
    void press_held_keys();
    void create_protocol_surface(SurfaceId id);
    void release_keyboard();
    void release_pointer();
    void map_surface(SurfaceId id);
    // The toplevel of a surface as a libdecor frame (wayland_decor.cpp).
    void map_decorated(SurfaceId id);
    // Whether a surface has a role now: an xdg_surface of ours or a frame of libdecor's.
    static bool has_role(const Surface& s) { return s.shell || s.frame; }
    // A configure's size, where the compositor chose one, becomes the window system's.
    void take_configured_size(SurfaceId id);
    // A configure was acknowledged: the first of a mapping sends the image, a later one commits.
    void show_configured(SurfaceId id);
    // A frame follows the window system's changes: a new content size, a title, minimising.
    void resize_frame(Surface& s);
    void set_frame_title(Surface& s);
    void minimize_frame(Surface& s);
    // The xdg_surface a pop-up hangs from, and a place in its owner's content as a place in the
    // owner's window geometry (which takes the title bar in).
    static xdg_surface* popup_parent(Surface& owner);
    static void popup_anchor_in_window(const Surface& owner, int& x, int& y);
    void unmap_surface(SurfaceId id);
    bool popup_up() const;
    void request_activation(SurfaceId id, const std::string& token);
    void activate_mapped(SurfaceId id);
    bool send_image(SurfaceId id, const ScreenRect& dirty);
    void send_unsent_images();
    // The scale a surface is painted at: the largest among the outputs it is on (or, before the
    // compositor says, among all outputs), so that it is sharp on each; the compositor scales it
    // down on the others.
    int scale_for(const Surface& s) const;
    // Outputs came, went or changed: every surface whose scale changed is painted anew.
    void take_scale_change();
    void take_clipboard_changes();
    // The connection's liveness: after a long quiet a sync is sent, which must be answered within
    // a deadline.
    void probe_liveness(Clock::time_point now);
    std::optional<Clock::time_point> liveness_deadline() const;
    // The connection broke (`why`): connects again, or gives up.
    void connection_lost(const std::string& why);
    void try_reconnect();
    bool reconnect(std::string& why);
    // Counts a failure; false when there were too many within a minute.
    bool count_failure();
    // Destroys every protocol object and the connection; the surfaces keep their state.
    void drop_connection();
    // Destroys a surface's role objects (xdg_surface and its toplevel or pop-up).
    static void release_role(Surface& s);
    void give_up(const std::string& why);

    std::unique_ptr<Connection> m_connection;
    // libdecor, where the connection's compositor draws no title bars; it outlives the frames.
    DecorContext m_decor;
    std::unique_ptr<ClipboardBridge> m_clipboard;
    // GNOME: the extension's channel, which each connection's clipboard reads (it outlives them).
    std::shared_ptr<gnome::ShellChannel> m_shell_channel;
    std::unique_ptr<InstanceServer> m_instance;
    // The desktop's look from the session bus (nothing where none runs), and GLib's main context
    // that GDBus hands its signals to.
    std::unique_ptr<DesktopAppearance> m_appearance;
    bool m_woken = false;         // something in the main context asked the wait to return
    bool m_main_context = false;  // the wait runs GLib's main context (a bus connection needs it)
    GlibPump m_glib;
    ColorScheme m_color_scheme = ColorScheme::Light;
    Keyboard m_keyboard;
    std::unique_ptr<Pointer> m_pointer;
    std::unique_ptr<TextInput> m_text_input;  // only where the compositor offers text-input-v3
    std::unique_ptr<Paste> m_paste;           // while connected
    Proxy<wl_keyboard> m_wl_keyboard;
    Proxy<wl_pointer> m_wl_pointer;
    // The sync after a new keyboard was asked for: an enter before its answer is the compositor's
    // answer to that request, given because one of our surfaces had the seat's focus already.
    Proxy<wl_callback> m_keyboard_made;
    // The keys such an enter named as held: pressed on a keyboard that came only just now (a
    // virtual keyboard typing at once), for our surface. They are pressed once the modifiers of
    // that enter are known.
    std::vector<std::uint32_t> m_held_at_enter;
    std::uint32_t m_held_serial = 0;
    std::list<TokenRequest> m_token_requests;
    std::map<SurfaceId, Surface> m_surfaces;
    std::unordered_map<wl_surface*, SurfaceId> m_by_surface;
    std::deque<DriverEvent> m_pending;
    SurfaceId m_next_id = 1;
    SurfaceId m_focus = 0;  // our toplevel that has the keyboard
    SurfaceId m_grab = 0;   // the pop-up that takes input
    bool m_can_minimize = false;
    bool m_start_minimized = false;
    bool m_lost = false;         // given up: the display is gone for the window system
    std::string m_summon_token;  // the activation token of a pending summon
    // Reading the clipboard is paused: the clipboard of each new connection starts so.
    bool m_clipboard_paused = false;
    // Liveness: the sync in flight and when its answer is due; when the compositor was last heard.
    Proxy<wl_callback> m_liveness;
    Clock::time_point m_liveness_due{};
    Clock::time_point m_last_heard{};
    // When the connection failed (lost, or not made again), within the last minute; while there
    // is none, why it was lost and when to try again.
    std::deque<Clock::time_point> m_failures;
    std::string m_lost_why;
    std::optional<Clock::time_point> m_retry_at;
    Clock::duration m_retry_wait{};
    SurfaceId m_refocus = 0;               // the window that had the focus when the connection was lost
    std::uint64_t m_connection_count = 0;  // connections made so far
};

}  // namespace pm::wayland
