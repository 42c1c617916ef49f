// Compile-only check: the windowing API, then glib (as pango brings it into the controls).
#include "platform/pm.h"

#include <glib.h>

// glib's gboolean values and the API's BOOL values are the same TRUE and FALSE.
static_assert(TRUE == 1 && FALSE == 0);
static_assert(static_cast<BOOL>(TRUE) == 1u);
