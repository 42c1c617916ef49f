// The X11 driver's error handling against a real server: requests on a window that does not
// exist fail inside a trap, are reported (and survived) outside one, and the errors of a trap
// that has ended are still its own.
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include "platform/drivers/x11/connection/x11_error_trap.h"

namespace e2e {
namespace {

using pm::x11::ErrorTrap;

// An id no client has: the server answers requests on it with BadWindow.
constexpr Window k_no_window = 0x7FFFFF0;

class X11ErrorTrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver's handlers first: the session then keeps them.
        pm::x11::install_error_handlers();
        session = std::make_unique<XSession>(XSession::Options{.window_manager = false});
        ASSERT_TRUE(session->ok()) << session->error();
        display = session->display();
    }

    std::unique_ptr<XSession> session;
    Display* display = nullptr;
};

TEST_F(X11ErrorTrap, ARequestOnAMissingWindowFailsInsideTheTrapAndNothingIsReported)
{
    ::testing::internal::CaptureStderr();
    {
        ErrorTrap trap(display);
        XMapWindow(display, k_no_window);
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.error_code(), BadWindow);
    }
    {
        ErrorTrap trap(display);
        XSync(display, False);
        EXPECT_FALSE(trap.failed()) << "a trap with no failing request";
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(X11ErrorTrap, AnErrorOutsideATrapIsReportedAndTheProcessGoesOn)
{
    ::testing::internal::CaptureStderr();
    XMapWindow(display, k_no_window);
    XSync(display, False);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("X error 3 on request 8.0"), std::string::npos) << err;
    // Still connected and working.
    EXPECT_TRUE(session->viewable(session->root()));
}

TEST_F(X11ErrorTrap, TheLateErrorOfAnEndedTrapIsNotReported)
{
    ::testing::internal::CaptureStderr();
    {
        ErrorTrap trap(display);
        XMapWindow(display, k_no_window);
        // Ends without asking the server: the error arrives after the trap is gone.
    }
    XSync(display, False);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(X11ErrorTrap, NestedTrapsEachKeepTheirOwnErrors)
{
    ErrorTrap outer(display);
    {
        ErrorTrap inner(display);
        XMapWindow(display, k_no_window);
        EXPECT_TRUE(inner.failed());
    }
    EXPECT_FALSE(outer.failed()) << "the inner trap's error is not the outer one's";
    XUnmapWindow(display, k_no_window);
    EXPECT_TRUE(outer.failed());
}

}  // namespace
}  // namespace e2e
