// The test programs' driver choice: a WinInitialize that no test gave a driver runs headless.
#include "platform/drivers/headless/headless_driver.h"

namespace pm {

std::unique_ptr<Driver> open_display_driver() { return std::make_unique<HeadlessDriver>(); }

// Without a display there is no other instance to find and nothing to prepare: a test installs
// the driver it drives.
DesktopStart desktop_start(DesktopOptions) { return DesktopStart::Run; }

}  // namespace pm
