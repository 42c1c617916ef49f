// The seam between the window system and a display: the one place where "a display" is defined.
//
// The core owns windows, messages, focus, painting and the clipboard store. A driver only
// creates and places top-level surfaces, presents their images, waits for input and translates
// it into DriverEvents, and bridges the clipboard. It never calls a window procedure: the core
// pulls events with wait_event() and turns them into messages.
//
// Coordinates are the window system's own everywhere in this interface: origin at the
// lower-left corner, y up, in pixels; surface rectangles are in screen coordinates, event
// positions relative to the surface's lower-left corner. Only a driver converts to its display's
// convention.
#pragma once

#include "platform/drivers/start_hand_over.h"
#include "platform/privacy/wiped_text.h"

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pm {

using SurfaceId = std::uint32_t;  // 0 is "no surface"

// The characters a key gives unshifted in the keyboard's groups (layouts) besides the one it
// typed, the active group's first; 0 where none. With a Cyrillic group active the key of C still
// stands for "c" in the us group, and with Alt held (it types "c") for "с" in the active one.
using OtherGroupChars = std::array<char32_t, 3>;

struct ScreenRect {
    int x = 0;   // left edge, screen coordinates
    int y = 0;   // bottom edge, screen coordinates (y up)
    int cx = 0;  // width
    int cy = 0;  // height
};

enum class SurfaceKind {
    Frame,   // a decorated top-level window (title bar, border from the frame flags)
    Dialog,  // a decorated window owned by another one (editor, message box)
    Popup,   // an undecorated pop-up that the window manager leaves alone (menu pull-down)
};

struct SurfaceSpec {
    SurfaceKind kind = SurfaceKind::Frame;
    std::string title;              // UTF-8
    std::uint32_t frame_flags = 0;  // the FCF_* the frame was created with
    SurfaceId owner = 0;            // transient-for / stacking owner, 0 for none
    ScreenRect rect;
};

// The desktop's colour scheme, which the controls' palette follows.
enum class ColorScheme {
    Light,
    Dark,
    HighContrast,  // the desktop asks for the most contrast, whatever its light or dark
};

// How a paste into the window the user came from ended, or why it cannot start.
enum class PasteOutcome {
    Pasted,        // the paste key went to the target while it was active
    NoWay,         // this display cannot activate another program's window or send it keys
    NoTarget,      // no window was active before ours, or it is gone
    TargetIsOurs,  // the window active before is one of ours
    NotActivated,  // the target did not become active in time (the key was not sent)
    Busy,          // a paste is still under way
};

struct DriverEvent {
    enum class Kind {
        Key,         // a key went down or up
        ButtonDown,  // button 1..3 pressed; clicks is 2 for the second press of a double click
        ButtonUp,
        Motion,
        Wheel,               // delta notches, positive: scroll up
        FocusGained,         // the display gave the surface the keyboard focus (activation)
        FocusLost,           // the surface lost the focus to something that is not ours, or to nothing
        CloseRequest,        // the window manager's close button
        Configure,           // the surface was moved or resized from outside: rect is its new place
        StateChanged,        // minimized changed from outside
        Exposed,             // part of the surface must be presented again: rect in surface coordinates
        ClipboardChanged,    // another program changed the clipboard: text is what it now holds
        DisplayLost,         // the connection is gone; the driver has said so on stderr
        Summon,              // the user asked for this program (a second start, the hotkey): show it
        PauseRequest,        // a second start asked to pause (pause true) or resume reading the clipboard
        ScaleChanged,        // the surface is now shown at another surface_scale(): paint it anew
        PasteDone,           // the paste that paste_start() began has ended: see paste
        ColorSchemeChanged,  // the desktop's colour scheme changed: ask color_scheme() again
    };

    Kind kind = Kind::Key;
    SurfaceId surface = 0;

    // Key: the fields of the WM_CHAR message the key becomes.
    std::uint16_t key_flags = 0;  // KC_* (KC_CHAR, KC_VIRTUALKEY, KC_SCANCODE, shifts, KC_KEYUP, KC_PREVDOWN)
    std::uint8_t repeat = 1;
    std::uint8_t scancode = 0;
    std::uint16_t vkey = 0;  // VK_* when KC_VIRTUALKEY
    char32_t ch = 0;         // Unicode code point when KC_CHAR
    // A character key's characters in the other groups: menus and message boxes match their
    // mnemonics through them when the active group's character names none.
    OtherGroupChars other_groups{};

    // Mouse: position relative to the surface's lower-left corner.
    int x = 0;
    int y = 0;
    int button = 1;
    int clicks = 1;
    int delta = 0;
    std::uint16_t shift_flags = 0;  // KC_SHIFT | KC_CTRL | KC_ALT held during a mouse event

    ScreenRect rect;         // Configure (screen) or Expose (surface)
    bool minimized = false;  // StateChanged
    bool pause = false;      // PauseRequest

    // PasteDone: how the paste ended.
    PasteOutcome paste = PasteOutcome::Pasted;

    // ClipboardChanged: the new plain text (UTF-8 bytes as received), or nothing when the new
    // owner offers no text we may take. Moving the event hands the text's buffer on.
    std::optional<WipedText> text;
};

class Driver {
public:
    virtual ~Driver() = default;

    // --- Screen -----------------------------------------------------------------------------
    // Size of the screen in pixels.
    virtual int screen_width() const = 0;
    virtual int screen_height() const = 0;
    // Milliseconds on a monotonic clock; the core's timers run on it.
    virtual std::uint64_t now_ms() const = 0;
    // The desktop's UI font as a pango font description ("Cantarell 11"), empty when the
    // desktop names none.
    virtual std::string ui_font_name() const { return {}; }
    // The desktop's colour scheme as the driver last learnt it; Light when the desktop says none.
    virtual ColorScheme color_scheme() const { return ColorScheme::Light; }
    // False where the display keeps the windows' places on the screen to itself (Wayland).
    virtual bool screen_positions_known() const { return true; }
    // From now on the wait runs GLib's default main context too (query, poll, dispatch), which
    // the caller's GDBus connections and the accessibility bridge answer from.
    virtual void run_main_context() {}
    // Called from inside the wait (from GLib's main context): the caller posted messages or
    // changed windows, so the wait returns once the main context is dispatched, for the core to
    // take them, rather than sleep on.
    virtual void wake() {}

    // --- Surfaces ---------------------------------------------------------------------------
    // Creates a hidden surface; returns 0 when the display cannot make one.
    virtual SurfaceId create_surface(const SurfaceSpec& desc) = 0;
    virtual void destroy_surface(SurfaceId id) = 0;
    virtual void set_title(SurfaceId id, std::string_view utf8) = 0;
    // Moves and resizes; the driver converts to its display's coordinates.
    virtual void place_surface(SurfaceId id, const ScreenRect& rect) = 0;
    virtual void show_surface(SurfaceId id, bool visible) = 0;
    virtual void minimize_surface(SurfaceId id) = 0;
    virtual void restore_surface(SurfaceId id) = 0;
    // Asks the display to give this surface the keyboard focus and raise it.
    virtual void activate_surface(SurfaceId id) = 0;
    // Grabs pointer and keyboard for a pop-up (0 releases): events then come to that surface,
    // with positions relative to it even when outside.
    virtual void grab_input(SurfaceId id) = 0;

    // --- Presenting -------------------------------------------------------------------------
    // A backing surface of `width` x `height` device pixels for a surface, kept where this
    // driver presents from at least cost (a server-side pixmap); nullptr when an image in memory
    // serves. The caller owns the reference; the driver keeps what stands behind it as long as
    // the surface lives or until it makes the next one for it.
    virtual cairo_surface_t* make_backing(SurfaceId, int /*width*/, int /*height*/) { return nullptr; }
    // Puts the area `dirty` (surface coordinates) of `image` (the surface's backing image, same
    // size as the surface: an image, or what make_backing made) on screen.
    virtual void present(SurfaceId id, cairo_surface_t* image, const ScreenRect& dirty) = 0;
    // Device pixels per window-system pixel on the screen that shows the surface (2 on a
    // high-density screen): its image is made that many times larger in each direction and painted
    // at that scale, so that text and lines stay sharp.
    virtual int surface_scale(SurfaceId) const { return 1; }
    // How much larger than its size the desktop wants text beyond the surfaces' scale: a
    // resolution between two whole scales (144 dpi draws at scale 1, its text 1.5 times the size);
    // 1 where it asks for nothing of the kind. A change comes with a ScaleChanged of each surface.
    virtual double text_scale() const { return 1.0; }
    // The least time between the starts of two frames of painting; 0 paints at once. A screen
    // shows no more frames than its refresh rate, so changes that come faster (a flood of
    // clipboard changes) are painted together instead of one by one.
    virtual int frame_interval_ms() const { return 0; }

    // --- Events -----------------------------------------------------------------------------
    // Waits for the next event at most timeout_ms (-1: no limit, 0: just look). Returns nothing
    // when the time ran out.
    virtual std::optional<DriverEvent> wait_event(int timeout_ms) = 0;
    // True when the display was lost while the program ran: the run failed. A driver whose
    // DisplayLost only ends a scripted run says false.
    virtual bool display_failed() const { return false; }

    // --- Clipboard --------------------------------------------------------------------------
    // Makes `text` the system clipboard's text, owned by this program. False when the display
    // refused it (another program took it back at once, or there is no clipboard).
    virtual bool clipboard_publish(std::string_view text) = 0;
    // `text` left the program's history and is never served again: a copy kept to serve after
    // its owner exits is forgotten, and when this program serves that text now it gives the
    // clipboard up. True when it did (the clipboard then holds nothing); false when the text is
    // another program's to serve, or was not on the clipboard.
    virtual bool clipboard_forget(std::string_view /*text*/) { return false; }
    // While paused, the driver asks no other program for the clipboard's contents (not even its
    // formats), is no clipboard manager and serves no text of an owner that exited; a change is
    // reported without text. Resuming reads nothing until the next change. Our own clipboard is
    // served as always.
    virtual void clipboard_pause(bool /*paused*/) {}

    // --- Pasting into the window the user came from --------------------------------------------
    // Whether the window that was active before this program's can be pasted into now: Pasted
    // when it can, else the reason not. A driver without the means answers NoWay.
    virtual PasteOutcome paste_check() { return PasteOutcome::NoWay; }
    // Starts the paste that paste_check() allowed, once this program's windows are on their way
    // out: `text` (the clipboard's, empty for none) becomes the primary selection for the
    // moment, where the display has one; the target is activated, and the paste key is sent to
    // it only once the display reports it active, within 500 ms. The outcome comes as a
    // PasteDone event; nothing here waits. False, and no event, when it cannot start.
    virtual bool paste_start(std::string_view /*text*/) { return false; }
};

// The event a second start's request to pause or resume reading the clipboard becomes; nothing
// for another request.
inline std::optional<DriverEvent> instance_pause_event(InstanceVerb verb)
{
    if (verb != InstanceVerb::Pause && verb != InstanceVerb::Resume)
        return std::nullopt;
    DriverEvent event;
    event.kind = DriverEvent::Kind::PauseRequest;
    event.pause = verb == InstanceVerb::Pause;
    return event;
}

// The event a change of the desktop's colour scheme becomes: `current` takes `now`; nothing when
// it was `now` already.
inline std::optional<DriverEvent> color_scheme_event(ColorScheme& current, ColorScheme now)
{
    if (now == current)
        return std::nullopt;
    current = now;
    DriverEvent event;
    event.kind = DriverEvent::Kind::ColorSchemeChanged;
    return event;
}

// Opens the driver of the program's display, for a WinInitialize that no test gave a driver.
// The core only declares it: each program links exactly one definition, its driver choice
// (program/display_drivers.cpp for the desktop program, the headless one for tests). Returns
// nullptr when no display can be opened, after saying why on stderr.
std::unique_ptr<Driver> open_display_driver();

// --- The desktop program ------------------------------------------------------------------------
// How the program was asked to start.
struct DesktopOptions {
    bool start_minimized = false;  // the first frame shown goes straight to the task list
    std::string hotkey;            // a key such as "Super+V" that summons the program; empty: none
    std::string backend;           // "x11" or "wayland" forces that driver; empty: the session's own
    StartHandOver hand_over;       // what the front decided and did
    // What a program that runs already is asked (see instance_start_verb).
    InstanceVerb ask = InstanceVerb::Show;
    bool start_paused = false;  // the driver starts with reading the clipboard paused
};

enum class DesktopStart {
    Run,             // this process is the program on its display: start the window system
    AlreadyRunning,  // another one runs there and answered (and was shown, unless minimised)
    NoDisplay,       // nothing to run on, or the forced backend cannot be used; the reason is on stderr
};

// Runs before the window system and its fonts: looks for this program already running on the
// program's display and asks it to show itself; otherwise prepares the driver that the next
// WinInitialize uses with `options`. Returns Run also when the display cannot be opened
// (WinInitialize then fails and says why). Like open_display_driver, defined by the program's
// driver choice.
DesktopStart desktop_start(DesktopOptions options);

}  // namespace pm
