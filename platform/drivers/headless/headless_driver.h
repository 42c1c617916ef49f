// A driver without a display: tests inject input, script a run step by step, and read back the
// surfaces, their presented images and the clipboard.
//
// Time is virtual: now_ms() moves only by advance(), or when the program waits with a timer
// deadline and nothing else is pending (the clock then jumps to the deadline).
//
// Script: then(step) queues a step. Each time the program waits for input (wait_event with a
// timeout other than 0) and no injected event is pending, the next step runs; it may inject
// input and check state. When no event and no step is left and the wait has no deadline, the
// driver reports DisplayLost, which ends every message loop; ran_out() then tells so. A program
// that keeps a timer running while nothing else happens is ended the same way once the virtual
// clock has run idle_limit_ms past the last input.
//
// Keys as this driver gives them (the X11 driver gives the same):
// - press_key(vk): key down with KC_VIRTUALKEY and the vkey; the keys that carry a character
//   also have KC_CHAR and it: VK_NEWLINE and VK_ENTER 0x0D, VK_ESC 0x1B, VK_SPACE ' ', VK_TAB
//   0x09, VK_BACKSPACE 0x08. Then the key up: the same with KC_KEYUP | KC_PREVDOWN.
// - type_text(utf8): per code point a key down with KC_CHAR and the code point (no virtual key),
//   then its key up.
// - press_char(ch, KC_CTRL) (Ctrl+C and the like): KC_CHAR | KC_CTRL with the lower-case
//   character 'c', no KC_VIRTUALKEY; then the key up.
// Key events go to the active surface; the core routes them to the focus window anyway.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/drivers/driver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// What the headless display knows of one surface.
struct HeadlessSurface {
    SurfaceSpec desc;  // kind, title, frame flags, owner, rect (kept up to date)
    bool visible = false;
    bool minimized = false;
    bool active = false;
    int present_count = 0;  // how many times present() was called for it
};

class HeadlessDriver : public Driver {
public:
    HeadlessDriver();
    ~HeadlessDriver() override;
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // --- Driver --------------------------------------------------------------------------
    int screen_width() const override { return m_screen_width; }
    int screen_height() const override { return m_screen_height; }
    std::uint64_t now_ms() const override { return m_now; }
    std::string ui_font_name() const override { return m_font; }
    ColorScheme color_scheme() const override { return m_color_scheme; }
    SurfaceId create_surface(const SurfaceSpec& desc) override;
    void destroy_surface(SurfaceId id) override;
    void set_title(SurfaceId id, std::string_view utf8) override;
    void place_surface(SurfaceId id, const ScreenRect& rect) override;
    void show_surface(SurfaceId id, bool visible) override;
    void minimize_surface(SurfaceId id) override;
    void restore_surface(SurfaceId id) override;
    void activate_surface(SurfaceId id) override;
    void grab_input(SurfaceId id) override;
    void present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty) override;
    int frame_interval_ms() const override { return m_frame_interval; }
    std::optional<DriverEvent> wait_event(int timeout_ms) override;
    bool clipboard_publish(std::string_view text) override;
    bool clipboard_forget(std::string_view text) override;
    PasteOutcome paste_check() override { return m_paste_check; }
    bool paste_start(std::string_view text) override;

    // --- Set-up ----------------------------------------------------------------------------
    void set_screen_size(int width, int height);
    // The font ui_font_name() reports ("" lets the core choose its default).
    void set_ui_font(std::string name) { m_font = std::move(name); }
    // The frame interval the core paces its painting by (0, painting at once, unless set).
    void set_frame_interval_ms(int ms) { m_frame_interval = ms; }
    // Virtual milliseconds of idle running (timers only) before the driver gives up.
    void set_idle_limit_ms(std::uint64_t ms) { m_idle_limit = ms; }

    // --- Time ------------------------------------------------------------------------------
    // Moves the virtual clock forward.
    void advance(std::uint64_t ms) { m_now += ms; }

    // --- Keyboard (to the active surface) ---------------------------------------------------
    // Queues one raw key event; its surface is the active one when left 0.
    void key(const DriverEvent& event);
    // A virtual key pressed and released, with the shift flags (KC_SHIFT, KC_CTRL, KC_ALT).
    void press_key(std::uint16_t vkey, std::uint16_t shift_flags = 0);
    // A character key pressed and released with the shift flags (see the file comment).
    void press_char(char32_t ch, std::uint16_t shift_flags = 0);
    // Each code point of `utf8` typed (down and up); invalid bytes are skipped.
    void type_text(std::string_view utf8, std::uint16_t shift_flags = 0);

    // --- Mouse (surface coordinates, lower-left origin) -------------------------------------
    void press(SurfaceId id, int x, int y, int button = 1, std::uint16_t shift_flags = 0, int clicks = 1);
    void release(SurfaceId id, int x, int y, int button = 1, std::uint16_t shift_flags = 0);
    void move(SurfaceId id, int x, int y, std::uint16_t shift_flags = 0);
    // Press and release.
    void click(SurfaceId id, int x, int y, int button = 1, std::uint16_t shift_flags = 0);
    // Press, release, second press (clicks 2), release.
    void double_click(SurfaceId id, int x, int y, int button = 1, std::uint16_t shift_flags = 0);
    // Wheel notches, positive: scroll up.
    void wheel(SurfaceId id, int x, int y, int delta, std::uint16_t shift_flags = 0);

    // --- The window manager -----------------------------------------------------------------
    void focus_in(SurfaceId id);
    void focus_out(SurfaceId id);
    void close_request(SurfaceId id);
    // The surface moved or resized from outside (screen coordinates).
    void configure(SurfaceId id, const ScreenRect& rect);
    // The surface must be presented again.
    void expose(SurfaceId id);

    // --- Clipboard --------------------------------------------------------------------------
    // Another program changed the clipboard (nothing: it offers no text).
    void peer_sets_clipboard(std::optional<std::string_view> text);
    // What another program would paste now: the last text published or set by a peer.
    std::optional<std::string> peer_clipboard() const
    {
        return m_clipboard ? std::optional<std::string>(m_clipboard->view()) : std::nullopt;
    }
    // While true the display refuses ownership: clipboard_publish fails.
    void refuse_clipboard(bool refuse) { m_refuse_clipboard = refuse; }
    // How many times clipboard_publish succeeded.
    int publish_count() const { return m_publish_count; }

    // --- The desktop's settings ---------------------------------------------------------------
    // The desktop switches to `scheme` (its change comes at the next wait).
    void set_color_scheme(ColorScheme scheme);

    // --- A second start -----------------------------------------------------------------------
    // A second start asks the program to pause (true) or resume reading the clipboard.
    void ask_to_pause(bool pause);

    // --- Pasting into the previous window ---------------------------------------------------
    // What paste_check() answers (NoWay, as a display without the means, unless set), and how
    // a paste that starts then ends (its PasteDone comes at the next wait).
    void script_paste(PasteOutcome check, PasteOutcome done)
    {
        m_paste_check = check;
        m_paste_done = done;
    }
    // How many pastes started.
    int paste_count() const { return m_paste_count; }

    // --- Script -----------------------------------------------------------------------------
    // Queues a step to run the next time the program waits with no input pending.
    void then(std::function<void()> step);
    // Runs `action` once, inside the program, the first time it shows a surface: before its
    // message loop has taken anything.
    void when_first_shown(std::function<void()> action) { m_first_shown = std::move(action); }
    // Steps not run yet.
    std::size_t steps_left() const { return m_steps.size(); }
    // True once the driver has reported DisplayLost because nothing was left to do.
    bool ran_out() const { return m_ran_out; }
    // Reports DisplayLost at the next wait (a test ends the program this way).
    void lose_display() { m_lose_display = true; }
    // Injected events not yet taken by the core.
    std::size_t pending_events() const { return m_events.size(); }

    // --- What the display shows -------------------------------------------------------------
    // The record of a surface, nullptr when it does not exist (or was destroyed).
    const HeadlessSurface* surface(SurfaceId id) const;
    // The live surfaces, oldest first.
    std::vector<SurfaceId> surfaces() const;
    // The visible surfaces whose title is `title`.
    std::vector<SurfaceId> surfaces_titled(std::string_view title) const;
    // The active surface, 0 for none.
    SurfaceId active_surface() const { return m_active; }
    // The surface holding the input grab, 0 for none.
    SurfaceId grabbed_surface() const { return m_grab; }
    // A copy of the image last presented for the surface (nullptr when none); owned here.
    cairo_surface_t* presented_image(SurfaceId id) const;
    // Writes the last presented image as PNG; false when there is none or writing failed.
    bool write_png(SurfaceId id, const std::string& path) const;

private:
    struct Record {
        HeadlessSurface info;
        ImagePtr image;
    };

    void push(DriverEvent event);
    // Queues a mouse event of `kind` at surface coordinates.
    DriverEvent& push_mouse(DriverEvent::Kind kind, SurfaceId id, int x, int y, std::uint16_t shift_flags);
    void key_down_up(DriverEvent down);
    Record* find(SurfaceId id);
    const Record* find(SurfaceId id) const;

    int m_screen_width = 1280;
    int m_screen_height = 800;
    std::string m_font;
    ColorScheme m_color_scheme = ColorScheme::Light;
    std::uint64_t m_now = 1000;
    std::uint64_t m_idle_since = 1000;
    std::uint64_t m_idle_limit = 60'000;
    int m_frame_interval = 0;

    SurfaceId m_next_id = 1;
    std::map<SurfaceId, Record> m_surfaces;
    SurfaceId m_active = 0;
    SurfaceId m_grab = 0;

    std::deque<DriverEvent> m_events;
    std::deque<std::function<void()>> m_steps;
    std::function<void()> m_first_shown;
    bool m_ran_out = false;
    bool m_lose_display = false;

    std::optional<WipedText> m_clipboard;  // the peer's copy is wiped like every other
    bool m_refuse_clipboard = false;
    bool m_clipboard_ours = false;  // m_clipboard is what this program published
    int m_publish_count = 0;

    PasteOutcome m_paste_check = PasteOutcome::NoWay;
    PasteOutcome m_paste_done = PasteOutcome::Pasted;
    int m_paste_count = 0;
};

}  // namespace pm
