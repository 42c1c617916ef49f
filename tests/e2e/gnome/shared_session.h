// The one headless GNOME Shell of the GNOME suite, shared by its tests (starting it takes seconds),
// with Ravlet's extension (the build tree's, starting the build tree's Ravlet) and the tests'
// probe extension enabled.
#pragma once

#include "tests/e2e/gnome/gnome_session.h"

namespace e2e {

// The session, started before the first test and ended after the last.
GnomeSession& shared_gnome_session();

}  // namespace e2e
