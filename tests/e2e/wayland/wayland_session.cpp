// The headless sway session of the Wayland end-to-end tests.
#include "tests/e2e/wayland/wayland_session.h"

#include <cairo.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// The output's size; Ravlet's main window is tiled to fill it.
constexpr int k_output_width = 1024;
// Both sizes are in surface pixels. The configuration multiplies them by the session's scale, so
// at scale 2 the output's mode is 2048x1536 while windows are still laid out on 1024x768.
constexpr int k_output_height = 768;

// Prints one line per window of sway's tree: app_id, title, x, y, width, height, focused,
// visible, separated by tabs.
constexpr const char* k_tree_script = R"(
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        r, w = node["rect"], node["window_rect"]
        print("\t".join([str(node.get("app_id") or ""), str(node.get("name") or ""),
                         str(r["x"] + w["x"]), str(r["y"] + w["y"]), str(w["width"]), str(w["height"]),
                         str(int(bool(node.get("focused")))), str(int(bool(node.get("visible"))))]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
)";

}  // namespace

// Every early return leaves m_ok false and the reason in m_error; only the last step can set m_ok.
// m_dir is filled as soon as the folder exists, so the destructor removes it even after a later
// step fails.
WaylandSession::WaylandSession(Options session)
{
    // 1. A folder of its own: the runtime folder of sway (mode 0700, owned by whoever runs it),
    //    the clients' runtime folder, and the configuration.
    char tmpl[] = "/tmp/ravlet-sway-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    if (!mkdtemp(tmpl)) {
        m_error = "cannot make the session's folder";
        return;
    }
    m_dir = tmpl;
    // mkdtemp makes the folder 0700. Sway running as nobody must be able to pass through it to
    // reach its runtime folder and the configuration.
    chmod(m_dir.c_str(), 0755);
    m_runtime = m_dir + "/sway";
    m_client_dir = m_dir + "/client";
    mkdir(m_runtime.c_str(), 0700);
    mkdir(m_client_dir.c_str(), 0700);
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        // sway refuses root: it runs as nobody, and the root clients reach its socket anyway.
        const passwd* user = getpwnam("nobody");
        if (!user) {
            m_error = "no user 'nobody' to run sway as";
            return;
        }
        // The folder was made by root with mode 0700, so without the new owner sway could not
        // create its sockets in it.
        if (chown(m_runtime.c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_error = "cannot give sway its runtime folder";
            return;
        }
        prefix = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                  "--clear-groups"};
    }
    const std::string config = m_dir + "/config";
    {
        // The stream lives in a block of its own, so that the file is flushed and closed before
        // sway is started and reads it.
        std::ofstream out(config);
        // Activation requests focus the window (sway's default only marks it urgent); no borders,
        // so that a window's content is the rectangle sway reports.
        out << "focus_on_window_activation focus\n"
            << "output HEADLESS-1 resolution " << k_output_width * session.scale << "x"
            << k_output_height * session.scale << " scale " << session.scale << "\n"
            << "default_border none\n"
            << "default_floating_border none\n";
        // Xwayland only when asked for. It lets in only sway's user (nobody): a program sway
        // starts lets the test's user in too, then tells the test the display.
        if (session.xwayland) {
            // getpwuid may reuse the record getpwnam returned; the ids of nobody are already
            // copied into the prefix by now.
            const passwd* me = getpwuid(geteuid());
            out << "xwayland enable\n"
                << "exec sh -c 'xhost +si:localuser:" << (me ? me->pw_name : "root")
                << " && echo $DISPLAY > $XDG_RUNTIME_DIR/x-display'\n";
        } else
            out << "xwayland disable\n";
    }
    // Sway may run as another user, so the file must be readable whatever umask the tests run
    // with.
    chmod(config.c_str(), 0644);

    // 2. sway itself: headless, software rendering, no input devices.
    SpawnOptions options;
    options.env = {{"XDG_RUNTIME_DIR", m_runtime},
                   {"WLR_BACKENDS", "headless"},
                   {"WLR_RENDERER", "pixman"},
                   {"WLR_LIBINPUT_NO_DEVICES", "1"},
                   {"HOME", m_dir},
                   {"WAYLAND_DISPLAY", ""},
                   {"DISPLAY", ""},
                   {"SWAYSOCK", ""}};
    const std::string out_dir = test_output_dir();
    if (!out_dir.empty())
        options.stderr_path = out_dir + "/sway.log";
    // The command, its options and the Xwayland choice are kept as members because start_sway
    // reads them, both here and on each restart. They must be set before it is called.
    m_sway_argv = prefix;
    m_sway_argv.insert(m_sway_argv.end(), {"sway", "-c", config});
    m_sway_options = options;
    m_xwayland = session.xwayland;
    m_ok = start_sway();
}

bool WaylandSession::start_sway()
{
    // On a restart these still hold the paths of the sway before; left in place, they would
    // satisfy the wait below before the new sockets exist.
    m_socket.clear();
    m_ipc.clear();
    m_sway = ChildProcess::spawn(m_sway_argv, m_sway_options);
    if (!m_sway.running()) {
        m_error = "cannot start sway";
        return false;
    }
    // 3. Ready once both its sockets exist and it answers on IPC.
    const bool ready = wait_until(
        [&] {
            for (const auto& entry : fs::directory_iterator(m_runtime)) {
                const std::string name = entry.path().filename();
                // The lock file lies beside the socket and shares its prefix: "wayland-1" is
                // taken, "wayland-1.lock" is not.
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    m_socket = entry.path();
                if (name.rfind("sway-ipc.", 0) == 0)
                    m_ipc = entry.path();
            }
            return !m_socket.empty() && !m_ipc.empty() && m_sway.running();
        },
        20s);
    if (!ready) {
        m_error = "sway did not start (see sway.log)";
        return false;
    }
    // A socket file can exist before sway serves it, so a harmless request is repeated until one
    // succeeds.
    if (!wait_until([&] { return run({"swaymsg", "-s", m_ipc, "-t", "get_version"}).exit_code == 0; })) {
        m_error = "sway does not answer on its IPC socket";
        return false;
    }
    if (m_xwayland) {
        const std::string told = m_runtime + "/x-display";
        // The script in the configuration writes this file only after xhost succeeded, so a
        // display name here means that the test's user is let in. The shell creates the file
        // before echo fills it, hence an empty text counts as not yet told.
        wait_until([&] {
            m_x_display = read_file(told);
            if (!m_x_display.empty() && m_x_display.back() == '\n')
                m_x_display.pop_back();
            return !m_x_display.empty();
        });
        if (m_x_display.empty()) {
            m_error = "sway started no Xwayland (see sway.log)";
            return false;
        }
    }
    return true;
}

void WaylandSession::stop_compositor() { m_sway.stop(); }

// The outcome is in the return value and error(); ok() keeps telling how the first start went.
bool WaylandSession::restart_compositor()
{
    // A sway that ends on SIGTERM removes its socket and lock, so the next one takes the same name:
    // its clients find it where they found the first.
    const std::string socket = m_socket;
    // The old path was copied first, because start_sway clears m_socket.
    stop_compositor();
    if (!start_sway())
        return false;
    // Only the Wayland socket has to keep its name. The IPC socket's name contains sway's process
    // id, so m_ipc changes and a client started earlier holds the old SWAYSOCK.
    if (m_socket != socket) {
        m_error = "the new sway took another socket: " + m_socket;
        return false;
    }
    return true;
}

// Leftover clients go first, then sway, and the folder last, when sway no longer uses it.
WaylandSession::~WaylandSession()
{
    for (pid_t group : m_leftover_groups)
        kill(-group, SIGKILL);
    m_sway.stop();
    if (!m_dir.empty()) {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
}

std::map<std::string, std::string> WaylandSession::client_env() const
{
    // libwayland takes an absolute WAYLAND_DISPLAY as it is. A bare name would be looked up in
    // XDG_RUNTIME_DIR, which for clients is a different folder from the one with sway's socket.
    return {{"WAYLAND_DISPLAY", m_socket},
            {"XDG_RUNTIME_DIR", m_client_dir},
            {"DISPLAY", m_x_display},
            {"SWAYSOCK", m_ipc},
            {"XDG_ACTIVATION_TOKEN", ""}};
}

ChildProcess WaylandSession::spawn(const std::vector<std::string>& argv, SpawnOptions options)
{
    // emplace keeps an entry that is already there, so a variable set by the caller wins over the
    // session's.
    for (const auto& [name, value] : client_env())
        options.env.emplace(name, value);
    return ChildProcess::spawn(argv, options);
}

RunResult WaylandSession::run(const std::vector<std::string>& argv, const std::string& input, Clock::duration timeout)
{
    RunResult result = run_program(argv, input, client_env(), timeout);
    // Only positive ids are kept: the destructor passes the negated id to kill, and 0 would signal
    // the test's own process group.
    if (result.group > 0)
        m_leftover_groups.push_back(result.group);
    return result;
}

bool WaylandSession::wtype(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).exit_code == 0;
}

bool WaylandSession::command(const std::string& what) { return run({"swaymsg", "-s", m_ipc, what}).exit_code == 0; }

// Sway's JSON tree goes through the Python script, which turns it into one line of tab-separated
// cells per window. A failed swaymsg gives the same empty list as a session without windows.
std::vector<SwayWindow> WaylandSession::windows()
{
    std::vector<SwayWindow> found;
    const RunResult tree = run({"swaymsg", "-s", m_ipc, "-t", "get_tree", "-r"});
    if (tree.exit_code != 0)
        return found;
    const RunResult lines = run_program({"python3", "-c", k_tree_script}, tree.out);
    std::istringstream in(lines.out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> field;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            field.push_back(cell);
        // An empty app_id still leaves its cell, so a normal line has eight. A title with a tab in
        // it gives nine, and that window is left out rather than read with shifted cells.
        if (field.size() != 8)
            continue;
        found.push_back({field[0], field[1], std::stoi(field[2]), std::stoi(field[3]), std::stoi(field[4]),
                         std::stoi(field[5]), field[6] == "1", field[7] == "1"});
    }
    return found;
}

// Asks sway anew on each call, so it can be polled; both names must match exactly, and the first
// match in tree order is returned.
std::optional<SwayWindow> WaylandSession::window(const std::string& app_id, const std::string& title)
{
    for (const SwayWindow& w : windows())
        if (w.app_id == app_id && w.title == title)
            return w;
    return std::nullopt;
}

std::optional<Image> WaylandSession::capture(int x, int y, int width, int height)
{
    const std::string path = m_dir + "/capture.png";
    const std::string geometry =
        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    // The area is written as grim expects it: x 10, y 20, width 300, height 200 become "10,20
    // 300x200".
    if (run({"grim", "-g", geometry, path}).exit_code != 0)
        return std::nullopt;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    std::optional<Image> image;
    // On failure cairo returns a surface in an error state, not null, so the status decides and
    // the surface is destroyed either way.
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(png);
        Image read;
        // The size comes from the PNG, not from the arguments: at scale 2 grim writes device
        // pixels, so an area of 300x200 gives an image of 600x400.
        read.width = cairo_image_surface_get_width(png);
        read.height = cairo_image_surface_get_height(png);
        const int stride = cairo_image_surface_get_stride(png);
        const unsigned char* data = cairo_image_surface_get_data(png);
        for (int row = 0; row < read.height; ++row) {
            // Rows are stepped by the stride, since cairo may pad them beyond width times four
            // bytes.
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
            // The mask drops the top byte, so 0xFF336699 is stored as 0x00336699 and tests compare
            // colour alone.
            for (int col = 0; col < read.width; ++col)
                read.pixels.push_back(pixels[col] & 0x00FFFFFF);
        }
        image = std::move(read);
    }
    cairo_surface_destroy(png);
    return image;
}

std::string WaylandSession::screenshot(const std::string& name)
{
    // Without an output folder nothing is captured, and the empty path returned is the same as for
    // a failed grim.
    const std::string dir = test_output_dir();
    if (dir.empty())
        return {};
    const std::string path = dir + "/" + name + ".png";
    return run({"grim", path}).exit_code == 0 ? path : std::string();
}

}  // namespace e2e
