// How the real program starts: it decides its display system once and asks for the clipboard
// before any text or drawing library is loaded, on X11 whatever the session around it (a plain X
// session, a Wayland session without data-control such as GNOME's) and however its options are
// spelt, and on a Wayland compositor with either data-control protocol. Seen from the
// clipboard's owner: at the first request, the program's memory map is read.
#include "platform/drivers/wayland/wayland_data_control.h"
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/wayland/wayland_session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>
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

// The clipboard's owner on a Wayland compositor, through the data-control protocol Ravlet binds
// there (its own protocol layer, so that either protocol is spoken): it owns the selection,
// answers nothing, and reports the first request for the text.
class SilentWaylandOwner {
public:
    explicit SilentWaylandOwner(const std::string& socket) : m_display(wl_display_connect(socket.c_str()))
    {
        if (!m_display)
            return;
        static const wl_registry_listener registry_listener = {
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
                auto* self = static_cast<SilentWaylandOwner*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
                    self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else
                    pm::wayland::data_control_note_global(self->m_globals, interface, name, version);
            },
            [](void*, wl_registry*, std::uint32_t) {},
        };
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &registry_listener, this);
        wl_display_roundtrip(m_display);
        m_protocol = pm::wayland::DataControl::bind(m_registry, m_globals);
        if (!m_protocol || !m_seat)
            return;
        static const pm::wayland::DataControlSourceListener source_listener = {
            [](void* data, pm::wayland::DataControlSource*, const char*, std::int32_t fd) {
                auto* self = static_cast<SilentWaylandOwner*>(data);
                if (self->m_asked >= 0)
                    close(fd);
                else
                    self->m_asked = fd;
            },
            [](void*, pm::wayland::DataControlSource*) {},
        };
        // The offers the compositor announces to the device are ours to destroy.
        static const pm::wayland::DataControlDeviceListener device_listener = {
            [](void* data, pm::wayland::DataControlDevice*, pm::wayland::DataControlOffer* offer) {
                static_cast<SilentWaylandOwner*>(data)->m_offers.push_back(offer);
            },
            [](void*, pm::wayland::DataControlDevice*, pm::wayland::DataControlOffer*) {},
            [](void*, pm::wayland::DataControlDevice*) {},
            [](void*, pm::wayland::DataControlDevice*, pm::wayland::DataControlOffer*) {},
        };
        m_device = m_protocol->get_device(m_seat);
        m_protocol->device_listen(m_device, &device_listener, this);
        m_source = m_protocol->create_source();
        m_protocol->source_listen(m_source, &source_listener, this);
        m_protocol->source_offer(m_source, "text/plain;charset=utf-8");
        m_protocol->device_set_selection(m_device, m_source);
        m_owns = wl_display_roundtrip(m_display) >= 0;
    }
    ~SilentWaylandOwner()
    {
        if (m_asked >= 0)
            close(m_asked);
        if (m_protocol) {
            for (pm::wayland::DataControlOffer* offer : m_offers)
                m_protocol->offer_destroy(offer);
            m_protocol->source_destroy(m_source);
            m_protocol->device_destroy(m_device);
            m_protocol.reset();
        }
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
    }
    SilentWaylandOwner(const SilentWaylandOwner&) = delete;
    SilentWaylandOwner& operator=(const SilentWaylandOwner&) = delete;

    bool owns() const { return m_owns; }

    // Waits for the first request for the text; calls `at_request` the moment it comes (the
    // reader waits for the text meanwhile), then closes the pipe unwritten. False when none came
    // in time.
    template <class F> bool first_request(F&& at_request, Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (wl_display_dispatch_pending(m_display) < 0)
                return false;
            if (m_asked >= 0) {
                at_request();
                close(m_asked);
                m_asked = -1;
                return true;
            }
            if (wl_display_prepare_read(m_display) != 0)
                continue;
            wl_display_flush(m_display);
            pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
            if (poll(&fd, 1, 20) > 0)
                wl_display_read_events(m_display);
            else
                wl_display_cancel_read(m_display);
        }
        return false;
    }

private:
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    pm::wayland::DataControlGlobals m_globals;
    std::unique_ptr<pm::wayland::DataControl> m_protocol;
    pm::wayland::DataControlDevice* m_device = nullptr;
    pm::wayland::DataControlSource* m_source = nullptr;
    std::vector<pm::wayland::DataControlOffer*> m_offers;
    int m_asked = -1;  // the pipe of the first request, until it is answered
    bool m_owns = false;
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

    // The tests' own compositor (which offers ext-data-control) in `mode`, on socket `name`; its
    // log (the managers bound) goes to `log`.
    void start_test_compositor(const std::string& mode, const std::string& name, const std::string& log)
    {
        SpawnOptions spawn;
        spawn.env = {{"XDG_RUNTIME_DIR", runtime_dir}};
        spawn.stdout_path = log;
        compositor = ChildProcess::spawn({TEST_COMPOSITOR, mode, name}, spawn);
        ASSERT_TRUE(compositor.running());
        ASSERT_TRUE(wait_until([&] { return read_file(log).find("ready") != std::string::npos; }));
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

// On a compositor with data-control the selection's text is asked for by the front, before the
// display half (and with it pango, cairo, fontconfig, harfbuzz and freetype) is loaded: only
// libwayland-client and the program's Wayland library are there. On sway (the wlroots protocol)
// and on the tests' compositor offering ext-data-control, which the front binds at its version.
TEST_F(ProgramStart, OnWaylandTheClipboardIsAskedForBeforeTheDisplayHalfIsLoaded)
{
    struct Case {
        const char* name;
        bool sway;  // else the tests' compositor, ext-data-control only
    };
    const Case cases[] = {
        {"sway: the wlroots protocol", true},
        {"ext-data-control", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WaylandSession> sway;
        SpawnOptions spawn;
        spawn.stderr_path = test_output_dir() + "/ravlet.stderr";
        const std::string log = test_output_dir() + "/compositor.log";
        if (c.sway) {
            sway = std::make_unique<WaylandSession>();
            ASSERT_TRUE(sway->ok()) << sway->error();
            spawn.env = sway->client_env();
        } else {
            start_test_compositor("ext", "ext-0", log);
            spawn.env = {{"XDG_RUNTIME_DIR", runtime_dir}, {"WAYLAND_DISPLAY", runtime_dir + "/ext-0"}};
        }
        spawn.env["DISPLAY"] = "";
        SilentWaylandOwner owner(spawn.env["WAYLAND_DISPLAY"]);
        ASSERT_TRUE(owner.owns());
        ChildProcess ravlet = ChildProcess::spawn({RAVLET_BINARY}, spawn);
        ASSERT_TRUE(ravlet.running());

        std::string at_request;
        ASSERT_TRUE(owner.first_request([&] { at_request = maps_of(ravlet.pid()); }, 20s)) << "no request came";
        ASSERT_FALSE(at_request.empty()) << "the program's memory map could not be read";
        EXPECT_EQ(mapped_among(at_request, {std::begin(k_text_libraries), std::end(k_text_libraries)}),
                  std::vector<std::string>{});
        EXPECT_EQ(mapped_among(at_request, {"ravlet-display", "libwayland-client", "libravlet-wayland"}),
                  (std::vector<std::string>{"libwayland-client", "libravlet-wayland"}));
        if (!c.sway) {
            EXPECT_NE(read_file(log).find("bound ext_data_control_manager_v1 1"), std::string::npos) << read_file(log);
        }
        ravlet.stop();
        compositor.stop();
    }
}

}  // namespace
}  // namespace e2e
