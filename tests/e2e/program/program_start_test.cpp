// How the real program starts: it decides its display system once and, on X11, asks for the
// clipboard before any text or drawing library is loaded, whatever the session around it (a
// plain X session, a Wayland session without data-control such as GNOME's) and however its
// options are spelt. Seen from the clipboard's owner: at the first request, the program's memory
// map is read.
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

// The libraries of the display half that the first request must not wait for.
const char* const k_text_libraries[] = {"libpango", "libcairo", "libfontconfig", "libharfbuzz", "libfreetype"};

// The clipboard's owner, on a connection of its own: it answers nothing, and reports the first
// request for the CLIPBOARD.
class SilentOwner {
public:
    explicit SilentOwner(const std::string& display_name) : m_display(XOpenDisplay(display_name.c_str()))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
    }
    ~SilentOwner()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool owns() const { return m_display && XGetSelectionOwner(m_display, m_clipboard) == m_window; }

    // Waits for the first request for the CLIPBOARD; calls `at_request` the moment it comes (the
    // requestor waits for the answer meanwhile), then refuses it. False when none came in time.
    template <class F> bool first_request(F&& at_request, Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type != SelectionRequest || e.xselectionrequest.selection != m_clipboard)
                    continue;
                at_request();
                XSelectionEvent refused{};
                refused.type = SelectionNotify;
                refused.requestor = e.xselectionrequest.requestor;
                refused.selection = e.xselectionrequest.selection;
                refused.target = e.xselectionrequest.target;
                refused.property = None;
                refused.time = e.xselectionrequest.time;
                XSendEvent(m_display, refused.requestor, False, 0, reinterpret_cast<XEvent*>(&refused));
                XFlush(m_display);
                return true;
            }
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return false;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
};

std::string maps_of(pid_t pid) { return read_file("/proc/" + std::to_string(pid) + "/maps"); }

std::vector<std::string> mapped_among(const std::string& maps, const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (maps.find(name) != std::string::npos)
            found.push_back(name);
    return found;
}

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        XSession::Options options;
        options.window_manager = false;
        session = std::make_unique<XSession>(options);
        ASSERT_TRUE(session->ok()) << session->error();
        char folder[] = "/tmp/ravlet-start-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        runtime_dir = folder;
    }
    void TearDown() override
    {
        compositor.stop();
        session.reset();
        std::system(("rm -rf '" + runtime_dir + "'").c_str());
    }

    // A Wayland compositor that offers no data-control protocol, on socket `name`.
    void start_bare_compositor(const std::string& name)
    {
        SpawnOptions spawn;
        spawn.env = {{"XDG_RUNTIME_DIR", runtime_dir}};
        compositor = ChildProcess::spawn({BARE_COMPOSITOR, name}, spawn);
        ASSERT_TRUE(compositor.running());
        ASSERT_TRUE(wait_until([&] { return access((runtime_dir + "/" + name).c_str(), F_OK) == 0; }));
    }

    std::unique_ptr<XSession> session;
    std::string runtime_dir;
    ChildProcess compositor;
};

// The first clipboard request leaves before pango, cairo, fontconfig, harfbuzz or freetype is
// mapped, and the X11 display half (no Wayland driver) is the one loaded; libwayland-client is
// there only in a Wayland session, where the backend choice asked the compositor.
TEST_F(ProgramStart, OnX11TheClipboardIsAskedForBeforeAnyTextLibraryIsLoaded)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool wayland_session;  // WAYLAND_DISPLAY names a compositor without data-control
    };
    const Case cases[] = {
        {"plain X session", {}, false},
        {"an abbreviated option", {"--min"}, false},
        {"Wayland session without data-control (GNOME)", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnOptions spawn;
        spawn.env = {{"XDG_RUNTIME_DIR", runtime_dir}, {"WAYLAND_DISPLAY", ""}};
        spawn.stderr_path = test_output_dir() + "/ravlet.stderr";
        if (c.wayland_session) {
            start_bare_compositor("bare-0");
            spawn.env["WAYLAND_DISPLAY"] = "bare-0";
        }
        SilentOwner owner(session->display_name());
        ASSERT_TRUE(owner.owns());
        std::vector<std::string> argv{RAVLET_BINARY};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        ChildProcess ravlet = session->spawn(argv, spawn);
        ASSERT_TRUE(ravlet.running());

        std::string at_request;
        ASSERT_TRUE(owner.first_request([&] { at_request = maps_of(ravlet.pid()); }, 20s)) << "no request came";
        ASSERT_FALSE(at_request.empty()) << "the program's memory map could not be read";
        EXPECT_EQ(mapped_among(at_request, {std::begin(k_text_libraries), std::end(k_text_libraries)}),
                  std::vector<std::string>{});
        EXPECT_EQ(at_request.find("libwayland-client") != std::string::npos, c.wayland_session);

        ASSERT_TRUE(wait_until([&] { return maps_of(ravlet.pid()).find("ravlet-display") != std::string::npos; }));
        const std::string later = maps_of(ravlet.pid());
        EXPECT_NE(later.find("ravlet-display-x11.so"), std::string::npos);
        EXPECT_EQ(later.find("ravlet-display.so"), std::string::npos);
        ravlet.stop();
        compositor.stop();
    }
}

}  // namespace
}  // namespace e2e
