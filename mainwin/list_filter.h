// Type-to-filter in the main window: typed characters go into a one-line filter field at the
// bottom of the client, and the list shows only the entries whose text contains the filter.
#pragma once

#include "platform/pm.h"

inline constexpr ULONG ID_FILTER_FIELD = 21;
// Most bytes of a filter; a buffer for it has one more.
inline constexpr LONG FILTER_TEXT_LIMIT = 255;

// The filter field, a one-line multi-line edit shown only while a filter is typed; 0 until
// created.
extern HWND g_filter_field;

// Creates the hidden filter field in `client` and subclasses the list box, so that typed
// characters go to the filter instead of the list box's first-letter selection. Does nothing
// without a list box; without a field the list box keeps its own keys.
void filter_setup(HWND client);

// True while a filter is typed (the field is shown).
bool filter_active();

// Copies the filter into `buffer` of `size` bytes (at most FILTER_TEXT_LIMIT + 1 are needed); ""
// without one.
void filter_text(char* buffer, LONG size);

// True when `text` contains `filter` after case folding (an empty filter is in every text).
bool filter_matches(const char* text, const char* filter);

// Empties the filter: the field goes and the whole list returns with the selected entry still
// selected. Does nothing without a filter.
void filter_clear(HWND client);

// The field's text changed: the list shows the matches, the newest one selected; an empty filter
// takes the field away.
void filter_changed(HWND client);

// Places the list and, while a filter is typed, the field below it: the two fill the client.
void layout_client(HWND client);
