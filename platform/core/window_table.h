// The window table: handles as slot and generation, the lists of top-level windows, tree queries,
// and destroyed windows kept until the outermost call into the window system returns.
#pragma once

#include "platform/core/window.h"
#include "platform/pm.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pm {

class WindowTable {
public:
    // Handles get generations from `generation_seed` (0 counts as 1) so that handles of an
    // earlier instance are stale in this one.
    explicit WindowTable(std::uint16_t generation_seed);
    // Frees every window, the destroyed ones too.
    ~WindowTable();
    WindowTable(const WindowTable&) = delete;
    WindowTable& operator=(const WindowTable&) = delete;

    // The window of a handle, nullptr for a stale, foreign or special one.
    Window* find(HWND hwnd);
    // Enters a window in the table; its new handle, 0 when the table is full.
    HWND add(std::unique_ptr<Window> w);
    // Makes the handle stale and keeps the object until no call into the system is running.
    void remove(HWND hwnd);
    // Frees every window at once (the system is ending).
    void clear();

    // The children list of a window, HWND_DESKTOP or HWND_OBJECT; nullptr for a bad handle.
    std::vector<HWND>* children_of(HWND parent);
    // The children of the desktop, front first.
    const std::vector<HWND>& top_levels() const { return m_desktop_children; }
    // Every live window, for tear-down.
    std::vector<HWND> all() const;

    // hwnd is `ancestor` or lies inside it.
    bool is_within(HWND hwnd, HWND ancestor);
    // The top-level window (child of the desktop) containing hwnd, 0 when none.
    HWND top_level_of(HWND hwnd);
    // hwnd and every ancestor have WS_VISIBLE; false for a bad handle.
    bool is_showing(HWND hwnd);
    // Neither hwnd nor an ancestor is disabled or being destroyed; false for a bad handle.
    bool takes_input(HWND hwnd);
    // The visible window at (x, y) in hwnd's coordinates: the deepest one, or with `descend`
    // false the child of hwnd; hwnd itself when no child is there, 0 for a bad handle.
    HWND window_at(HWND hwnd, LONG x, LONG y, bool descend);

    // A call into the system begins.
    void enter_call() { ++m_call_depth; }
    // A call into the system ends; the last one out frees the destroyed windows.
    void leave_call();

private:
    struct Slot {
        std::uint16_t generation = 1;
        std::unique_ptr<Window> window;
    };

    std::uint16_t m_generation_seed;
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free_slots;
    std::vector<std::unique_ptr<Window>> m_graveyard;
    int m_call_depth = 0;
    std::vector<HWND> m_desktop_children;
    std::vector<HWND> m_object_children;
};

}  // namespace pm
