// Text for the controls: the UI font, bytes made safe for pango, layouts and line height.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"

namespace pm {

namespace {

constexpr char k_replacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i], 0 when the byte there does not start one.
std::size_t valid_sequence(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 >= 0x01 && b0 < 0x80)
        return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (b0 == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

}  // namespace

const PangoFontDescription* ui_font()
{
    WindowSystem* ws = WindowSystem::get();
    if (ws && ws->font())
        return ws->font();
    // Without a running system (a unit test of a control's drawing): the fixed default.
    static PangoFontDescription* const fallback = pango_font_description_from_string("DejaVu Sans 10");
    return fallback;
}

std::string displayable_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = valid_sequence(bytes, i);
        if (n == 0) {
            // An invalid byte, or NUL, which pango cannot show either.
            out += k_replacement;
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

LayoutPtr make_layout(cairo_t* cr, std::string_view text)
{
    LayoutPtr layout(pango_cairo_create_layout(cr));
    pango_layout_set_font_description(layout.get(), ui_font());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

int line_height()
{
    WindowSystem* ws = WindowSystem::get();
    if (ws && ws->line_height() > 0)
        return ws->line_height();
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, ui_font(), nullptr);
    const int height =
        PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    if (ws)
        ws->set_line_height(height);
    return height;
}

}  // namespace pm
