// Turns a history entry into the one line the main window's list shows for it.
#pragma once

#include <cstddef>

// Writes text's summary line into out (out_size bytes): whitespace runs folded to one space, at
// most 80 characters (and at most out_size - 4), "..." when the text was cut. Cannot fail; with
// out_size below 4 it writes only an empty line, and nothing at all when out_size is 0.
void make_summary(const char* text, char* out, std::size_t out_size);
