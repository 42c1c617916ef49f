// Compile-only check: glib (as pango brings it into the controls), then the windowing API.
#include <glib.h>

#include "platform/pm.h"

// glib's gboolean values and the API's BOOL values are the same TRUE and FALSE.
static_assert(TRUE == 1 && FALSE == 0);
static_assert(static_cast<BOOL>(TRUE) == 1u);
