// The icons of message boxes: a blue disc with "?" or "i", an amber triangle with "!", a red
// disc with a white cross.
#include "platform/controls/message_box_icon.h"

#include "platform/cairo_handles.h"
#include "platform/core/control_support.h"

#include <cmath>

namespace pm {

namespace {

// kind, fill colour
struct IconLook {
    MessageBoxIcon icon;
    Rgb fill;
};

// Question and Information share one fill and differ only in their glyph; None has no row.
const IconLook k_looks[] = {
    {MessageBoxIcon::Question, {0.16, 0.45, 0.80}},
    {MessageBoxIcon::Information, {0.16, 0.45, 0.80}},
    {MessageBoxIcon::Warning, {0.96, 0.71, 0.12}},
    {MessageBoxIcon::Error, {0.80, 0.17, 0.15}},
};

Rgb fill_of(MessageBoxIcon icon)
{
    for (const auto& look : k_looks)
        if (look.icon == icon)
            return look.fill;
    // Black is the fallback for a kind without a row.
    return {0, 0, 0};
}

// One bold glyph centred on cx, cy by its ink, so "?" and "i" sit in the middle of the disc.
void draw_glyph(cairo_t* cr, const char* glyph, double cx, double cy, double pixel_size, const Rgb& colour)
{
    LayoutPtr layout = make_layout(cr, glyph);
    // Without a layout the shape drawn before stays, just with no glyph on it.
    if (!layout)
        return;
    // Works on a copy, so the weight and size set below do not alter the font that ui_font() hands
    // out.
    FontDescriptionPtr font(pango_font_description_copy(ui_font()));
    pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
    pango_font_description_set_absolute_size(font.get(), pixel_size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);
    // The ink box is relative to the layout's origin, so its offset is subtracted too: with cx 18,
    // ink.x 2 and ink.width 8 the origin goes to 12 and the ink spans 14 to 22. Rounding keeps the
    // origin on whole units.
    cairo_move_to(cr, std::round(cx - ink.x - ink.width / 2.0), std::round(cy - ink.y - ink.height / 2.0));
    set_source(cr, colour);
    pango_cairo_show_layout(cr, layout.get());
}

void draw_disc(cairo_t* cr, double cx, double cy, double radius, const Rgb& fill)
{
    // Needs a context with no current point, as cairo_arc would otherwise join it to the circle
    // with a line.
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    set_source(cr, fill);
    // Keeps the path, which the stroke below reuses for a darker rim.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    set_source(cr, {fill.r * 0.8, fill.g * 0.8, fill.b * 0.8});
    cairo_stroke(cr);
}

void draw_cross(cairo_t* cr, double cx, double cy, double half)
{
    cairo_set_line_width(cr, half * 0.55);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - half, cy - half);
    cairo_line_to(cr, cx + half, cy + half);
    cairo_move_to(cr, cx + half, cy - half);
    cairo_line_to(cr, cx - half, cy + half);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
}

void draw_triangle(cairo_t* cr, double x, double y, double size, const Rgb& fill)
{
    // The outline is 2 * r wide and so reaches r beyond the path; insetting the path by r makes up
    // for it. At size 36, r is 2.88: the base path lies at 30.24 and its painted edge at 33.12,
    // which is 0.92 of the size.
    const double r = size * 0.08;  // rounded corners through a round line join
    cairo_move_to(cr, x + size / 2, y + size * 0.06 + r);
    cairo_line_to(cr, x + size - r, y + size * 0.92 - r);
    cairo_line_to(cr, x + r, y + size * 0.92 - r);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2 * r);
    set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

}  // namespace

MessageBoxIcon icon_for_style(ULONG style)
{
    // Masks out the button style (0x000F) and default button (0x0300) bits, which share this word.
    switch (style & 0x00F0) {
    case MB_ICONQUESTION: return MessageBoxIcon::Question;
    case MB_INFORMATION: return MessageBoxIcon::Information;
    case MB_WARNING: return MessageBoxIcon::Warning;
    case MB_ERROR: return MessageBoxIcon::Error;
    default: return MessageBoxIcon::None;
    }
}

void draw_message_box_icon(cairo_t* cr, MessageBoxIcon icon, double x, double y, double size)
{
    if (icon == MessageBoxIcon::None)
        return;
    // The helpers change source, line width, cap and join; the restore below undoes that for the
    // caller.
    cairo_save(cr);
    const double cx = x + size / 2;
    const double cy = y + size / 2;
    const Rgb white{1, 1, 1};
    switch (icon) {
    case MessageBoxIcon::Question:
        // Half the 1.0 wide rim falls outside the radius: at size 36, 17.5 plus 0.5 just fills the
        // square.
        draw_disc(cr, cx, cy, size / 2 - 0.5, fill_of(icon));
        draw_glyph(cr, "?", cx, cy, size * 0.66, white);
        break;
    case MessageBoxIcon::Information:
        draw_disc(cr, cx, cy, size / 2 - 0.5, fill_of(icon));
        draw_glyph(cr, "i", cx, cy, size * 0.66, white);
        break;
    case MessageBoxIcon::Warning:
        draw_triangle(cr, x, y, size, fill_of(icon));
        // Set below the middle, where the triangle is wider: 21.6 down at size 36.
        draw_glyph(cr, "!", cx, y + size * 0.60, size * 0.56, {0.18, 0.14, 0.05});
        break;
    case MessageBoxIcon::Error:
        draw_disc(cr, cx, cy, size / 2 - 0.5, fill_of(icon));
        draw_cross(cr, cx, cy, size * 0.19);
        break;
    case MessageBoxIcon::None: break;
    }
    cairo_restore(cr);
}

}  // namespace pm
