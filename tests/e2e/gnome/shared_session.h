// The one headless GNOME Shell of the GNOME suite, shared by its tests (starting it takes seconds),
// with Ravlet's extension (the build tree's, starting the build tree's Ravlet) and the tests'
// probe extension enabled, and one remote-desktop session that types and clicks for the tests
// (remote_input.py): the seat has its keyboard and pointer before any Ravlet starts, as a
// desktop's seat has.
#pragma once

#include "tests/e2e/gnome/gnome_session.h"

#include <string>
#include <vector>

namespace e2e {

// The session, started before the first test and ended after the last.
GnomeSession& shared_gnome_session();

// Sends `steps` ("key:ctrl+c", "move:X,Y", "press:1", see remote_input.py) through the suite's
// remote-desktop session and returns once they were sent; false when that session does not run
// or did not send them in time.
bool remote_input(const std::vector<std::string>& steps);

}  // namespace e2e
