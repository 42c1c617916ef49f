// What a screen reader sees of the desktop, for end-to-end tests: a11y_reader.py (pyatspi) on an
// AccessibilityBus, asked one command at a time, with every event it was told to listen to kept.
// Objects are named by path: the application's name and each index from it down, "app/0/1/3".
#pragma once

#include "tests/e2e/accessibility/accessibility_bus.h"
#include "tests/e2e/support/child_process.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Json = nlohmann::json;

// One answer of the reader: its result (see a11y_reader.py for each command's), or why not.
struct ReaderAnswer {
    bool ok = false;
    Json result;
    std::string error;
    explicit operator bool() const { return ok; }
};

class AccessibilityReader {
public:
    // Starts the reader on the bus and waits until it is ready; ok() tells whether it is.
    explicit AccessibilityReader(const AccessibilityBus& bus);
    // Ends the reader.
    ~AccessibilityReader();
    AccessibilityReader(const AccessibilityReader&) = delete;
    AccessibilityReader& operator=(const AccessibilityReader&) = delete;

    bool ok() const { return m_ready; }
    // What went wrong last: a failed start, a command's error, a reader that did not answer.
    const std::string& error() const { return m_error; }

    // Sends one command and waits for its answer until the deadline; an answer that is not ok
    // when the command failed or the reader did not answer in time.
    ReaderAnswer ask(const std::vector<std::string>& command, Clock::duration timeout = 20s);

    // --- The commands, each the result of its answer, nothing on failure (error() says why) ---
    // The desktop's applications: name, pid, toolkit, child_count, children [[role, name]...].
    std::optional<Json> applications();
    // Waits until the application is on the desktop with a window (its summary, as above).
    std::optional<Json> wait_for_application(const std::string& name, Clock::duration timeout = 10s);
    // The object at `path` with all its descendants ("children"), or without them (node).
    std::optional<Json> tree(const std::string& path);
    std::optional<Json> node(const std::string& path);
    // The first object below `path` (depth first, itself included) of the role and name.
    std::optional<Json> find(const std::string& path, const std::string& role, const std::string& name = {});
    // Waits until find() finds it.
    std::optional<Json> wait_for(const std::string& path, const std::string& role, const std::string& name = {},
                                 Clock::duration timeout = 10s);
    // The deepest object below `path` with the focused state.
    std::optional<Json> focused(const std::string& path);
    // Does the object's action, named or by index; false when it could not be done.
    bool action(const std::string& path, const std::string& action);
    // Replaces the text of an editable object, or inserts at a character offset.
    bool set_text(const std::string& path, const std::string& text);
    bool insert_text(const std::string& path, int offset, const std::string& text);
    // From now on the reader keeps the events of these types (or of types they begin, as
    // "object:state-changed" or "window"); false when it could not listen.
    bool listen(const std::vector<std::string>& types);
    // The serial of the last event received after everything the application (when named) did
    // before this call; an event after a later action has a higher serial. -1 on failure.
    long mark(const std::string& application = {});

    // --- Events --------------------------------------------------------------------------------
    // Each event: serial, type, detail1, detail2, any_data (text), any_data_object and source
    // (role, name, path of the objects), as the reader gave them.
    std::vector<Json> events_after(long serial);
    // Waits for an event after `serial` that `matches`; the first such, nothing by the deadline.
    std::optional<Json> wait_for_event(long serial, const std::function<bool(const Json&)>& matches,
                                       Clock::duration timeout = 10s);

private:
    bool alive();
    void take_output();
    void fail(std::string error) { m_error = std::move(error); }
    std::optional<Json> result(const std::vector<std::string>& command, Clock::duration timeout = 20s);

    std::string m_out_path;
    std::string m_err_path;
    int m_commands = -1;           // the write end of the reader's standard input
    int m_commands_read_end = -1;  // its read end, kept (see CommandPipe)
    ChildProcess m_reader;
    std::size_t m_read = 0;  // how much of its output has been taken
    std::string m_partial;   // a line of it not yet complete
    int m_sent = 0;
    std::map<int, Json> m_answers;
    std::vector<Json> m_events;
    bool m_ready = false;
    std::string m_error;
};

// An event matcher: of this type, from a source of this role and (when given) name.
std::function<bool(const Json&)> event_of(const std::string& type, const std::string& role = {},
                                          const std::string& name = {});

}  // namespace e2e
