// Text for the controls: the UI font, bytes made safe for pango, layouts and line height.
#include "platform/core/control_support.h"
#include "platform/core/window_system.h"
#include "platform/text/utf8.h"

namespace pm {

const PangoFontDescription* ui_font()
{
    WindowSystem* ws = WindowSystem::get();
    if (ws && ws->font())
        return ws->font();
    // Without a running system (a unit test of a control's drawing): the fixed default.
    static PangoFontDescription* const fallback = pango_font_description_from_string("DejaVu Sans 10");
    return fallback;
}

WipedText displayable_text(std::string_view bytes)
{
    WipedText out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) {
            // An invalid byte, or NUL, which pango cannot show either.
            out += k_utf8_replacement;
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
