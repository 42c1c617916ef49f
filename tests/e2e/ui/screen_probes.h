// Reading what a window shows from its pixels: rows of text in a list, and whether each item of
// a pull-down menu is drawn enabled or greyed.
#pragma once

#include "tests/e2e/support/x_session.h"

#include <vector>

namespace e2e {

// A run of pixel rows that hold something other than the background (a line of text, a
// highlighted item, a separator).
struct Band {
    int top = 0;
    int height = 0;
    bool highlighted = false;  // most of its pixels differ from the background (a selection bar)
    bool dark_text = false;    // it holds pixels of enabled text (dark on light, or white on a bar)
};

// The bands of `image`, ignoring `margin` columns at each side (borders, a scroll bar) and
// bands thinner than `min_height` (separators, focus lines).
std::vector<Band> find_bands(const Image& image, int margin, int min_height = 5);

// Rows of text that Ravlet's list shows in its main window `main`: the client area below the
// menu bar, without the borders and the scroll bar. -1 when the window cannot be read.
int ravlet_list_rows(XSession& session, XWindow main);

// The pull-down menu that is open (a viewable override-redirect window of the drop-down type),
// 0 for none.
XWindow open_pull_down(XSession& session);

// Enabled (true) or greyed (false) for each text item of a pull-down menu's image, top down.
std::vector<bool> menu_item_states(const Image& menu);

}  // namespace e2e
