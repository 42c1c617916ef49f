// The desktop build's default driver: X11.
#include "platform/drivers/x11/x11_driver.h"

namespace pm {

std::unique_ptr<Driver> make_default_driver() { return x11::X11Driver::open(); }

}  // namespace pm
