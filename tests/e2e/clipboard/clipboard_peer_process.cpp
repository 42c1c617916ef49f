// PeerProcess: the peer's stdout goes to a file the test reads.
#include "tests/e2e/clipboard/clipboard_peer_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

std::string sized_text(const std::string& seed, std::size_t size)
{
    std::string text = seed + ":";
    for (std::size_t i = 0; text.size() < size; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    text.resize(size);
    return text;
}

PeerProcess::PeerProcess(XSession& session, const std::string& name, const std::vector<std::string>& args)
{
    m_out = (std::filesystem::path(test_output_dir()) / (name + ".out")).string();
    std::ofstream(m_out, std::ios::trunc).close();
    std::vector<std::string> argv{CLIPBOARD_PEER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnOptions options;
    options.stdout_path = m_out;
    options.stderr_path = m_out + ".err";
    m_process = session.spawn(argv, options);
}

std::vector<std::string> PeerProcess::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(read_file(m_out));
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool PeerProcess::said(const std::string& line) const
{
    for (const std::string& l : lines())
        if (l == line || l.rfind(line + " ", 0) == 0)
            return true;
    return false;
}

bool PeerProcess::wait_said(const std::string& line, Clock::duration timeout) const
{
    return wait_until([&] { return said(line); }, timeout);
}

std::string write_test_file(const std::string& name, const std::string& bytes)
{
    const std::string path = (std::filesystem::path(test_output_dir()) / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

}  // namespace e2e
