// The icons of message boxes, drawn with cairo so they scale and need no image files.
#pragma once

#include "platform/pm.h"

#include <cairo.h>

namespace pm {

enum class MessageBoxIcon { None, Question, Information, Warning, Error };

// The icon an MB_* style asks for (MessageBoxIcon::None for MB_NOICON or an unknown one).
MessageBoxIcon icon_for_style(ULONG style);

// Draws `icon` in the square at x, y (top-left, cairo coordinates) of side `size`.
void draw_message_box_icon(cairo_t* cr, MessageBoxIcon icon, double x, double y, double size);

}  // namespace pm
