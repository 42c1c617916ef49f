// Painting: invalid areas, the order of WM_PAINT, presentation spaces drawing into the backing
// image of the top-level window, and presenting what was painted through the driver.
#pragma once

#include "platform/core/window.h"
#include "platform/pm.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace pm {

class WindowSystem;

// A presentation space handed out by WinBeginPaint.
struct PaintSession {
    HWND hwnd = 0;
    ContextPtr cr;
    RegionPtr area;   // what is being painted, window coordinates (top-down)
    RegionPtr drawn;  // where drawing lands, top-level image coordinates
};

class Painting {
public:
    explicit Painting(WindowSystem& ws) : m_ws(ws) {}
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

    // Adds `area` (window coordinates, top-down; nullptr: all) to the window and its
    // descendants; nothing for a bad handle.
    void invalidate(HWND hwnd, const cairo_rectangle_int_t* area);
    // The next window to paint (parents before children, bottom siblings first), 0 for none.
    HWND next_to_paint(HWND filter);
    // Puts what was painted in every top-level window on screen.
    void present_all();
    // Presents what was painted in one top-level window (all of its image with `whole`).
    void present(HWND top, bool whole);
    // The window's rectangle inside its top-level image (top-down); empty for a bad handle.
    cairo_rectangle_int_t rect_in_top(HWND hwnd);

    // WinBeginPaint: a presentation space on the window's part of the image, its area in the
    // API's coordinates in *paint_area; 0 for a bad handle or a window with no image yet.
    HPS begin(HWND hwnd, RECTL* paint_area);
    // WinEndPaint: the area counts as painted and waits to be presented; false for a bad HPS.
    bool end(HPS hps);
    // The window a presentation space paints, 0 for a bad HPS.
    HWND window_of(HPS hps) const;
    // The cairo context of a presentation space, nullptr for a bad HPS.
    cairo_t* context(HPS hps) const;
    // Ends the presentation spaces of a window that goes away.
    void drop_window(HWND hwnd);
    // Ends every presentation space (the system is ending).
    void clear() { m_sessions.clear(); }

    // Frames: the paints handed out one after the other until nothing is invalid make one
    // frame; when the next may start is the frame pacing's to say.
    // True while a frame is being painted: its paints never wait.
    bool frame_open() const { return m_frame_open; }
    // When the last frame started; none before the first.
    std::optional<std::uint64_t> last_frame_start() const { return m_frame_started; }
    // A paint is handed out at `now`: it opens a frame when none is open.
    void paint_handed_out(std::uint64_t now)
    {
        if (!m_frame_open)
            m_frame_started = now;
        m_frame_open = true;
    }
    // Nothing is left to paint: the frame is over.
    void frame_done() { m_frame_open = false; }

private:
    // The part of the top-level image that painting `area` of window `w` may touch: clipped to
    // every ancestor, and without the children of a window that clips them.
    RegionPtr drawn_area(HWND hwnd, const cairo_region_t* area);

    WindowSystem& m_ws;
    std::map<HPS, PaintSession> m_sessions;
    HPS m_next_hps = 1;
    bool m_frame_open = false;
    std::optional<std::uint64_t> m_frame_started;
};

}  // namespace pm
