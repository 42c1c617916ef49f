// OtherUser: an unused user id, its home, and a copy of the program it may run.
#include "tests/e2e/support/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// A folder of its own in /tmp; empty when it cannot be made.
std::string make_folder(const char* prefix)
{
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    return mkdtemp(name.data()) ? name : std::string();
}

}  // namespace

OtherUser::OtherUser(const std::string& launcher)
{
    if (geteuid() != 0) {
        m_error = "only root can run programs as another user";
        return;
    }
    // 1. A user id far above those of real users and system accounts, one per test process.
    m_uid = static_cast<uid_t>(700000000 + getpid());
    // 2. The launcher and every program file beside it (the program, its display halves), in a
    //    folder everyone may read.
    m_copy = make_folder("ravlet-other-user-program");
    m_home = make_folder("ravlet-other-user-home");
    if (m_copy.empty() || m_home.empty() || chmod(m_copy.c_str(), 0755) != 0 ||
        chown(m_home.c_str(), m_uid, m_uid) != 0) {
        m_error = "cannot make the other user's folders";
        return;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(launcher).parent_path(), ec)) {
        if (!entry.is_regular_file() || (entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
            continue;
        const fs::path copy = fs::path(m_copy) / entry.path().filename();
        if (!fs::copy_file(entry.path(), copy, ec) || chmod(copy.c_str(), 0755) != 0) {
            m_error = "cannot copy " + entry.path().string() + " for the other user";
            return;
        }
    }
    m_program = (fs::path(m_copy) / fs::path(launcher).filename()).string();
    if (ec || access(m_program.c_str(), X_OK) != 0)
        m_error = "cannot copy the program for the other user";
}

OtherUser::~OtherUser()
{
    std::error_code ec;
    for (const std::string& folder : {m_copy, m_home, "/tmp/ravlet-" + std::to_string(m_uid)})
        if (!folder.empty() && m_uid != 0)
            fs::remove_all(folder, ec);
}

std::vector<std::string> OtherUser::command(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& env) const
{
    const std::string id = std::to_string(m_uid);
    std::vector<std::string> line = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    // Outside a login session: no runtime folder.
    line.insert(line.end(), {"env", "-u", "XDG_RUNTIME_DIR", "HOME=" + m_home});
    line.insert(line.end(), env.begin(), env.end());
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

}  // namespace e2e
