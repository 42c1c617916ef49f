// Compile-only check: the X11 headers the driver uses, then the window system's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include "platform/drivers/driver.h"
#include "platform/pm.h"

// Xlib's True/False and the window system's TRUE/FALSE mean the same once both are seen.
static_assert(TRUE == True && FALSE == False);
static_assert(pm::DriverEvent::Kind::FocusGained != pm::DriverEvent::Kind::FocusLost);
