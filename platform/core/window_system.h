// The window system's one instance: the driver, the window table, classes, the message queue,
// timers, focus, activation and capture, and the clipboard store. Internal to platform/.
//
// Windows are looked up by handle each time they are needed; nothing keeps a Window* across a
// call into a window procedure, because the procedure may destroy it. Destroyed windows are
// kept (unreachable by handle) until the outermost call into the window system returns, so a
// procedure that destroys its own window can still touch its control data before it returns.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/clipboard/clipboard_store.h"
#include "platform/clipboard/shared_memory.h"
#include "platform/core/window.h"
#include "platform/drivers/driver.h"
#include "platform/pm.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm {

struct Timer {
    HWND hwnd = 0;
    ULONG id = 0;
    ULONG interval = 0;
    std::uint64_t due = 0;
};

// A presentation space handed out by WinBeginPaint.
struct PaintSession {
    HWND hwnd = 0;
    ContextPtr cr;
    RegionPtr area;   // what is being painted, window coordinates (top-down)
    RegionPtr drawn;  // where drawing lands, top-level image coordinates
};

class WindowSystem {
public:
    WindowSystem(std::unique_ptr<Driver> driver, HAB hab, std::uint16_t generation_seed);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // The running instance, nullptr before WinInitialize and after WinTerminate.
    static WindowSystem* get();

    Driver& driver() { return *m_driver; }
    HAB hab() const { return m_hab; }
    bool valid_hab(HAB hab) const { return hab == m_hab; }

    // --- Window table (window_table.cpp) ----------------------------------------------------
    // The window of a handle, nullptr for a stale, foreign or special one.
    Window* window(HWND hwnd);
    // Enters a window in the table; its new handle, 0 when the table is full.
    HWND add_window(std::unique_ptr<Window> w);
    // Makes the handle stale and keeps the object until no call into the system is running.
    void remove_window(HWND hwnd);
    // The children list of a window, HWND_DESKTOP or HWND_OBJECT; nullptr for a bad handle.
    std::vector<HWND>* children_of(HWND parent);
    // hwnd is `ancestor` or lies inside it.
    bool is_within(HWND hwnd, HWND ancestor);
    // The top-level window (child of the desktop) containing hwnd, 0 when none.
    HWND top_level_of(HWND hwnd);
    // hwnd and every ancestor have WS_VISIBLE.
    bool is_showing(HWND hwnd);
    // Neither hwnd nor an ancestor is disabled.
    bool takes_input(HWND hwnd);
    // Every live window, for tear-down.
    std::vector<HWND> all_windows();
    // The visible window at (x, y) in hwnd's coordinates: the deepest one, or with `descend`
    // false the child of hwnd; hwnd itself when no child is there, 0 for a bad handle.
    HWND window_at(HWND hwnd, LONG x, LONG y, bool descend);

    // Counts calls into the system; the last one out frees destroyed windows.
    class CallScope {
    public:
        explicit CallScope(WindowSystem& ws) : m_ws(ws) { ++m_ws.m_call_depth; }
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        WindowSystem& m_ws;
    };

    // --- Windows (window_api.cpp) -----------------------------------------------------------
    // WinCreateWindow, with the frame-creation flags to keep; 0 when it fails.
    HWND create_window(HWND parent, const char* class_name, const char* text, ULONG style, LONG x, LONG y, LONG cx,
                       LONG cy, HWND owner, HWND behind, ULONG id, void* ctl_data, void* pres_params,
                       ULONG frame_flags);
    // WinDestroyWindow; false for a bad handle.
    bool destroy_window(HWND hwnd);
    // Keeps the window's text (and the title of its surface).
    void set_text(HWND hwnd, std::string text);
    std::map<std::string, WindowClass> m_classes;

    // --- Messages (message_queue.cpp) -------------------------------------------------------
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
    std::deque<QMSG> m_posted;  // WinPostMsg
    std::deque<QMSG> m_input;   // driver input turned into messages, not yet taken
    ULONG m_msg_time = 0;
    bool m_display_lost = false;

    // --- Driver input (input.cpp) -----------------------------------------------------------
    // Turns one driver event into messages or state; takes the clipboard text out of it.
    void handle_event(DriverEvent& e);

    // --- Position (position_api.cpp) --------------------------------------------------------
    // WinSetWindowPos; false for a bad handle.
    bool set_window_pos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
    // The window's lower-left corner on the screen.
    POINTL screen_origin(HWND hwnd);
    // Gives a top-level window its surface and backing image if it has none yet.
    void ensure_surface(HWND top);
    // A new backing image of the window's size, filled with the window colour.
    void make_image(Window& top);
    // The size of a top-level changed: new image, WM_SIZE, repaint.
    void resized(HWND hwnd, LONG old_cx, LONG old_cy);

    // --- Focus and activation (focus_api.cpp) -----------------------------------------------
    // WinSetFocus (0: nobody); false for a bad handle or a window that takes no input.
    bool set_focus(HWND hwnd);
    // Activates the frame containing hwnd (or the enabled dialog it owns when it is disabled)
    // and gives the focus back inside it. False when nothing can be activated.
    bool activate(HWND hwnd, bool tell_driver);
    // The active frame `top` stops being active (the display gave the focus elsewhere).
    void deactivate(HWND top);
    // The focus, activation and capture leave a window that goes away or is hidden.
    void forget_window(HWND hwnd);
    // WinSetCapture (0 releases); false for a bad handle.
    bool set_capture(HWND hwnd);
    HWND m_focus = 0;
    HWND m_active = 0;
    HWND m_capture = 0;
    SurfaceId m_grab = 0;

    // --- Painting (paint_api.cpp) -----------------------------------------------------------
    // Adds `area` (window coordinates, top-down; nullptr: all) to the window and its
    // descendants.
    void invalidate(HWND hwnd, const cairo_rectangle_int_t* area);
    // The next window to paint (parents before children, bottom siblings first), 0 for none.
    HWND next_to_paint(HWND filter);
    // Puts what was painted on screen.
    void present_all();
    // Presents what was painted in one top-level window (all of its image with `whole`).
    void present(HWND top, bool whole);
    // The window's rectangle inside its top-level image (top-down).
    cairo_rectangle_int_t rect_in_top(HWND hwnd);
    std::map<HPS, PaintSession> m_paints;
    HPS m_next_hps = 1;

    // --- Timers (timer_api.cpp) -------------------------------------------------------------
    std::vector<Timer> m_timers;
    // The timer due first, nullptr when none.
    Timer* next_timer();

    // --- Clipboard and shared memory (platform/clipboard) -----------------------------------
    SharedMemory m_memory;
    ClipboardStore m_clipboard{m_memory};
    // Sends WM_DRAWCLIPBOARD to the viewer, if there is one.
    void notify_clipboard_viewer();

    // --- Text (text.cpp) --------------------------------------------------------------------
    FontDescriptionPtr m_font;
    int m_line_height = 0;

    HMQ m_hmq = 0;

private:
    struct Slot {
        std::uint16_t generation = 1;
        std::unique_ptr<Window> window;
    };

    std::unique_ptr<Driver> m_driver;
    HAB m_hab;
    std::uint16_t m_generation_seed;
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free_slots;
    std::vector<std::unique_ptr<Window>> m_graveyard;
    int m_call_depth = 0;
    std::vector<HWND> m_desktop_children;
    std::vector<HWND> m_object_children;
};

// Starts and ends the one instance (init_api.cpp).
WindowSystem* start_window_system(std::unique_ptr<Driver> driver);
void end_window_system();

}  // namespace pm
