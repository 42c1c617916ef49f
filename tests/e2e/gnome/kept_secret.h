// A secret copy that mutter keeps for itself: the case both GNOME suites need, where the shell
// serves a password manager's text after it quit, without the password manager's hint.
#pragma once

#include "tests/e2e/support/child_process.h"
#include "tests/support/marker_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace e2e {

// mutter reads every new clipboard text to keep it, but keeps it only when that read ended before
// its owner quit. So an owner of a secret text holding marker `marker` (made by
// `own_secret(name)`, logging to test_output_dir()/name.log) quits a while after the shell read
// it, longer at each try, until `clipboard` reads that marker with the owner gone. False (with a
// failure) when it never did.
inline bool make_the_shell_keep(const ravlet_test::MarkerSet& markers, int marker,
                                const std::function<ChildProcess(const std::string& name)>& own_secret,
                                const std::function<std::string()>& clipboard)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const std::string name = "secret-" + std::to_string(attempt);
        ChildProcess password_manager = own_secret(name);
        if (!wait_until([&] {
                return read_file(test_output_dir() + "/" + name + ".log").find("served UTF8_STRING") !=
                       std::string::npos;
            })) {
            ADD_FAILURE() << "the shell did not read the secret owner's text";
            return false;
        }
        std::this_thread::sleep_for(attempt * 200ms);
        password_manager.stop();
        const bool kept = wait_until(
            [&] {
                std::string served = clipboard();
                const bool found = markers.occurs_in(marker, served);
                ravlet_test::wipe_text(served);
                return found;
            },
            3s);
        if (kept)
            return true;
    }
    return false;
}

}  // namespace e2e
