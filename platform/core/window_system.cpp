// The window system's one instance: its parts, the UI font, and the "find the window or fail"
// step of the API's calls.
#include "platform/core/window_system.h"

namespace pm {

WindowSystem::WindowSystem(std::unique_ptr<Driver> driver, HAB hab, std::uint16_t generation_seed)
    : m_driver(std::move(driver)), m_hab(hab), m_windows(generation_seed)
{
}

WindowSystem::~WindowSystem()
{
    // Presentation spaces draw into the windows' images: they go before the windows.
    m_painting.clear();
    m_windows.clear();
}

WindowSystem* WindowSystem::for_hab(HAB hab)
{
    WindowSystem* ws = get();
    return ws && ws->valid_hab(hab) ? ws : nullptr;
}

void WindowSystem::load_font()
{
    std::string name = driver().ui_font_name();
    if (name.empty())
        name = "DejaVu Sans 10";
    m_font.reset(pango_font_description_from_string(name.c_str()));
    if (pango_font_description_get_size(m_font.get()) == 0)
        pango_font_description_set_size(m_font.get(), 10 * PANGO_SCALE);
    // A line's height is measured anew with the next line laid out.
    set_line_height(0);
    // The desktop's text scale: the size in points (or pixels) times it.
    m_text_scale = driver().text_scale();
    const int size = static_cast<int>(pango_font_description_get_size(m_font.get()) * m_text_scale + 0.5);
    if (pango_font_description_get_size_is_absolute(m_font.get()))
        pango_font_description_set_absolute_size(m_font.get(), size);
    else
        pango_font_description_set_size(m_font.get(), size);
}

WindowCall::WindowCall(HWND hwnd) : m_ws(WindowSystem::get())
{
    if (!m_ws)
        return;
    m_scope.emplace(*m_ws);
    m_window = m_ws->window(hwnd);
}

}  // namespace pm
