// Another user of the machine, for tests of what one user's processes may do to another's
// Ravlet: a user id nobody else has, a home of its own, and a copy of the desktop program it may
// run (the build tree may be closed to it). Only root can run programs as another user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class OtherUser {
public:
    // A new user with a copy of the launcher `launcher` and the program files beside it; not
    // ok() when this process is not root or the copy failed (error() says which).
    explicit OtherUser(const std::string& launcher);
    // Removes the copy, the home and the user's private folder in /tmp.
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    uid_t uid() const { return m_uid; }
    // The copy of the launcher.
    const std::string& program() const { return m_program; }
    // The command line that runs `argv` as this user, outside a login session (no runtime
    // folder), with its home and the extra environment `env` ("NAME=value" each).
    std::vector<std::string> command(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env = {}) const;

private:
    uid_t m_uid = 0;
    std::string m_error;
    std::string m_copy;
    std::string m_home;
    std::string m_program;
};

}  // namespace e2e
