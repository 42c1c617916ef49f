// The real ravlet on Xvfb with openbox follows the desktop's look: the colour scheme that an
// XSETTINGS manager (a purpose-written one here) and the settings portal (settings_portal.py on a
// bus of the test's own) state, at its start and when they change while it runs. What the tests
// see is the colours of the main window's empty list and its menu bar, read from the screen.
#include "tests/e2e/support/test_bus.h"
#include "tests/e2e/support/x_session.h"
#include "tests/e2e/ui/palette_probe.h"
#include "tests/e2e/ui/screen_probes.h"
#include "tests/fuzz/xsettings_bytes.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

using fuzz::XSettingEntry;

class RavletAppearance : public XSessionTest {
protected:
    void TearDown() override
    {
        ravlet.stop();
        XSessionTest::TearDown();
    }

    // Becomes the screen's settings manager with `settings`, or publishes them anew.
    void publish_settings(const std::vector<XSettingEntry>& settings)
    {
        Display* d = session->display();
        const Atom property = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
        const Atom selection = XInternAtom(d, "_XSETTINGS_S0", False);
        const bool new_manager = !manager;
        if (new_manager)
            manager = XCreateSimpleWindow(d, session->root(), 0, 0, 1, 1, 0, 0, 0);
        const auto bytes = fuzz::xsettings_bytes(settings, false);
        XChangeProperty(d, manager, property, property, 8, PropModeReplace, bytes.data(),
                        static_cast<int>(bytes.size()));
        if (new_manager) {
            // As a settings manager starts: it owns the selection, then tells the clients.
            XSetSelectionOwner(d, selection, manager, CurrentTime);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = session->root();
            e.xclient.message_type = XInternAtom(d, "MANAGER", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = CurrentTime;
            e.xclient.data.l[1] = static_cast<long>(selection);
            e.xclient.data.l[2] = static_cast<long>(manager);
            XSendEvent(d, session->root(), False, StructureNotifyMask, &e);
        }
        XSync(d, False);
    }
    void end_settings_manager()
    {
        XDestroyWindow(session->display(), manager);
        XSync(session->display(), False);
        manager = 0;
    }

    void start_ravlet(std::map<std::string, std::string> env)
    {
        SpawnOptions options;
        options.stderr_path = test_output_dir() + "/ravlet.stderr";
        env.emplace("DBUS_SESSION_BUS_ADDRESS", "");
        env.emplace("XDG_RUNTIME_DIR", test_output_dir());  // no bus socket there
        options.env = std::move(env);
        ravlet = session->spawn({RAVLET_BINARY}, options);
        const auto w = session->wait_for_window("Ravlet6");
        ASSERT_TRUE(w);
        main = *w;
    }

    std::optional<pm::ColorScheme> shown()
    {
        const auto g = session->geometry(main);
        const auto image = g ? session->capture(*g) : std::nullopt;
        return image ? palette_shown(*image) : std::nullopt;
    }
    // Waits until the main window shows `scheme`; writes its screenshot as `name`.
    bool shows(pm::ColorScheme scheme, const std::string& name)
    {
        const bool seen = wait_until([&] { return shown() == scheme; });
        session->screenshot(main, name);
        return seen;
    }

    // A screen of a high-density monitor's pixels (2560 x 1600) in place of the usual one, on which
    // the program's window at twice its size is all on screen where the program places it.
    void use_high_density_screen()
    {
        session.reset();
        XSession::Options options;
        options.width = 2560;
        options.height = 1600;
        session = std::make_unique<XSession>(options);
        ASSERT_TRUE(session->ok()) << session->error();
    }

    XWindow open_menu() { return open_pull_down(*session); }

    // The main window's size on the screen, nothing while it has none.
    std::optional<std::pair<int, int>> size()
    {
        const auto g = session->geometry(main);
        return g ? std::optional(std::make_pair(g->width, g->height)) : std::nullopt;
    }
    // The heights of the rows of text in the list (below the menu bar, which is `menu_bar` high).
    std::vector<int> row_heights(int menu_bar)
    {
        const auto g = session->geometry(main);
        const auto image =
            g ? session->capture({g->x + 4, g->y + menu_bar, g->width - 40, g->height - menu_bar - 8}) : std::nullopt;
        std::vector<int> heights;
        if (image)
            for (const Band& band : find_bands(*image, 4))
                heights.push_back(band.height);
        return heights;
    }

    ChildProcess ravlet;
    XWindow main = 0;
    XWindow manager = 0;
};

const std::vector<XSettingEntry> k_dark_theme = {{1, "Net/ThemeName", "Adwaita-dark"}};
const std::vector<XSettingEntry> k_light_theme = {{1, "Net/ThemeName", "Adwaita"}};
const std::vector<XSettingEntry> k_prefer_dark = {{1, "Net/ThemeName", "Adwaita"},
                                                  {0, "Gtk/ApplicationPreferDarkTheme", "", 1}};

TEST_F(RavletAppearance, WithoutAnySettingItIsLight)
{
    start_ravlet({});
    EXPECT_TRUE(shows(pm::ColorScheme::Light, "light"));
}

TEST_F(RavletAppearance, FollowsTheXSettingsManagersThemeAndItsChangesWhileRunning)
{
    publish_settings(k_dark_theme);
    start_ravlet({});
    EXPECT_TRUE(shows(pm::ColorScheme::Dark, "dark-theme"));
    publish_settings(k_light_theme);
    EXPECT_TRUE(shows(pm::ColorScheme::Light, "light-theme"));
    publish_settings(k_prefer_dark);
    EXPECT_TRUE(shows(pm::ColorScheme::Dark, "prefer-dark"));
    // The manager goes: nothing asks for dark any more. A new one comes with its own.
    end_settings_manager();
    EXPECT_TRUE(shows(pm::ColorScheme::Light, "no-manager"));
    publish_settings(k_dark_theme);
    EXPECT_TRUE(shows(pm::ColorScheme::Dark, "new-manager"));
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

// Debian 12's portal (version 1) wraps each value in a second variant; version 2 reads it plain.
// The portal's word comes before XSETTINGS', and a high contrast before either.
TEST_F(RavletAppearance, FollowsTheSettingsPortalOfEitherVersionBeforeXSettings)
{
    publish_settings(k_light_theme);
    for (int version : {1, 2}) {
        SCOPED_TRACE("portal version " + std::to_string(version));
        TestBus bus;
        ASSERT_TRUE(bus.ok());
        TestSettingsPortal portal(bus, version, {"org.freedesktop.appearance.color-scheme=uint32 1"});
        ASSERT_TRUE(portal.ok()) << portal.error();
        start_ravlet({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        const std::string v = "v" + std::to_string(version);
        EXPECT_TRUE(shows(pm::ColorScheme::Dark, v + "-dark"));
        ASSERT_TRUE(portal.set("org.freedesktop.appearance", "color-scheme", "uint32 2"));
        EXPECT_TRUE(shows(pm::ColorScheme::Light, v + "-light"));
        ASSERT_TRUE(portal.set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
        EXPECT_TRUE(shows(pm::ColorScheme::HighContrast, v + "-gnome-high-contrast"));
        ASSERT_TRUE(portal.set("org.gnome.desktop.a11y.interface", "high-contrast", "false"));
        ASSERT_TRUE(portal.set("org.freedesktop.appearance", "contrast", "uint32 1"));
        EXPECT_TRUE(shows(pm::ColorScheme::HighContrast, v + "-contrast"));
        ASSERT_TRUE(portal.set("org.freedesktop.appearance", "contrast", "uint32 0"));
        ASSERT_TRUE(portal.set("org.freedesktop.appearance", "color-scheme", "uint32 0"));
        // No preference: XSETTINGS decides.
        publish_settings(k_dark_theme);
        EXPECT_TRUE(shows(pm::ColorScheme::Dark, v + "-no-preference"));
        publish_settings(k_light_theme);
        EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
        ravlet.stop();
    }
}

// A session bus that hangs (its daemon stopped, say) costs Ravlet's start a bounded wait, not the
// start: the window comes, light, and the clipboard is read.
TEST_F(RavletAppearance, ASessionBusThatNeverAnswersDelaysNothingForLong)
{
    SilentBus bus;
    ASSERT_FALSE(bus.address().empty());
    publish_settings(k_dark_theme);
    start_ravlet({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_TRUE(shows(pm::ColorScheme::Dark, "silent-bus")) << "XSETTINGS still counts";
    ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, "read anyway").exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return row_heights(30).size() == 1; }));
}

// Where no portal runs, GNOME's own setting counts, read through GSettings (dconf here, on the
// test's bus, with a settings database of the test's own).
TEST_F(RavletAppearance, WithoutAPortalGnomesHighContrastSettingIsFollowed)
{
    // The settings database and dconf's runtime files are the test's, for every program here and
    // for the dconf service the bus starts.
    std::map<std::string, std::string> env = {{"HOME", test_output_dir()},
                                              {"XDG_CONFIG_HOME", test_output_dir() + "/config"},
                                              {"XDG_RUNTIME_DIR", test_output_dir()},
                                              {"GSETTINGS_BACKEND", "dconf"}};
    TestBus bus(env);
    ASSERT_TRUE(bus.ok());
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    auto set_high_contrast = [&](const char* value) {
        const RunResult r =
            run_program({"gsettings", "set", "org.gnome.desktop.a11y.interface", "high-contrast", value}, {}, env);
        return r.exit_code == 0;
    };
    if (!set_high_contrast("true"))
        GTEST_SKIP() << "GNOME's accessibility settings are not installed here";
    start_ravlet(env);
    EXPECT_TRUE(shows(pm::ColorScheme::HighContrast, "gsettings-high-contrast"));
    ASSERT_TRUE(set_high_contrast("false"));
    EXPECT_TRUE(shows(pm::ColorScheme::Light, "gsettings-normal"));
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

// At 192 dpi every window is drawn at twice its size in the server's pixels: the main window's
// 420 x 320 are 840 x 640, and a row of the list twice as high. A change while it runs follows;
// at 144 dpi the windows stay at their size and the text is one and a half times as large.
TEST_F(RavletAppearance, At192DpiTheWindowsAreTwiceTheSizeAndFollowAChange)
{
    use_high_density_screen();
    publish_settings({{0, "Xft/DPI", "", 192 * 1024}});
    start_ravlet({});
    EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(840, 640); })) << size()->first;
    ASSERT_EQ(session->run({"xclip", "-selection", "clipboard", "-i"}, "Twice the size").exit_code, 0);
    std::vector<int> large;
    EXPECT_TRUE(wait_until([&] { return (large = row_heights(60)).size() == 1; }));
    session->screenshot(main, "192-dpi");
    // The pointer's place is the server's: a click on File, where it is drawn at twice the size,
    // opens its menu, itself drawn at twice the size (its items' rows too).
    const auto g = session->geometry(main);
    ASSERT_TRUE(g);
    ASSERT_TRUE(
        session->xdotool({"mousemove", std::to_string(g->x + 2 * 20), std::to_string(g->y + 2 * 10), "click", "1"}));
    XWindow menu = 0;
    EXPECT_TRUE(wait_until([&] { return (menu = open_menu()) != 0; }));
    if (menu) {
        const auto menu_rect = session->geometry(menu);
        ASSERT_TRUE(menu_rect);
        EXPECT_GT(menu_rect->width, 2 * 200) << "the File menu at twice its size";
        session->screenshot(menu, "192-dpi-file-menu");
    }
    session->xdotool({"key", "Escape"});
    EXPECT_TRUE(wait_until([&] { return open_menu() == 0; }));

    publish_settings({{0, "Xft/DPI", "", 96 * 1024}});
    EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(420, 320); }));
    std::vector<int> small;
    EXPECT_TRUE(wait_until([&] { return (small = row_heights(30)).size() == 1; }));
    session->screenshot(main, "96-dpi");
    ASSERT_EQ(large.size(), 1u);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_NEAR(large[0], 2 * small[0], 2) << "the text of a row at 192 and at 96 dpi";

    // 144 dpi, between two whole scales: the windows at 1x, their text one and a half times the size.
    publish_settings({{0, "Xft/DPI", "", 144 * 1024}});
    std::vector<int> between;
    EXPECT_TRUE(wait_until([&] {
        between = row_heights(30);
        return between.size() == 1 && between[0] > small[0];
    }));
    EXPECT_EQ(size(), std::make_pair(420, 320));
    session->screenshot(main, "144-dpi");
    ASSERT_EQ(between.size(), 1u);
    // A row is its line of text and 3 pixels above and below it, which stay 3 at 1x.
    EXPECT_NEAR(between[0] - 6, 1.5 * (small[0] - 6), 1.5) << "the text of a row at 144 and at 96 dpi";
    EXPECT_EQ(without_build_notice(read_file(test_output_dir() + "/ravlet.stderr")), "");
}

// Without a settings manager the server's Xft.dpi resource (xrdb) names the resolution.
TEST_F(RavletAppearance, TheServersXftDpiResourceScalesTheWindows)
{
    use_high_density_screen();
    ASSERT_EQ(session->run({"xrdb", "-merge"}, "Xft.dpi: 192\n").exit_code, 0);
    start_ravlet({});
    EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(840, 640); }));
    ASSERT_EQ(session->run({"xrdb", "-merge"}, "Xft.dpi: 96\n").exit_code, 0);
    EXPECT_TRUE(wait_until([&] { return size() == std::make_pair(420, 320); }));
}

}  // namespace
}  // namespace e2e
