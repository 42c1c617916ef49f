// What tests and drivers may ask of the window system beyond pm.h: which driver the next
// WinInitialize uses, and the link between top-level windows and driver surfaces.
#pragma once

#include "platform/drivers/driver.h"
#include "platform/pm.h"

#include <cairo.h>

#include <memory>

namespace pm {

// The next WinInitialize uses `driver` instead of opening the display with open_display_driver().
void install_driver(std::unique_ptr<Driver> driver);

// The next WinStartDesktop starts with what the program's front decided and did (its display
// half's entry hands it over before the application's main runs).
void install_start_hand_over(StartHandOver hand_over);

// The driver of the running window system, nullptr when none is running.
Driver* current_driver();

// The surface of a top-level window, 0 when it has none (not shown yet) or for a bad handle.
SurfaceId surface_of_window(HWND top);
// The top-level window of a surface, 0 when none.
HWND window_of_surface(SurfaceId surface);
// The backing image of a top-level window (owned by the window system), nullptr when none.
cairo_surface_t* window_image(HWND top);
// Writes the backing image of a top-level window as PNG; false when there is none or on failure.
bool write_window_png(HWND top, const char* path);

}  // namespace pm
