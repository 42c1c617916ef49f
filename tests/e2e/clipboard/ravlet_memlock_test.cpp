// The real ravlet run by an ordinary user whose lock limit refuses the text arena's pages: it
// says so once on stderr and captures as always. Root ignores the limit, so a root test runs
// ravlet as `nobody`.
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/screen_probes.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

constexpr const char* k_lock_refused = "ravlet: cannot lock text memory against swap: ";

// How many times `needle` occurs in `text`.
int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class RavletMemlock : public XSessionTest {};

TEST_F(RavletMemlock, AnUnprivilegedUserWithoutLockRightsIsToldOnceAndTextsAreStillCaptured)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer turns mlock into nothing, so no lock is ever refused";
#endif
    // 1. Who runs ravlet: this user when it is not root, else `nobody`, which must be able to
    //    read and run a copy of the program (the build tree may be closed to it).
    std::vector<std::string> argv = {"prlimit", "--memlock=0:0"};
    const std::string work = test_output_dir() + "/memlock";
    std::filesystem::create_directories(work);
    std::string program = RAVLET_BINARY;
    if (getuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0)
            GTEST_SKIP() << "no unprivileged user to run ravlet as (root ignores the lock limit)";
        char dir_template[] = "/tmp/ravlet-memlock-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        const std::string dir = dir_template;
        // The launcher, the program it starts and the program's display half, side by side as
        // in the build tree.
        program = dir + "/ravlet";
        std::filesystem::copy_file(RAVLET_BINARY, program);
        const std::filesystem::path program_dir = std::filesystem::path(RAVLET_PROGRAM_BINARY).parent_path();
        for (const char* beside : {"ravlet-program", "ravlet-display.so", "ravlet-display-x11.so"})
            std::filesystem::copy_file(program_dir / beside, dir + "/" + beside);
        chmod(dir.c_str(), 0755);
        for (const char* file : {"ravlet", "ravlet-program", "ravlet-display.so", "ravlet-display-x11.so"})
            chmod((dir + "/" + file).c_str(), 0755);
        argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                 "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"});
    }
    argv.push_back(program);

    // 2. Started with a lock limit of 0.
    SpawnOptions options;
    options.stderr_path = work + "/ravlet.stderr";
    options.env["HOME"] = "/tmp";
    ChildProcess ravlet = session->spawn(argv, options);
    ASSERT_TRUE(ravlet.running());
    auto main = session->wait_for_window("Ravlet6");
    ASSERT_TRUE(main) << "ravlet did not start under a lock limit of 0: " << file_text(options.stderr_path);

    // 3. Texts are captured: the arena's pages are there, only unlocked. Twelve texts of
    //    15,000 bytes take more than one of the arena's chunks, so pages are mapped more than once.
    for (int rows = 1; rows <= 12; ++rows) {
        const std::string text = "captured without the lock " + std::to_string(rows) + std::string(15000, 'x');
        ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, text).exit_code, 0);
        ASSERT_TRUE(wait_until([&] { return ravlet_list_rows(*session, *main) == rows; }))
            << "copy " << rows << " was not captured";
    }
    EXPECT_TRUE(ravlet.running());

    // 4. The refusal said once, however many times pages were mapped.
    const std::string stderr_text = file_text(options.stderr_path);
    EXPECT_EQ(occurrences(stderr_text, k_lock_refused), 1) << stderr_text;
    if (getuid() == 0)
        std::filesystem::remove_all(std::filesystem::path(program).parent_path());
}

}  // namespace
}  // namespace e2e
