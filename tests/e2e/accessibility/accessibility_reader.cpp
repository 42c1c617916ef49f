// The C++ end of a11y_reader.py: commands down a pipe, answers and events up through a file.
#include "tests/e2e/accessibility/accessibility_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// The reader's standard input is a pipe whose read end this process keeps open too: should the
// reader end, a command written to it fills the pipe instead of raising SIGPIPE in the test.
struct CommandPipe {
    // Both ends stay -1 when the pipe could not be made, which the constructor tests for.
    int read = -1;
    int write = -1;
};

CommandPipe open_command_pipe()
{
    int fds[2];
    // Close-on-exec also keeps the write end out of the reader: with a copy of it open there, the
    // reader would never see the end of its input when the destructor closes this one.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // Only the write end is non-blocking, so a full pipe makes write() fail at once instead of
    // hanging the test.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return {fds[0], fds[1]};
}

}  // namespace

// On an early return or a failed start m_ready stays false, and ask() then refuses each command
// with "no reader".
AccessibilityReader::AccessibilityReader(const AccessibilityBus& bus)
{
    const CommandPipe pipe = open_command_pipe();
    if (pipe.write < 0) {
        fail("no pipe for the reader's commands");
        return;
    }
    m_commands = pipe.write;
    SpawnOptions options;
    options.env = bus.environment();
    // The child opens the pipe's read end again by its number, which it still has until it
    // executes the reader (close-on-exec), so the end lands on its standard input.
    options.stdin_path = "/proc/self/fd/" + std::to_string(pipe.read);
    m_out_path = test_output_dir() + "/reader.out";
    m_err_path = test_output_dir() + "/reader.err";
    options.stdout_path = m_out_path;
    options.stderr_path = m_err_path;
    m_reader = ChildProcess::spawn({RAVLET_ATSPI_PYTHON, A11Y_READER}, options);
    // Held until the destructor, after the reader has ended.
    m_commands_read_end = pipe.read;
    // The wait also stops when the reader ends, so a crash at startup does not cost the full 20
    // seconds; the last m_ready tells the two outcomes apart.
    m_ready = wait_until(
                  [&] {
                      take_output();
                      return m_ready || !alive();
                  },
                  20s) &&
              m_ready;
    if (!m_ready)
        fail("the reader did not start: " + read_file(m_err_path));
}

AccessibilityReader::~AccessibilityReader()
{
    // The end of its input ends the reader; stop() ends one that is stuck in a call.
    if (m_commands >= 0)
        close(m_commands);
    // The read end still open here does not delay the end of input, which depends on write ends
    // alone. The reader gets two seconds to leave by itself before stop().
    m_reader.wait_for_exit(2s);
    m_reader.stop();
    if (m_commands_read_end >= 0)
        close(m_commands_read_end);
}

bool AccessibilityReader::alive() { return m_reader.pid() > 0 && !m_reader.wait_for_exit(Clock::duration::zero()); }

// Sorts the reader's new output into answers, events and the ready sign. It runs only when a
// caller polls, so m_events grows only during such calls.
void AccessibilityReader::take_output()
{
    std::ifstream in(m_out_path, std::ios::binary);
    // The file is opened anew each time and read from the first byte not yet taken.
    in.seekg(static_cast<std::streamoff>(m_read));
    const std::string more{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    m_read += more.size();
    m_partial += more;
    std::size_t start = 0;
    for (std::size_t end; (end = m_partial.find('\n', start)) != std::string::npos; start = end + 1) {
        // Parsing without exceptions lets a line that is not a JSON object be passed over.
        const Json line = Json::parse(m_partial.substr(start, end - start), nullptr, false);
        if (line.is_discarded() || !line.is_object())
            continue;
        if (line.contains("answer"))
            m_answers[line["answer"].get<int>()] = line;
        else if (line.contains("event"))
            m_events.push_back(line["event"]);
        else if (line.contains("ready"))
            m_ready = true;
    }
    // Keeps the unfinished tail for the next call: after "{..}\n{\"ev" the first line is handled
    // and "{\"ev" waits for its rest.
    m_partial.erase(0, start);
}

ReaderAnswer AccessibilityReader::ask(const std::vector<std::string>& command, Clock::duration timeout)
{
    ReaderAnswer answer;
    if (!m_ready) {
        answer.error = "no reader";
        fail(answer.error);
        return answer;
    }
    const std::string line = Json(command).dump() + "\n";
    // A short write counts as failure too, as half a line is no command.
    if (write(m_commands, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        answer.error = "the reader takes no commands (it ended?)";
        fail(answer.error);
        return answer;
    }
    // Counted only once the whole line is written, as this number has to match the "answer" number
    // that comes back. An answer arriving after its timeout is stored under its own number and
    // cannot pass for a later command's.
    const int number = ++m_sent;
    const bool answered = wait_until(
        [&] {
            take_output();
            return m_answers.contains(number) || !alive();
        },
        timeout);
    // The reader may have written its answer and ended between the last take_output() and alive(),
    // so the file is read once more.
    take_output();
    if (!answered || !m_answers.contains(number)) {
        answer.error = Json(command).dump() + ": no answer from the reader: " + read_file(m_err_path);
        fail(answer.error);
        return answer;
    }
    const Json& reply = m_answers[number];
    answer.ok = reply.value("ok", false);
    if (answer.ok)
        answer.result = reply["result"];
    else
        answer.error = Json(command).dump() + ": " + reply.value("error", std::string("failed"));
    if (!answer.ok)
        fail(answer.error);
    return answer;
}

std::optional<Json> AccessibilityReader::result(const std::vector<std::string>& command, Clock::duration timeout)
{
    ReaderAnswer answer = ask(command, timeout);
    if (!answer)
        return std::nullopt;
    return std::move(answer.result);
}

std::optional<Json> AccessibilityReader::applications() { return result({"apps"}); }

std::optional<Json> AccessibilityReader::wait_for_application(const std::string& name, Clock::duration timeout)
{
    // The reader gets the time limit as text, 3s as "3.000000", while this side waits 10 seconds
    // longer so that the reader's own error can arrive first.
    const double seconds = std::chrono::duration<double>(timeout).count();
    return result({"wait-app", name, std::to_string(seconds)}, timeout + 10s);
}

std::optional<Json> AccessibilityReader::tree(const std::string& path) { return result({"tree", path}); }
std::optional<Json> AccessibilityReader::node(const std::string& path) { return result({"node", path}); }

std::optional<Json> AccessibilityReader::find(const std::string& path, const std::string& role, const std::string& name)
{
    // An empty name is left out of the command, not sent as a name to match.
    if (name.empty())
        return result({"find", path, role});
    return result({"find", path, role, name});
}

std::optional<Json> AccessibilityReader::wait_for(const std::string& path, const std::string& role,
                                                  const std::string& name, Clock::duration timeout)
{
    // Each failed try sets error(), and a later success does not clear it. A find() under way has
    // its own 20 second limit, so the wait can outlast the timeout.
    std::optional<Json> found;
    wait_until([&] { return (found = find(path, role, name)).has_value(); }, timeout);
    return found;
}

std::optional<Json> AccessibilityReader::focused(const std::string& path) { return result({"focused", path}); }

bool AccessibilityReader::action(const std::string& path, const std::string& action)
{
    const auto done = result({"action", path, action});
    return done && (*done)["done"] == true;
}

bool AccessibilityReader::set_text(const std::string& path, const std::string& text)
{
    const auto done = result({"set-text", path, text});
    return done && (*done)["done"] == true;
}

bool AccessibilityReader::insert_text(const std::string& path, int offset, const std::string& text)
{
    const auto done = result({"insert-text", path, std::to_string(offset), text});
    return done && (*done)["done"] == true;
}

bool AccessibilityReader::listen(const std::vector<std::string>& types)
{
    std::vector<std::string> command = {"listen"};
    command.insert(command.end(), types.begin(), types.end());
    return result(command).has_value();
}

long AccessibilityReader::mark(const std::string& application)
{
    const auto marked = application.empty() ? result({"mark"}) : result({"mark", application});
    // Check for -1 before using the mark: events_after(-1) also lets through events from before
    // the call.
    return marked ? (*marked)["serial"].get<long>() : -1;
}

std::vector<Json> AccessibilityReader::events_after(long serial)
{
    take_output();
    std::vector<Json> events;
    for (const Json& event : m_events) {
        // Strictly greater: after mark 7 the first event returned is 8. One without a serial
        // counts as 0.
        if (event.value("serial", 0L) > serial)
            events.push_back(event);
    }
    return events;
}

std::optional<Json> AccessibilityReader::wait_for_event(long serial, const std::function<bool(const Json&)>& matches,
                                                        Clock::duration timeout)
{
    // Each poll goes through the events after the serial again from the first, so one that came
    // before this call is found too, and `matches` can see the same event many times.
    std::optional<Json> found;
    wait_until(
        [&] {
            for (const Json& event : events_after(serial)) {
                if (matches(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::function<bool(const Json&)> event_of(const std::string& type, const std::string& role, const std::string& name)
{
    // Captured by copy, since the matcher outlives the arguments. The type must be equal in full,
    // unlike the beginnings listen() takes; an empty role or name matches any.
    return [=](const Json& event) {
        const Json source = event.value("source", Json::object());
        return event.value("type", std::string()) == type &&
               (role.empty() || source.value("role", std::string()) == role) &&
               (name.empty() || (source["name"].is_string() && source["name"] == name));
    };
}

}  // namespace e2e
