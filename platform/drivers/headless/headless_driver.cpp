// The headless driver: surfaces as records, input from a queue that tests fill, a virtual clock.
#include "platform/drivers/headless/headless_driver.h"

#include "platform/pm.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pm {

namespace {

// The character a virtual key carries, 0 for none.
char32_t char_of_vkey(std::uint16_t vkey)
{
    // The 0 for other keys is what press_key tests: such a key goes out with KC_VIRTUALKEY and no
    // KC_CHAR.
    switch (vkey) {
    case VK_NEWLINE:
    case VK_ENTER: return 0x0D;
    case VK_ESC: return 0x1B;
    case VK_SPACE: return U' ';
    case VK_TAB: return 0x09;
    case VK_BACKSPACE: return 0x08;
    default: return 0;
    }
}

}  // namespace

HeadlessDriver::HeadlessDriver() = default;

HeadlessDriver::~HeadlessDriver() = default;

// --- Surfaces ------------------------------------------------------------------------------

SurfaceId HeadlessDriver::create_surface(const SurfaceSpec& desc)
{
    // Ids count up from 1 and are not reused after a destroy, so 0 can mean "no surface" in
    // m_active and m_grab, and the map's key order is also the order of creation.
    const SurfaceId id = m_next_id++;
    Record record;
    record.info.desc = desc;
    m_surfaces.emplace(id, std::move(record));
    return id;
}

void HeadlessDriver::destroy_surface(SurfaceId id)
{
    // The record takes its image copy with it, so a pointer got earlier from surface() or
    // presented_image() for this id must not be used after this.
    m_surfaces.erase(id);
    if (m_active == id)
        m_active = 0;
    if (m_grab == id)
        m_grab = 0;
    // Events still queued for the surface would reach the core with an id that no longer exists.
    // Key events stay, since the core routes them to its focus window whatever surface they name.
    std::erase_if(m_events, [id](const DriverEvent& e) { return e.surface == id && e.kind != DriverEvent::Kind::Key; });
}

void HeadlessDriver::set_title(SurfaceId id, std::string_view utf8)
{
    if (auto* r = find(id))
        r->info.desc.title = std::string(utf8);
}

void HeadlessDriver::place_surface(SurfaceId id, const ScreenRect& rect)
{
    if (auto* r = find(id))
        r->info.desc.rect = rect;
}

void HeadlessDriver::show_surface(SurfaceId id, bool visible)
{
    if (auto* r = find(id)) {
        r->info.visible = visible;
        // The record's active flag and m_active say the same thing twice and must change together.
        // A grab held by the surface is left as it is.
        if (!visible && r->info.active) {
            r->info.active = false;
            m_active = 0;
        }
    }
    // The exchange empties m_first_shown before the action runs, so an action that shows another
    // surface does not start itself again. The record is already marked visible by then.
    if (visible && m_first_shown)
        std::exchange(m_first_shown, nullptr)();
}

void HeadlessDriver::minimize_surface(SurfaceId id)
{
    if (auto* r = find(id)) {
        // The visible flag is not touched, so surfaces_titled() still lists a minimized surface.
        r->info.minimized = true;
        if (r->info.active) {
            r->info.active = false;
            m_active = 0;
        }
    }
}

void HeadlessDriver::restore_surface(SurfaceId id)
{
    // Restoring does not activate; that takes a separate activate_surface or focus_in.
    if (auto* r = find(id))
        r->info.minimized = false;
}

void HeadlessDriver::activate_surface(SurfaceId id)
{
    // The core has activated the window itself; a display would answer with FocusIn, which the
    // core takes as a no-op for the window that is already active. None is sent here, so tests
    // see exactly the messages the program caused.
    auto* r = find(id);
    if (!r)
        return;
    // The old flag is cleared before the new one is set: when the surface is already active both
    // are the same record, and the other order would leave it inactive.
    if (auto* old = find(m_active))
        old->info.active = false;
    r->info.active = true;
    r->info.minimized = false;
    m_active = id;
}

// An id without a record releases the grab, just as 0 does.
void HeadlessDriver::grab_input(SurfaceId id) { m_grab = find(id) ? id : 0; }

void HeadlessDriver::present(SurfaceId id, cairo_surface_t* image, const ScreenRect&)
{
    auto* r = find(id);
    if (!r || !image)
        return;
    // Keeps a copy of the whole image: the core's backing image changes on the next paint.
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, image, 0, 0);
    // SOURCE copies the pixels with their alpha as they are instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The previous copy is released here, so a pointer from presented_image() lasts only until the
    // next present of the same surface.
    r->image.reset(copy);
    ++r->info.present_count;
}

// --- Events --------------------------------------------------------------------------------

std::optional<DriverEvent> HeadlessDriver::wait_event(int timeout_ms)
{
    // A requested loss goes ahead of events already queued, which stay in the queue. The flag is
    // cleared so that one request gives one report, and m_ran_out stays as it was.
    if (m_lose_display) {
        m_lose_display = false;
        DriverEvent lost;
        lost.kind = DriverEvent::Kind::DisplayLost;
        return lost;
    }
    // 1. Input already injected comes first.
    // 2. When the program really waits, the next script step runs; then the program looks at
    //    its queues again (the step may have posted or injected something) before it waits anew.
    // 3. Nothing left: a timer deadline moves the clock; without one the run is over.
    if (m_events.empty() && timeout_ms != 0 && !m_steps.empty()) {
        // The step leaves the queue before it runs, so it may call then() itself, and a wait
        // nested inside it goes on to the following step instead of running this one again.
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        // A step counts as activity, so the idle limit is measured afresh from here.
        m_idle_since = m_now;
        step();
        // A step that called lose_display() ends the run in this same wait, even if it also
        // injected events.
        if (m_lose_display) {
            m_lose_display = false;
            DriverEvent lost;
            lost.kind = DriverEvent::Kind::DisplayLost;
            return lost;
        }
        // The clock stands still on this return even when the caller gave a deadline; at most one
        // step runs per wait.
        if (m_events.empty())
            return std::nullopt;
    }
    if (!m_events.empty()) {
        DriverEvent e = std::move(m_events.front());
        m_events.pop_front();
        m_idle_since = m_now;
        return e;
    }
    // A mere poll neither runs a step nor moves the clock, so a program may poll as often as it
    // likes without using up the script.
    if (timeout_ms == 0)
        return std::nullopt;
    // The limit is tested before the jump. With the default 60000 and a timer asking for 500 each
    // time, an idle start at 1000 allows 120 jumps, up to 61000; the next wait finds 60000 idle
    // and falls through. A negative timeout has no deadline to jump to and falls through at once.
    if (timeout_ms > 0 && m_now - m_idle_since < m_idle_limit) {
        m_now += static_cast<std::uint64_t>(timeout_ms);
        return std::nullopt;
    }
    // No event and no step is left here. The flag tells this end from one asked for with
    // lose_display().
    m_ran_out = true;
    DriverEvent lost;
    lost.kind = DriverEvent::Kind::DisplayLost;
    return lost;
}

void HeadlessDriver::push(DriverEvent event) { m_events.push_back(std::move(event)); }

void HeadlessDriver::key(const DriverEvent& event)
{
    DriverEvent e = event;
    e.kind = DriverEvent::Kind::Key;
    // The grab wins over the active surface. The choice is made when the key is queued, so a later
    // change of focus does not redirect it; with neither, the surface stays 0.
    if (e.surface == 0)
        e.surface = m_grab ? m_grab : m_active;
    push(std::move(e));
}

void HeadlessDriver::key_down_up(DriverEvent down)
{
    down.kind = DriverEvent::Kind::Key;
    key(down);
    // key() works on its own copy, so the surface of `down` is still as the caller gave it and the
    // key up finds its target separately.
    DriverEvent up = down;
    up.key_flags |= KC_KEYUP | KC_PREVDOWN;
    key(up);
}

void HeadlessDriver::press_key(std::uint16_t vkey, std::uint16_t shift_flags)
{
    DriverEvent e;
    e.key_flags = static_cast<std::uint16_t>(KC_VIRTUALKEY | shift_flags);
    e.vkey = vkey;
    if (char32_t ch = char_of_vkey(vkey)) {
        e.key_flags |= KC_CHAR;
        e.ch = ch;
    }
    key_down_up(e);
}

void HeadlessDriver::press_char(char32_t ch, std::uint16_t shift_flags)
{
    DriverEvent e;
    // Only A to Z are folded: 'C' (0x43) becomes 0x43 - 0x41 + 0x61 = 0x63, 'c'. The flags are
    // kept as given, so KC_SHIFT is there only if the caller passed it.
    if ((shift_flags & KC_CTRL) && ch >= U'A' && ch <= U'Z')
        ch = ch - U'A' + U'a';
    e.key_flags = static_cast<std::uint16_t>(KC_CHAR | shift_flags);
    e.ch = ch;
    key_down_up(e);
}

void HeadlessDriver::type_text(std::string_view utf8, std::uint16_t shift_flags)
{
    utf8_for_each_char(utf8, [&](char32_t cp) {
        DriverEvent e;
        e.key_flags = static_cast<std::uint16_t>(KC_CHAR | shift_flags);
        e.ch = cp;
        key_down_up(e);
    });
}

DriverEvent& HeadlessDriver::push_mouse(DriverEvent::Kind kind, SurfaceId id, int x, int y, std::uint16_t shift_flags)
{
    DriverEvent e;
    e.kind = kind;
    e.surface = id;
    e.x = x;
    e.y = y;
    e.shift_flags = shift_flags;
    push(std::move(e));
    // The callers fill in button, clicks or delta through this reference after the event is
    // queued. It holds until the event leaves the queue, so it must not be kept across a wait.
    return m_events.back();
}

void HeadlessDriver::press(SurfaceId id, int x, int y, int button, std::uint16_t shift_flags, int clicks)
{
    DriverEvent& e = push_mouse(DriverEvent::Kind::ButtonDown, id, x, y, shift_flags);
    e.button = button;
    e.clicks = clicks;
}

void HeadlessDriver::release(SurfaceId id, int x, int y, int button, std::uint16_t shift_flags)
{
    push_mouse(DriverEvent::Kind::ButtonUp, id, x, y, shift_flags).button = button;
}

void HeadlessDriver::move(SurfaceId id, int x, int y, std::uint16_t shift_flags)
{
    push_mouse(DriverEvent::Kind::Motion, id, x, y, shift_flags);
}

void HeadlessDriver::click(SurfaceId id, int x, int y, int button, std::uint16_t shift_flags)
{
    press(id, x, y, button, shift_flags, 1);
    release(id, x, y, button, shift_flags);
}

void HeadlessDriver::double_click(SurfaceId id, int x, int y, int button, std::uint16_t shift_flags)
{
    // The core sees four events: down with clicks 1, up, down with clicks 2, up.
    click(id, x, y, button, shift_flags);
    press(id, x, y, button, shift_flags, 2);
    release(id, x, y, button, shift_flags);
}

void HeadlessDriver::wheel(SurfaceId id, int x, int y, int delta, std::uint16_t shift_flags)
{
    push_mouse(DriverEvent::Kind::Wheel, id, x, y, shift_flags).delta = delta;
}

void HeadlessDriver::focus_in(SurfaceId id)
{
    // The record and m_active change at once, before the program takes the event, so a key
    // injected right after this already goes to the new surface.
    if (auto* r = find(id)) {
        if (auto* old = find(m_active))
            old->info.active = false;
        r->info.active = true;
        m_active = id;
    }
    DriverEvent e;
    e.kind = DriverEvent::Kind::FocusGained;
    e.surface = id;
    push(std::move(e));
}

void HeadlessDriver::focus_out(SurfaceId id)
{
    if (auto* r = find(id))
        r->info.active = false;
    // Losing focus on a surface that is not the active one leaves the active one alone.
    if (m_active == id)
        m_active = 0;
    DriverEvent e;
    e.kind = DriverEvent::Kind::FocusLost;
    e.surface = id;
    push(std::move(e));
}

void HeadlessDriver::close_request(SurfaceId id)
{
    DriverEvent e;
    e.kind = DriverEvent::Kind::CloseRequest;
    e.surface = id;
    push(std::move(e));
}

void HeadlessDriver::configure(SurfaceId id, const ScreenRect& rect)
{
    if (auto* r = find(id))
        r->info.desc.rect = rect;
    DriverEvent e;
    e.kind = DriverEvent::Kind::Configure;
    e.surface = id;
    e.rect = rect;
    push(std::move(e));
}

void HeadlessDriver::expose(SurfaceId id)
{
    DriverEvent e;
    e.kind = DriverEvent::Kind::Exposed;
    e.surface = id;
    // The rectangle covers the whole surface in its own coordinates, so only the size is taken
    // from the record, not the position on the screen.
    if (auto* r = find(id))
        e.rect = ScreenRect{0, 0, r->info.desc.rect.cx, r->info.desc.rect.cy};
    push(std::move(e));
}

void HeadlessDriver::set_screen_size(int width, int height)
{
    // No event is queued; the program sees the new size when it next asks for it.
    m_screen_width = width;
    m_screen_height = height;
}

// --- Clipboard -----------------------------------------------------------------------------

bool HeadlessDriver::clipboard_publish(std::string_view text)
{
    // A refusal leaves the earlier text, its ownership and the publish count unchanged.
    if (m_refuse_clipboard)
        return false;
    m_clipboard.emplace(text);
    m_clipboard_ours = true;
    ++m_publish_count;
    return true;
}

bool HeadlessDriver::clipboard_forget(std::string_view text)
{
    // Only our own text is ours to withdraw; a peer's stays until the peer changes it.
    if (!m_clipboard_ours || !m_clipboard || m_clipboard->view() != text)
        return false;
    // Reached only while the clipboard still holds exactly this text: after publishing "a" and
    // then "b", forgetting "a" returns false and "b" stays.
    m_clipboard.reset();
    m_clipboard_ours = false;
    return true;
}

bool HeadlessDriver::paste_start(std::string_view)
{
    // A paste starts only when script_paste() has set the check to Pasted; otherwise nothing is
    // counted and no PasteDone follows.
    if (m_paste_check != PasteOutcome::Pasted)
        return false;
    ++m_paste_count;
    DriverEvent e;
    e.kind = DriverEvent::Kind::PasteDone;
    // The outcome is fixed now, so a later script_paste() does not alter a paste already started.
    e.paste = m_paste_done;
    push(std::move(e));
    return true;
}

void HeadlessDriver::peer_sets_clipboard(std::optional<std::string_view> text)
{
    // The old text goes first, so that a peer offering no text leaves the clipboard empty and
    // clipboard_forget() finds nothing of ours.
    m_clipboard.reset();
    m_clipboard_ours = false;
    DriverEvent e;
    e.kind = DriverEvent::Kind::ClipboardChanged;
    if (text) {
        m_clipboard.emplace(*text);
        e.text.emplace(*text);
    }
    push(std::move(e));
}

void HeadlessDriver::set_color_scheme(ColorScheme scheme)
{
    if (auto e = color_scheme_event(m_color_scheme, scheme))
        push(std::move(*e));
}

void HeadlessDriver::ask_to_pause(bool pause)
{
    if (auto e = instance_pause_event(pause ? InstanceVerb::Pause : InstanceVerb::Resume))
        push(std::move(*e));
}

// --- Script and records --------------------------------------------------------------------

void HeadlessDriver::then(std::function<void()> step) { m_steps.push_back(std::move(step)); }

HeadlessDriver::Record* HeadlessDriver::find(SurfaceId id)
{
    // Id 0 is never in the map, so callers may look up m_active or m_grab without testing for 0
    // first. The record found stays in place while other surfaces come and go.
    auto it = m_surfaces.find(id);
    return it == m_surfaces.end() ? nullptr : &it->second;
}

const HeadlessDriver::Record* HeadlessDriver::find(SurfaceId id) const
{
    auto it = m_surfaces.find(id);
    return it == m_surfaces.end() ? nullptr : &it->second;
}

const HeadlessSurface* HeadlessDriver::surface(SurfaceId id) const
{
    const auto* r = find(id);
    return r ? &r->info : nullptr;
}

std::vector<SurfaceId> HeadlessDriver::surfaces() const
{
    std::vector<SurfaceId> ids;
    for (const auto& [id, r] : m_surfaces)
        ids.push_back(id);
    return ids;
}

std::vector<SurfaceId> HeadlessDriver::surfaces_titled(std::string_view title) const
{
    std::vector<SurfaceId> ids;
    for (const auto& [id, r] : m_surfaces)
        if (r.info.visible && r.info.desc.title == title)
            ids.push_back(id);
    return ids;
}

cairo_surface_t* HeadlessDriver::presented_image(SurfaceId id) const
{
    const auto* r = find(id);
    return r ? r->image.get() : nullptr;
}

bool HeadlessDriver::write_png(SurfaceId id, const std::string& path) const
{
    cairo_surface_t* image = presented_image(id);
    return image && cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace pm
