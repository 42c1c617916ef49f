// The window table: handles as slot and generation, tree queries, deferred release.
#include "platform/core/window_table.h"

#include <algorithm>

namespace pm {

namespace {

// Handles keep the values below 16 free for HWND_DESKTOP, HWND_TOP and the like.
constexpr std::uint32_t k_first_slot_value = 16;
// That is 65519 slots, 0 to 65518, so the low word of a handle runs from 16 to 0xFFFE.
constexpr std::size_t k_max_slots = 0xFFFF - k_first_slot_value;

}  // namespace

// Generation 0 is kept out, so a bare 16-bit value never matches a live window.
WindowTable::WindowTable(std::uint16_t generation_seed) : m_generation_seed(generation_seed ? generation_seed : 1) {}

WindowTable::~WindowTable() { clear(); }

void WindowTable::clear()
{
    m_graveyard.clear();
    m_slots.clear();
}

void WindowTable::leave_call()
{
    if (--m_call_depth == 0 && !m_graveyard.empty()) {
        // Control data may call back into the system while it is destroyed: release one by one.
        auto graveyard = std::move(m_graveyard);
        // The windows now sit in a local: a nested call that returns to depth zero cannot clear
        // this same vector again.
        graveyard.clear();
    }
}

Window* WindowTable::find(HWND hwnd)
{
    const std::uint32_t value = hwnd & 0xFFFF;
    if (value < k_first_slot_value)
        return nullptr;
    const std::size_t slot = value - k_first_slot_value;
    if (slot >= m_slots.size())
        return nullptr;
    Slot& s = m_slots[slot];
    // Handle 0x00050012 has low word 18, so slot 2, and is found only while that slot is filled
    // and at generation 5.
    if (!s.window || s.generation != (hwnd >> 16))
        return nullptr;
    return s.window.get();
}

HWND WindowTable::add(std::unique_ptr<Window> w)
{
    std::size_t slot;
    if (!m_free_slots.empty()) {
        // A reused slot already carries the generation that remove() advanced, so its old handles
        // stay stale.
        slot = m_free_slots.back();
        m_free_slots.pop_back();
    } else {
        if (m_slots.size() >= k_max_slots)
            return 0;
        slot = m_slots.size();
        m_slots.push_back(Slot{m_generation_seed, nullptr});
    }
    Slot& s = m_slots[slot];
    const HWND hwnd = (static_cast<HWND>(s.generation) << 16) | static_cast<HWND>(slot + k_first_slot_value);
    w->handle = hwnd;
    s.window = std::move(w);
    return hwnd;
}

void WindowTable::remove(HWND hwnd)
{
    if (!find(hwnd))
        return;
    const std::size_t slot = (hwnd & 0xFFFF) - k_first_slot_value;
    Slot& s = m_slots[slot];
    // The move empties the slot for find() and all(), while a Window* held further up the call
    // stack stays valid.
    m_graveyard.push_back(std::move(s.window));
    // Wraps from 0xFFFF to 1, skipping 0.
    s.generation = static_cast<std::uint16_t>(s.generation == 0xFFFF ? 1 : s.generation + 1);
    m_free_slots.push_back(slot);
    // Outside any call no leave_call() is due, so the window is freed here.
    if (m_call_depth == 0)
        m_graveyard.clear();
}

std::vector<HWND>* WindowTable::children_of(HWND parent)
{
    if (parent == HWND_DESKTOP)
        return &m_desktop_children;
    if (parent == HWND_OBJECT)
        return &m_object_children;
    Window* w = find(parent);
    return w ? &w->children : nullptr;
}

bool WindowTable::is_within(HWND hwnd, HWND ancestor)
{
    // The walk ends at the desktop or object parent, whose special handle find() turns into
    // nullptr.
    for (Window* w = find(hwnd); w; w = find(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

HWND WindowTable::top_level_of(HWND hwnd)
{
    for (Window* w = find(hwnd); w; w = find(w->parent))
        if (w->parent == HWND_DESKTOP)
            return w->handle;
    return 0;
}

bool WindowTable::is_showing(HWND hwnd)
{
    Window* w = find(hwnd);
    if (!w)
        return false;
    for (; w; w = find(w->parent))
        if (!w->visible_style())
            return false;
    return true;
}

bool WindowTable::takes_input(HWND hwnd)
{
    Window* w = find(hwnd);
    if (!w)
        return false;
    for (; w; w = find(w->parent))
        if (w->disabled_style() || w->destroying)
            return false;
    return true;
}

HWND WindowTable::window_at(HWND hwnd, LONG x, LONG y, bool descend)
{
    Window* w = find(hwnd);
    if (!w)
        return 0;
    // The first hit in list order wins, so front siblings hide those behind. Edges are half-open:
    // x 10 with cx 5 covers 10 to 14.
    for (HWND child : w->children) {
        Window* c = find(child);
        if (c && c->visible_style() && x >= c->x && x < c->x + c->cx && y >= c->y && y < c->y + c->cy)
            return descend ? window_at(child, x - c->x, y - c->y, true) : child;
    }
    return hwnd;
}

// A snapshot in slot order, not Z-order; callers that destroy windows while looping must look each
// handle up again.
std::vector<HWND> WindowTable::all() const
{
    std::vector<HWND> all;
    for (const Slot& s : m_slots)
        if (s.window)
            all.push_back(s.window->handle);
    return all;
}

}  // namespace pm
