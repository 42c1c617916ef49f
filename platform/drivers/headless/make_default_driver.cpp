// The headless build's default driver.
#include "platform/drivers/headless/headless_driver.h"

namespace pm {

std::unique_ptr<Driver> make_default_driver() { return std::make_unique<HeadlessDriver>(); }

}  // namespace pm
