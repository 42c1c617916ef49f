// Which of the window system's palettes a window of Ravlet's main window shows, read from its
// pixels: its empty list in the middle and the right end of its menu bar at the top.
#pragma once

#include "platform/drivers/driver.h"
#include "tests/e2e/support/x_session.h"

#include <optional>

namespace e2e {

// The colour scheme whose list and menu bar colours `main` (the main window's content, captured
// from the screen, with no entry in its list) shows; nothing for none.
std::optional<pm::ColorScheme> palette_shown(const Image& main);

}  // namespace e2e
