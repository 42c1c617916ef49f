// The real ravlet on a headless GNOME Shell with its extension: started by the extension, its
// windows on mutter, the clipboard through the extension's private channel. What the tests see
// comes from outside Ravlet: its memory scanned for marker texts, the clipboard as an X program
// (xclip) reads it, the session bus as a monitor records it, and the shell's own answers (the
// focused window) through the tests' probe extension.
#include "tests/e2e/gnome/kept_secret.h"
#include "tests/e2e/gnome/shared_session.h"
#include "tests/e2e/support/test_bus.h"
#include "tests/support/marker_scan.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_extension_name = "org.ravlet.Shell";

// The parent of process `pid`, 0 when it is gone.
pid_t parent_of(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    int parent = 0;
    char state = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The Ravlet the shell started: its child with the extension's channel in its environment.
pid_t ravlet_of_shell(pid_t shell)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        if (parent_of(pid) != shell)
            continue;
        if (read_file(entry.path().string() + "/environ").find("RAVLET_SHELL_CHANNEL=") != std::string::npos)
            return pid;
    }
    return 0;
}

class RavletShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session().ok()) << session().error();
        ASSERT_TRUE(wait_until([&] { return name_owned(k_extension_name) && name_owned("org.ravlet.ShellTest"); }, 30s))
            << "the extensions do not run (see gnome-shell.log)";
        // A start by the user, as from a terminal of the session: the extension starts Ravlet.
        const RunResult start = session().run_in_session({RAVLET_BINARY});
        ASSERT_EQ(start.exit_code, 0) << start.err;
        EXPECT_EQ(without_build_notice(start.err), "");
        ASSERT_TRUE(wait_until([&] { return (ravlet = ravlet_of_shell(session().shell_pid())) > 0; }, 10s))
            << "the shell started no Ravlet";
        ASSERT_TRUE(wait_until([&] { return frame_of(ravlet)[0] >= 0; }, 30s)) << "no Ravlet window";
    }
    void TearDown() override { stop_ravlet(); }

    // Ends the Ravlet the shell started, and waits until the shell has seen it go.
    void stop_ravlet()
    {
        if (ravlet > 0) {
            kill(ravlet, SIGTERM);
            if (!wait_until([&] { return parent_of(ravlet) != session().shell_pid(); }, 10s))
                kill(ravlet, SIGKILL);
        }
        ravlet = 0;
    }

    static GnomeSession& session() { return shared_gnome_session(); }

    bool name_owned(const std::string& name)
    {
        const RunResult r =
            session().run_in_session({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                                      "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner", name});
        return r.exit_code == 0 && r.out.find("true") != std::string::npos;
    }
    // A call to the probe extension; its output.
    RunResult probe(const std::string& method, const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = {"gdbus",
                                         "call",
                                         "--session",
                                         "-d",
                                         "org.ravlet.ShellTest",
                                         "-o",
                                         "/org/ravlet/ShellTest",
                                         "-m",
                                         "org.ravlet.ShellTest." + method};
        argv.insert(argv.end(), args.begin(), args.end());
        return session().run_in_session(argv);
    }
    pid_t focused() { return std::atoi(probe("FocusedPid").out.c_str() + 1); }
    // The main window's frame (title bar included) as mutter has it: x, y, width, height from the
    // screen's top-left corner, all -1 for no window.
    std::vector<int> frame_of(pid_t pid) { return rect_from("WindowFrame", pid); }
    // Where that window shows Ravlet's own surface, its content.
    std::vector<int> content_of(pid_t pid) { return rect_from("WindowContent", pid); }
    std::vector<int> rect_from(const std::string& method, pid_t pid)
    {
        const std::string out = probe(method, {std::to_string(pid)}).out;
        std::vector<int> rect(4, -1);
        std::sscanf(out.c_str(), "(%d, %d, %d, %d)", &rect[0], &rect[1], &rect[2], &rect[3]);
        return rect;
    }
    // Keys and pointer steps through the suite's remote desktop (see remote_input.py).
    void input(const std::vector<std::string>& steps) { ASSERT_TRUE(remote_input(steps)) << "no remote input"; }
    // An X program owning the clipboard with `text`, marked secret when `secret`, once the shell
    // has read what it offers (its log says so).
    ChildProcess own(const std::string& name, const std::string& text, bool secret = false)
    {
        SpawnOptions options;
        options.stdout_path = test_output_dir() + "/" + name + ".log";
        std::vector<std::string> argv = {CLIPBOARD_PEER, "owner", "--text", text};
        if (secret)
            argv.insert(argv.end(), {"--hint", "secret"});
        ChildProcess owner = session().spawn_x(argv, options);
        EXPECT_TRUE(wait_until([&] { return read_file(options.stdout_path).find("served") != std::string::npos; }))
            << name << " was not asked";
        return owner;
    }
    std::string clipboard() { return session().run_x({"xclip", "-o", "-selection", "clipboard"}).out; }
    // Which markers Ravlet's memory holds; empty (and a failure) when it cannot be read.
    std::vector<bool> scan(const ravlet_test::MarkerSet& markers)
    {
        std::string unreadable;
        std::vector<bool> found = markers.scan(ravlet, &unreadable);
        if (found.empty())
            ADD_FAILURE() << "the memory of ravlet cannot be read here (root is needed): " << unreadable;
        return found;
    }
    // The first scan that shows marker `shown`, or an empty list when none did in time. What a
    // text that must not be there is checked against is that scan: it saw a text taken in.
    std::vector<bool> scan_showing(const ravlet_test::MarkerSet& markers, int shown)
    {
        std::vector<bool> found;
        if (wait_until([&] { return !(found = scan(markers)).empty() && found[shown]; }, 30s))
            return found;
        return {};
    }

    pid_t ravlet = 0;
};

// Ravlet's window on mutter, which draws no title bars: libdecor draws them in Ravlet. The pointer
// comes through the suite's remote desktop, at points of the frame mutter reports.
class RavletShellTitleBar : public RavletShell {
protected:
    void SetUp() override
    {
        RavletShell::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(wait_until([&] { return probe("WindowAtRest", {std::to_string(ravlet)}).out == "(true,)\n"; }, 10s))
            << "the window did not come to rest: " << probe("WindowAtRest", {std::to_string(ravlet)}).out;
        frame = frame_of(ravlet);
        content = content_of(ravlet);
        title_height = content[1] - frame[1];
    }
    // A point in the title bar, `from_left` pixels from the frame's left edge.
    std::vector<int> title_bar_point(int from_left) const
    {
        return {frame[0] + from_left, frame[1] + title_height / 2};
    }
    static std::string move_to(int x, int y) { return "move:" + std::to_string(x) + "," + std::to_string(y); }

    std::vector<int> frame;
    std::vector<int> content;
    int title_height = 0;
};

TEST_F(RavletShellTitleBar, AboveTheContentATitleBarIsDrawn)
{
    // 1. mutter's frame of the window holds the title bar above Ravlet's own surface, at its width.
    ASSERT_GT(title_height, 0) << "no title bar: the frame starts where the content does";
    EXPECT_EQ(frame[1] + frame[3], content[1] + content[3]);
    EXPECT_EQ(frame[2], content[2]);
    // 2. The shell shows something drawn there: a screenshot of the frame, whose title bar strip
    //    carries the title's letters and the buttons' symbols on its own colour. The shell writes
    //    it in its home, and the test's output keeps it.
    const std::string shell_path = session().home() + "/title-bar.png";
    const RunResult shot = probe("ScreenshotArea", {std::to_string(frame[0]), std::to_string(frame[1]),
                                                    std::to_string(frame[2]), std::to_string(frame[3]), shell_path});
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    const std::string path = test_output_dir() + "/title-bar.png";
    fs::copy_file(shell_path, path, fs::copy_options::overwrite_existing);
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << path;
    ASSERT_EQ(cairo_image_surface_get_format(image.get()), CAIRO_FORMAT_ARGB32);
    const int width = cairo_image_surface_get_width(image.get());
    ASSERT_GE(cairo_image_surface_get_height(image.get()), title_height);
    const int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());
    std::set<std::uint32_t> colours;
    for (int y = 0; y < title_height; ++y)
        for (int x = 0; x < width; ++x)
            colours.insert(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
    EXPECT_GE(colours.size(), 2u) << "the title bar strip is of one colour: nothing is drawn there (" << path << ")";
}

TEST_F(RavletShellTitleBar, DraggingTheTitleBarMovesTheWindow)
{
    // Pressed left of the buttons, moved in steps as a hand does, released. mutter starts the move
    // when Ravlet asks for it, after the press: the pointer moves once it has begun, or the motion
    // would come before the move.
    const std::vector<int> p = title_bar_point(frame[2] / 3);
    input({move_to(p[0], p[1]), "press:1"});
    const bool grabbed = wait_until([&] { return std::atoi(probe("GrabbedPid").out.c_str() + 1) == ravlet; }, 10s);
    input({move_to(p[0] + 20, p[1] + 10), move_to(p[0] + 60, p[1] + 30), move_to(p[0] + 100, p[1] + 50), "release:1"});
    ASSERT_TRUE(grabbed) << "a press on the title bar started no move";
    std::vector<int> moved;
    EXPECT_TRUE(wait_until(
        [&] {
            moved = frame_of(ravlet);
            return moved[0] > frame[0] && moved[1] > frame[1];
        },
        10s))
        << "the window stayed at " << frame[0] << "," << frame[1] << ": now " << moved[0] << "," << moved[1];
    EXPECT_EQ(moved[2], frame[2]) << "the drag resized the window";
    EXPECT_EQ(moved[3], frame[3]) << "the drag resized the window";
}

TEST_F(RavletShellTitleBar, TheCloseButtonEndsRavletAsFileQuitDoes)
{
    // The close button is the title bar's rightmost; the main window's close ends Ravlet.
    const std::vector<int> p = title_bar_point(frame[2] - title_height / 2);
    input({move_to(p[0], p[1]), "press:1", "release:1"});
    EXPECT_TRUE(wait_until([&] { return parent_of(ravlet) != session().shell_pid(); }, 10s))
        << "Ravlet still runs after its close button was clicked";
}

#ifdef __SANITIZE_ADDRESS__
#define SKIP_MEMORY_SCAN()                                                                                             \
    GTEST_SKIP() << "a ravlet built with AddressSanitizer lays its memory out its own way: the memory scan runs "      \
                    "in the normal build"
#else
#define SKIP_MEMORY_SCAN() (void)0
#endif

TEST_F(RavletShell, CopiesOfAnXProgramAndOfTheShellReachTheListWithoutTheFocus)
{
    SKIP_MEMORY_SCAN();
    // Another program's window takes the focus, as a click on it gives it.
    ChildProcess terminal = session().spawn_x({"xterm"});
    ASSERT_TRUE(wait_until(
        [&] {
            probe("Focus", {std::to_string(terminal.pid())});
            return focused() == terminal.pid();
        },
        20s))
        << "xterm did not take the focus";
    enum { k_x_copy, k_shell_copy, k_count };
    ravlet_test::MarkerSet markers(k_count);
    std::string x_text = markers.text_with(k_x_copy, 40);
    ChildProcess editor = own("x-copy", x_text);
    ASSERT_FALSE(scan_showing(markers, k_x_copy).empty()) << "the X program's copy was not taken in";
    std::string shell_text = markers.text_with(k_shell_copy, 40);
    ASSERT_EQ(probe("SetClipboard", {shell_text}).exit_code, 0);
    EXPECT_FALSE(scan_showing(markers, k_shell_copy).empty()) << "the shell's copy was not taken in";
    EXPECT_NE(focused(), ravlet);
    ravlet_test::wipe_text(x_text);
    ravlet_test::wipe_text(shell_text);
}

TEST_F(RavletShell, CopyAndEditReachAnXReaderByteForByte)
{
    // Bytes of every kind a text carries: UTF-8 of two, three and four bytes, a tab, line breaks.
    const std::string older = "older \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\tcopy\nsecond line";
    const std::string newer = "newer copy";
    ChildProcess first = own("older", older);
    ASSERT_TRUE(wait_until([&] { return clipboard() == older; }));
    ChildProcess second = own("newer", newer);
    ASSERT_TRUE(wait_until([&] { return clipboard() == newer; }));
    // The older copy reaches the list before the newer one: let both land, then summon Ravlet
    // as a user does, by starting it again.
    const RunResult summon = session().run_in_session({RAVLET_BINARY});
    ASSERT_EQ(summon.exit_code, 0) << summon.err;
    ASSERT_TRUE(wait_until([&] { return focused() == ravlet; }, 10s)) << "the second start did not focus Ravlet";

    // 1. Copy: the second entry (the older text) onto the clipboard.
    first.stop();
    second.stop();
    input({"key:Home", "key:Down", "key:ctrl+c"});
    EXPECT_TRUE(wait_until([&] { return clipboard() == older; }, 10s))
        << "Copy did not reach the reader: " << clipboard();
    // 2. Edit: the same entry with a character added at its end, confirmed with Enter.
    input({"key:F2"});
    ASSERT_TRUE(wait_until([&] { return probe("FocusedTitle").out.find("Edit entry") != std::string::npos; }, 10s))
        << "the editor did not take the focus: " << probe("FocusedTitle").out;
    input({"key:ctrl+End", "key:!", "key:Return"});
    EXPECT_TRUE(wait_until([&] { return clipboard() == older + "!"; }, 10s))
        << "Edit did not reach the reader: " << clipboard();
}

TEST_F(RavletShell, TheSummonKeyShowsRavletWithTheFocus)
{
    // Another program's window has the focus; the extension's key (its default) brings Ravlet,
    // shown, and started minimised as the autostart entry starts it (hidden: mutter 43 tells no
    // program it can minimise).
    ChildProcess terminal = session().spawn_x({"xterm"});
    const auto summon = [&](const char* what) {
        ASSERT_TRUE(wait_until(
            [&] {
                probe("Focus", {std::to_string(terminal.pid())});
                return focused() == terminal.pid();
            },
            20s))
            << what << ": xterm did not take the focus";
        input({"key:super+shift+v"});
        EXPECT_TRUE(wait_until([&] { return focused() == ravlet; }, 10s)) << what << ": Ravlet did not get the focus";
    };
    summon("shown");
    stop_ravlet();
    const RunResult start = session().run_in_session({RAVLET_BINARY, "--minimized"});
    ASSERT_EQ(start.exit_code, 0) << start.err;
    ASSERT_TRUE(wait_until([&] { return (ravlet = ravlet_of_shell(session().shell_pid())) > 0; }, 10s));
    summon("started minimised");
}

TEST_F(RavletShell, ASecretAndMuttersCopyOfItNeverLeaveTheShell)
{
    SKIP_MEMORY_SCAN();
    enum { k_secret, k_next, k_bus_seen, k_count };
    ravlet_test::MarkerSet markers(k_count);
    // Everything the session bus carries from now on, as raw messages.
    const std::string bus_log = session().home() + "/session-bus.pcap";
    std::error_code ignored;
    fs::remove(bus_log, ignored);
    ChildProcess monitor = session().spawn_in_session({"sh", "-c", "exec dbus-monitor --session --pcap > " + bus_log});
    ASSERT_TRUE(wait_until([&] { return fs::exists(bus_log) && fs::file_size(bus_log) > 0; }, 10s));

    // 1. The secret, until mutter serves its own copy of it after its owner quit (mutter keeps
    //    the text only when its read ended before the owner went: each try waits longer).
    std::string secret = markers.text_with(k_secret, 40);
    ASSERT_TRUE(make_the_shell_keep(
        markers, k_secret, [&](const std::string& name) { return own(name, secret, true); },
        [&] { return clipboard(); }))
        << "mutter did not keep the text: nothing to test";

    // 2. Then an ordinary copy, and a text of the tests' own on the bus (the monitor sees it).
    std::string next = markers.text_with(k_next, 40);
    ChildProcess editor = own("next", next);
    std::string on_bus = markers.text_with(k_bus_seen, 40);
    const std::vector<bool> found = scan_showing(markers, k_next);
    ASSERT_FALSE(found.empty()) << "the ordinary copy was not taken in (or the scan is blind)";
    EXPECT_FALSE(found[k_secret]) << "the secret, or mutter's copy of it, reached Ravlet";
    probe("SetClipboard", {on_bus});
    ravlet_test::wipe_text(secret);
    ravlet_test::wipe_text(next);
    ravlet_test::wipe_text(on_bus);
    ASSERT_TRUE(wait_until([&] { return markers.occurs_in(k_bus_seen, read_file(bus_log)); }, 10s))
        << "the bus monitor saw nothing: it is blind";
    monitor.stop();
    const std::string recorded = read_file(bus_log);
    EXPECT_FALSE(markers.occurs_in(k_secret, recorded)) << "the secret travelled on the session bus";
    EXPECT_FALSE(markers.occurs_in(k_next, recorded)) << "a clipboard text travelled on the session bus";
}

TEST_F(RavletShell, ATextBelowTheLimitIsTakenAndOneAtTheLimitRefused)
{
    SKIP_MEMORY_SCAN();
    enum { k_below, k_at, k_count };
    ravlet_test::MarkerSet markers(k_count);
    // The refused text first: the scan that shows the taken one, copied after it, shows whether
    // the refused one came in too.
    // clang-format off
    const struct { int marker; std::size_t length; } copies[] = {
        // marker  bytes
        {k_at,     16384},
        {k_below,  16383},
    };
    // clang-format on
    // Each owner runs until the next one owns the clipboard: one that quits first leaves mutter to
    // serve its text itself, and mutter's copy, made once it has seen the owner go, can come after
    // the next owner took the clipboard and take it back from it.
    std::vector<ChildProcess> owners;
    for (const auto& c : copies) {
        std::string text = markers.text_with(c.marker, c.length);
        owners.push_back(own("long-" + std::to_string(c.length), text));
        ravlet_test::wipe_text(text);
        ASSERT_TRUE(wait_until([&] { return clipboard().size() == c.length; })) << clipboard().size();
    }
    const std::vector<bool> found = scan_showing(markers, k_below);
    ASSERT_FALSE(found.empty()) << "16383 bytes were not taken in";
    EXPECT_FALSE(found[k_at]) << "16384 bytes were taken in";
}

TEST_F(RavletShell, AnotherProcessCallingTheExtensionIsRefused)
{
    // A program of the user that hands the extension a pipe of its own, or asks it to start a
    // Ravlet with arguments of its choosing, is refused; the Ravlet that runs stays the one.
    // clang-format off
    const struct { const char* what; const char* call; } cases[] = {
        {"a descriptor", "fds = Gio.UnixFDList.new(); fds.append(os.pipe()[1]); "
                         "bus.call_with_unix_fd_list_sync(NAME, PATH, IFACE, 'Start', GLib.Variant('(as)', ([],)), "
                         "None, 0, 5000, fds, None)"},
        {"its own arguments", "bus.call_sync(NAME, PATH, IFACE, 'Start', "
                              "GLib.Variant('(as)', (['--backend', 'x11'],)), None, 0, 5000, None)"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string script = std::string("import os, sys, gi\n"
                                               "gi.require_version('Gio', '2.0')\n"
                                               "from gi.repository import Gio, GLib\n"
                                               "NAME, PATH, IFACE = 'org.ravlet.Shell', '/org/ravlet/Shell', "
                                               "'org.ravlet.Shell1'\n"
                                               "bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)\n"
                                               "try:\n    ") +
                                   c.call + "\nexcept GLib.Error as e:\n    print(e.message)\n    sys.exit(3)\n";
        const RunResult r = session().run_in_session({"/usr/bin/python3", "-c", script});
        EXPECT_EQ(r.exit_code, 3) << c.what << ": " << r.out << r.err;
        EXPECT_NE(r.out.find("Refused"), std::string::npos) << c.what << ": " << r.out;
    }
    EXPECT_EQ(ravlet_of_shell(session().shell_pid()), ravlet);
}

// Without the extension answering, a start in a GNOME session says once which mode runs and how
// to change it, and runs on Xwayland as before. The shell's own bus answers for the extension, so
// each case gets a session bus of its own where nothing owns the extension's name.
TEST(RavletShellFallback, WithoutTheExtensionRavletSaysSoOnceAndRunsOnXwayland)
{
    GnomeSession& shell = shared_gnome_session();
    ASSERT_TRUE(shell.ok()) << shell.error();
    // clang-format off
    const struct { const char* what; bool installed; const char* says; } cases[] = {
        // what                       installed  says
        {"installed, not enabled",    true,      "gnome-extensions enable ravlet@ravlet"},
        {"not installed",             false,     "is not installed"},
    };
    // clang-format on
    for (const auto& c : cases) {
        TestBus bus;
        ASSERT_TRUE(bus.ok());
        char home_template[] = "/tmp/ravlet-gnome-home-XXXXXX";
        ASSERT_NE(mkdtemp(home_template), nullptr);
        const std::string home = home_template;
        if (c.installed) {
            fs::create_directories(home + "/.local/share/gnome-shell/extensions/ravlet@ravlet");
            fs::copy_file(std::string(RAVLET_EXTENSION) + "/metadata.json",
                          home + "/.local/share/gnome-shell/extensions/ravlet@ravlet/metadata.json");
        }
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/fallback.stderr";
        options.env = {{"HOME", home},
                       {"XDG_DATA_DIRS", home + "/none"},
                       {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
                       {"WAYLAND_DISPLAY", "wayland-gnome-test"},
                       {"XDG_RUNTIME_DIR", home},
                       {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
        ChildProcess ravlet = shell.spawn_x({RAVLET_BINARY}, options);
        EXPECT_TRUE(wait_until(
            [&] {
                return shell.run_x({"xdotool", "search", "--name", "^Ravlet6$"}).exit_code == 0;
            },
            30s))
            << c.what << ": no Ravlet window on Xwayland";
        ravlet.stop();
        const std::string err = without_build_notice(read_file(options.stderr_path));
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": not one line: " << err;
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
}

}  // namespace
}  // namespace e2e
