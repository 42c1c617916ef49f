// Sending, posting and the order of WinGetMsg.
#include "tests/support/headless_session.h"

#include <gtest/gtest.h>

TEST(Messages, Placeholder)
{
    ravlet_test::HeadlessSession s;
    EXPECT_TRUE(s.ok());
}
