// The suite's shell, as a GoogleTest environment: made before the first test, ended after the last.
#include "tests/e2e/gnome/shared_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

namespace {

class SharedShell : public ::testing::Environment {
public:
    void SetUp() override
    {
        session = std::make_unique<GnomeSession>(std::vector<std::string>{RAVLET_EXTENSION, PROBE_EXTENSION});
    }
    void TearDown() override { session.reset(); }
    std::unique_ptr<GnomeSession> session;
};

SharedShell* const g_shell = static_cast<SharedShell*>(::testing::AddGlobalTestEnvironment(new SharedShell));

}  // namespace

GnomeSession& shared_gnome_session() { return *g_shell->session; }

}  // namespace e2e
