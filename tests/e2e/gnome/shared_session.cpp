// The suite's shell and its remote input, as a GoogleTest environment: made before the first test,
// ended after the last.
#include "tests/e2e/gnome/shared_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace e2e {

namespace {

namespace fs = std::filesystem;

class SharedShell : public ::testing::Environment {
public:
    void SetUp() override
    {
        session = std::make_unique<GnomeSession>(std::vector<std::string>{RAVLET_EXTENSION, PROBE_EXTENSION});
        if (!session->ok())
            return;
        // The input program runs as the shell's user and takes its steps from a folder of its own.
        folder = session->home() + "/remote-input";
        struct stat home {};
        if (mkdir(folder.c_str(), 0700) != 0 || stat(session->home().c_str(), &home) != 0 ||
            chown(folder.c_str(), home.st_uid, home.st_gid) != 0)
            return;
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/remote-input.log";
        input = session->spawn_in_session({REMOTE_INPUT, folder}, options);
        ready = wait_until([&] { return fs::exists(folder + "/ready") || !input.running(); }, 20s) && input.running();
    }
    void TearDown() override
    {
        input.stop();
        session.reset();
    }

    std::unique_ptr<GnomeSession> session;
    ChildProcess input;
    std::string folder;
    bool ready = false;
    int runs = 0;
};

SharedShell* const g_shell = static_cast<SharedShell*>(::testing::AddGlobalTestEnvironment(new SharedShell));

}  // namespace

GnomeSession& shared_gnome_session() { return *g_shell->session; }

bool remote_input(const std::vector<std::string>& steps)
{
    SharedShell& shell = *g_shell;
    if (!shell.ready || !shell.input.running())
        return false;
    char name[16];
    std::snprintf(name, sizeof name, "%04d", shell.runs++);
    const std::string base = shell.folder + "/" + name;
    {
        std::ofstream out(base + ".writing");
        for (const std::string& step : steps)
            out << step << '\n';
    }
    // Renamed whole: the program never reads a run half written.
    std::error_code error;
    fs::rename(base + ".writing", base + ".steps", error);
    return !error && wait_until([&] { return fs::exists(base + ".done") || !shell.input.running(); }, 20s) &&
           fs::exists(base + ".done");
}

}  // namespace e2e
