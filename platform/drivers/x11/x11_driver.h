// The X11 driver: the window system's surfaces as top-level X windows, their images put on
// screen, X input translated into DriverEvents, and the CLIPBOARD selection bridged, all over
// one Xlib connection that the driver alone touches.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/drivers/driver.h"
#include "platform/drivers/shared/desktop_appearance.h"
#include "platform/drivers/shared/glib_pump.h"
#include "platform/drivers/x11/connection/x11_connection.h"
#include "platform/drivers/x11/x11_heap_trim.h"
#include "platform/drivers/x11/x11_hotkey.h"
#include "platform/drivers/x11/x11_input.h"
#include "platform/drivers/x11/x11_instance.h"
#include "platform/drivers/x11/x11_paste.h"
#include "platform/drivers/x11/x11_present.h"
#include "platform/drivers/x11/x11_settings.h"
#include "platform/session/instance_socket.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace pm::x11 {

class ClipboardBridge;
struct EarlyStart;

class X11Driver : public Driver {
public:
    // Opens the display named by $DISPLAY and starts reading the clipboard at once, or takes
    // over the start the program's front made (`early_read`); nullptr, after one line on stderr
    // when `say_why`, when there is no usable display.
    static std::unique_ptr<X11Driver> open(bool say_why = true, std::unique_ptr<EarlyRead> early_read = nullptr,
                                           bool clipboard_paused = false);
    ~X11Driver() override;
    X11Driver(const X11Driver&) = delete;
    X11Driver& operator=(const X11Driver&) = delete;

    // --- Screen -----------------------------------------------------------------------------
    int screen_width() const override;
    int screen_height() const override;
    std::uint64_t now_ms() const override;
    std::string ui_font_name() const override;
    ColorScheme color_scheme() const override { return m_color_scheme; }
    void run_main_context() override { m_main_context = true; }
    void wake() override { m_woken = true; }
    // The desktop's scale (its DPI's multiple of 96, or GTK's window scale), the same for every
    // surface: the driver makes the X windows that many times the window system's sizes.
    int surface_scale(SurfaceId) const override { return m_scale; }
    double text_scale() const override { return m_text_scale; }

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
    cairo_surface_t* make_backing(SurfaceId id, int width, int height) override;
    void present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty) override;
    int frame_interval_ms() const override;

    // --- Events -----------------------------------------------------------------------------
    std::optional<DriverEvent> wait_event(int timeout_ms) override;
    bool display_failed() const override;

    // --- Clipboard --------------------------------------------------------------------------
    bool clipboard_publish(std::string_view text) override;
    bool clipboard_forget(std::string_view text) override;
    void clipboard_pause(bool paused) override;

    // --- Pasting into the window the user came from -----------------------------------------
    PasteOutcome paste_check() override;
    bool paste_start(std::string_view text) override;

    // --- The desktop program ----------------------------------------------------------------
    // Becomes the Ravlet of this session: requests of later starts (on the instance socket)
    // reach this driver as Summon events. The socket of `hung` (a Ravlet found not answering)
    // is replaced. False when the socket cannot be made.
    bool claim_instance(pid_t hung);
    // The first frame shown goes to the task list at once.
    void start_iconic() { m_start_iconic = true; }
    // Grabs `key` ("Super+V") on the whole display; a press is a Summon event. False, after one
    // line on stderr, when it names no key or another program holds it.
    bool grab_hotkey(std::string_view key);

private:
    struct Surface {
        SurfaceSpec desc;  // rect: where the window is now, as far as we know
        Window window = 0;
        XIC ic = nullptr;
        bool shown = false;   // what the window system asked for
        bool mapped = false;  // what the server says
        bool minimized = false;
        bool activate_on_map = false;
        bool gone = false;   // another client destroyed the window
        ImagePtr image;      // the last one presented
        Pixmap backing = 0;  // behind the backing image the driver made last
    };

    explicit X11Driver(EarlyStart start);

    // The surface, nullptr when there is none or its window is gone.
    Surface* find(SurfaceId id);
    // The surface of an X window (0 when it is not one of ours).
    SurfaceId surface_of(Window w) const;
    void push(DriverEvent event);

    // Translation of one X event (after the bridge and the input method had their turn).
    void dispatch(XEvent& e);
    void on_key(XKeyEvent& e);
    void on_button(const XButtonEvent& e);
    void on_motion(XMotionEvent e);
    void on_focus(const XFocusChangeEvent& e);
    void on_expose(const XExposeEvent& e);
    void on_configure(XConfigureEvent e);
    void on_map(Window w, bool mapped);
    void on_property(const XPropertyEvent& e);
    void on_client_message(const XClientMessageEvent& e);
    void on_destroyed(Window w);
    // Reports the surface's place when the server has it elsewhere than we thought.
    void update_place(SurfaceId id);
    void take_clipboard_changes();
    // Opens the input method and gives every surface that takes keys its context.
    void open_input_method();
    // Queues a Summon event; the activation that follows passes as the user's, at `user_time`.
    void summon(Time user_time);
    // Queues the end of a paste; on failure PRIMARY goes back, and the activation of our frame
    // that follows passes as the user's.
    void paste_done(PasteOutcome outcome);
    // Sleeps until the server or a second start speaks, or `timeout_ms` passes; answers the
    // second start's request. False when nothing arrived.
    bool wait_for_input(int timeout_ms);
    // Starts following the desktop's settings: the XSETTINGS manager and the session bus's.
    void follow_settings();
    // Takes the colour scheme from what the desktop's sources say now; queues a
    // ColorSchemeChanged when it differs from the last one.
    void update_color_scheme();
    // What the desktop's sources say now, by resolve_color_scheme's rule.
    ColorScheme desktop_color_scheme() const;
    // Takes the scale the settings name now; when it changed, every window is made that size and
    // each surface gets a ScaleChanged.
    void update_scale();
    // The window system's pixels as the server's (`m_scale` times), and back: an event's
    // positions and areas, sizes rounded up so that nothing of a window is left out.
    ScreenRect to_device(const ScreenRect& r) const;
    ScreenRect to_logical(const ScreenRect& r) const;
    void to_logical(DriverEvent& e) const;

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<ClipboardBridge> m_bridge;
    PasteToPrevious m_paste;
    InputState m_input;
    Presenter m_presenter;
    std::map<SurfaceId, Surface> m_surfaces;
    std::unordered_map<Window, SurfaceId> m_by_window;
    std::deque<DriverEvent> m_pending;
    SurfaceId m_next_id = 1;
    SurfaceId m_focus = 0;  // our surface that has the X keyboard focus
    SurfaceId m_grab = 0;
    std::optional<SettingsWatch> m_settings;          // the XSETTINGS manager's, followed
    std::unique_ptr<DesktopAppearance> m_appearance;  // the session bus's, when one runs
    bool m_woken = false;                             // something in the main context asked the wait to return
    bool m_main_context = false;                      // the wait runs GLib's main context (a bus connection needs it)
    GlibPump m_glib;                                  // GDBus's replies and signals
    ColorScheme m_color_scheme = ColorScheme::Light;
    int m_scale = 1;                             // device pixels per window-system pixel
    double m_text_scale = 1.0;                   // what the resolution asks of text beyond m_scale
    std::unique_ptr<InstanceServer> m_instance;  // null until claim_instance()
    std::optional<Hotkey> m_hotkey;
    HeapTrim m_heap_trim;
    bool m_start_iconic = false;
    bool m_summoned = false;  // the next activation answers a summon
    Time m_summon_time = CurrentTime;
};

}  // namespace pm::x11
