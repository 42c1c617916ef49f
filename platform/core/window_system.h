// The window system's one instance: the driver and the parts it owns (the window table, the
// message queue, focus, painting, timers, the clipboard store), and the operations that span
// several of them. Internal to platform/.
//
// Windows are looked up by handle each time they are needed; nothing keeps a Window* across a
// call into a window procedure, because the procedure may destroy it. Destroyed windows are
// kept (unreachable by handle) until the outermost call into the window system returns, so a
// procedure that destroys its own window can still touch its control data before it returns.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/clipboard/clipboard_store.h"
#include "platform/clipboard/shared_memory.h"
#include "platform/core/accelerators.h"
#include "platform/core/accessibility.h"
#include "platform/core/focus.h"
#include "platform/core/frame_pacing.h"
#include "platform/core/message_queue.h"
#include "platform/core/painting.h"
#include "platform/core/timers.h"
#include "platform/core/window.h"
#include "platform/core/window_table.h"
#include "platform/drivers/driver.h"
#include "platform/pm.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pm {

class WindowSystem {
public:
    WindowSystem(std::unique_ptr<Driver> driver, HAB hab, std::uint16_t generation_seed);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // The running instance, nullptr before WinInitialize and after WinTerminate.
    static WindowSystem* get();
    // The running instance when `hab` is its anchor block, else nullptr.
    static WindowSystem* for_hab(HAB hab);

    // The display driver the system runs on.
    Driver& driver() { return *m_driver; }
    // The anchor block WinInitialize gave out.
    HAB hab() const { return m_hab; }
    // `hab` is this instance's anchor block.
    bool valid_hab(HAB hab) const { return hab == m_hab; }

    // --- The parts --------------------------------------------------------------------------
    // The windows by handle and their tree.
    WindowTable& windows() { return m_windows; }
    // The posted and input messages waiting for WinGetMsg.
    MessageQueue& queue() { return m_queue; }
    // The focus window, the active frame and the mouse capture.
    Focus& focus() { return m_focus; }
    // Invalid areas, presentation spaces and presenting.
    Painting& painting() { return m_painting; }
    // The running timers.
    Timers& timers() { return m_timers; }
    // The clipboard's text, lock, owner and viewer.
    ClipboardStore& clipboard() { return m_clipboard; }
    // Memory given out by DosAllocSharedMem.
    SharedMemory& memory() { return m_memory; }
    // The accelerator tables made by WinCreateAccelTable.
    AcceleratorTables& accelerators() { return m_accelerators; }
    // The desktop's accessibility switch and the bridge it loads.
    Accessibility& accessibility() { return m_accessibility; }

    // The window of a handle, nullptr for a stale, foreign or special one.
    Window* window(HWND hwnd) { return m_windows.find(hwnd); }

    // Counts calls into the system; the last one out frees destroyed windows.
    class CallScope {
    public:
        explicit CallScope(WindowSystem& ws) : m_ws(ws) { m_ws.m_windows.enter_call(); }
        ~CallScope() { m_ws.m_windows.leave_call(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        WindowSystem& m_ws;
    };

    // --- Classes and windows (window_lifecycle.cpp) -----------------------------------------
    // WinRegisterClass: keeps (or replaces) the class of that name.
    void register_class(WindowClass cls);
    // WinCreateWindow, with the frame-creation flags to keep; 0 when it fails.
    HWND create_window(HWND parent, const char* class_name, const char* text, ULONG style, LONG x, LONG y, LONG cx,
                       LONG cy, HWND owner, HWND behind, ULONG id, void* ctl_data, void* pres_params,
                       ULONG frame_flags);
    // WinDestroyWindow; false for a bad handle.
    bool destroy_window(HWND hwnd);
    // Destroys every top-level and object window (they take their children and owned windows).
    void destroy_top_levels();
    // Keeps the window's text (and the title of its surface); nothing for a bad handle.
    void set_text(HWND hwnd, std::string text);
    // A top-level window that goes away or becomes a child gives its surface up.
    void drop_surface(Window& w);

    // --- Messages (message_loop.cpp) --------------------------------------------------------
    // Calls the window's procedure; 0 for a bad handle.
    MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // Queues a message (hwnd 0: for the thread); false for a bad handle.
    bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    // Takes (or looks at) the next message. With `wait`, blocks until there is one; false only
    // when there is none (not waiting). WM_QUIT is returned like any other message; after the
    // display was lost a WM_QUIT is returned each time.
    bool next_message(QMSG& out, HWND filter, ULONG first, ULONG last, bool remove, bool wait);
    // Sends a message taken from the queue to its window; 0 for a bad handle.
    MRESULT dispatch(const QMSG& q);
    // A key taken from the queue that matches an accelerator of the frame it is in becomes
    // that accelerator's WM_COMMAND to the frame (accel_api.cpp).
    void translate_accelerator(QMSG& q);

    // --- Driver input (input.cpp) -----------------------------------------------------------
    // Turns one driver event into messages or state; takes the clipboard text out of it.
    void handle_event(DriverEvent& e);
    // Sends WM_DRAWCLIPBOARD to the viewer, if there is one.
    void notify_clipboard_viewer();
    // Tells the frame pacing of user input and clipboard changes.
    void note_for_pacing(const DriverEvent& e);

    // --- Position (window_placement.cpp) ----------------------------------------------------
    // WinSetWindowPos; false for a bad handle.
    bool set_window_pos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
    // The window's lower-left corner on the screen; (0, 0) for a bad handle.
    POINTL screen_origin(HWND hwnd);
    // Gives a top-level window its surface and backing image if it has none yet.
    void ensure_surface(HWND top);
    // The size of a window changed: a new image for a top-level one, WM_SIZE, repaint.
    void resized(HWND hwnd, LONG old_cx, LONG old_cy);
    // The screen's scale for a top-level window changed: a new image at it, repaint.
    void rescaled(HWND top);

    // --- Pasting into the previous window (paste_api.cpp, input.cpp) ------------------------
    // The frame hidden for a paste under way and the window told of its end.
    struct PendingPaste {
        HWND frame = 0;
        HWND notify = 0;
    };
    // The paste under way, if any.
    std::optional<PendingPaste>& pending_paste() { return m_pending_paste; }
    // The driver's paste ended: on failure the frame comes back, active; the window to tell
    // hears of the outcome (WM_PASTED).
    void paste_ended(PasteOutcome outcome);

    // --- Text (window_system.cpp) -----------------------------------------------------------
    // Loads the UI font the driver names (DejaVu Sans 10 when it names none).
    void load_font();
    // The text scale the UI font was loaded at.
    double text_scale() const { return m_text_scale; }
    // The colour scheme the controls paint in.
    ColorScheme color_scheme() const { return m_color_scheme; }
    // Takes the driver's colour scheme and, when it changed, paints every window anew in it.
    void follow_color_scheme();
    // The UI font, nullptr before load_font.
    const PangoFontDescription* font() const { return m_font.get(); }
    // The height of a line of UI text, 0 until it is measured.
    int line_height() const { return m_line_height; }
    // Keeps the measured height of a line of UI text.
    void set_line_height(int height) { m_line_height = height; }

private:
    std::unique_ptr<Driver> m_driver;
    HAB m_hab;
    WindowTable m_windows;
    std::map<std::string, WindowClass> m_classes;
    MessageQueue m_queue;
    Focus m_focus{*this};
    Painting m_painting{*this};
    FramePacing m_pacing;
    Timers m_timers;
    SharedMemory m_memory;
    AcceleratorTables m_accelerators;
    ClipboardStore m_clipboard{m_memory};
    FontDescriptionPtr m_font;
    double m_text_scale = 1.0;  // the driver's text scale the font was loaded at
    ColorScheme m_color_scheme = ColorScheme::Light;
    int m_line_height = 0;
    std::optional<PendingPaste> m_pending_paste;
    Accessibility m_accessibility{*this};  // last: it goes first, before what it reads
};

// The "find the window or fail" step of a call about one window: the running system and the
// live window of a handle, with a CallScope held until the call returns so that the window
// outlives anything its procedure does meanwhile.
class WindowCall {
public:
    explicit WindowCall(HWND hwnd);
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;

    // False when no system runs or the handle is stale, foreign or special.
    explicit operator bool() const { return m_window != nullptr; }
    // The system; only when the call found its window.
    WindowSystem& system() const { return *m_ws; }
    // The window; only when the call found it.
    Window& window() const { return *m_window; }

private:
    WindowSystem* m_ws;
    std::optional<WindowSystem::CallScope> m_scope;
    Window* m_window = nullptr;
};

// Starts and ends the one instance (init_api.cpp).
WindowSystem* start_window_system(std::unique_ptr<Driver> driver);
void end_window_system();

}  // namespace pm
