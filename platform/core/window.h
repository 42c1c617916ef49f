// One window of the window system: its class, procedure, place in the tree, state and painting.
#pragma once

#include "platform/cairo_handles.h"
#include "platform/core/control_support.h"
#include "platform/drivers/driver.h"
#include "platform/pm.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace pm {

// A registered window class.
struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
};

struct Window {
    HWND handle = 0;
    std::string class_name;
    ULONG class_style = 0;
    PFNWP proc = nullptr;
    HWND parent = 0;  // HWND_DESKTOP or HWND_OBJECT for top-level windows
    HWND owner = 0;
    std::vector<HWND> children;  // front (top of the z-order) first
    ULONG id = 0;
    ULONG style = 0;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent, lower-left origin
    ULONG frame_flags = 0;
    std::unique_ptr<ControlData> data;
    bool destroying = false;

    // Painting: the area still to paint, in this window's coordinates (top-left origin, y down).
    RegionPtr invalid{cairo_region_create()};
    bool painted_since_invalid = false;

    // Top-level windows only.
    SurfaceId surface = 0;
    SurfaceKind surface_kind = SurfaceKind::Frame;
    ImagePtr image;                          // backing image, the window's size
    int image_cx = 0, image_cy = 0;          // its size in window-system pixels
    RegionPtr dirty{cairo_region_create()};  // painted, not yet presented (image coordinates)
    HWND last_focus = 0;                     // the window that last held the focus inside this frame
    HACCEL accelerators = 0;                 // the frame's accelerator table, 0 for none

    bool is_top_level() const { return parent == HWND_DESKTOP; }
    bool visible_style() const { return (style & WS_VISIBLE) != 0; }
    bool disabled_style() const { return (style & WS_DISABLED) != 0; }
};

}  // namespace pm
