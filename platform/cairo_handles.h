// Owning handles for the cairo and pango objects the window system keeps, one deleter for each.
#pragma once

#include "platform/privacy/wipe_memory.h"

#include <cairo.h>
#include <pango/pango.h>

#include <cstring>
#include <memory>

namespace pm {

// The deleter of a handle: hands the pointer to the library's own `release` function.
template <auto release> struct ReleaseWith {
    template <class T> void operator()(T* p) const { release(p); }
};

// A cairo region (a window's invalid area).
using RegionPtr = std::unique_ptr<cairo_region_t, ReleaseWith<cairo_region_destroy>>;
// A cairo image surface (a backing image, a presented copy, a scratch image for measuring).
using ImagePtr = std::unique_ptr<cairo_surface_t, ReleaseWith<cairo_surface_destroy>>;
// A cairo drawing context.
using ContextPtr = std::unique_ptr<cairo_t, ReleaseWith<cairo_destroy>>;
// Drops a layout the window system made and alone holds. Its own copy of its text (which may be
// clipboard text) is wiped first: pango frees it without, and the heap would keep it.
inline void release_layout(PangoLayout* layout)
{
    if (const char* text = pango_layout_get_text(layout))
        wipe_memory(const_cast<char*>(text), std::strlen(text));
    g_object_unref(layout);
}
// A pango layout (a GObject: released by dropping its reference).
using LayoutPtr = std::unique_ptr<PangoLayout, ReleaseWith<release_layout>>;
// A pango font description.
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, ReleaseWith<pango_font_description_free>>;

}  // namespace pm
