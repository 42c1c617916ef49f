// The desktop's UI font as the X11 driver reads it from an XSETTINGS manager: a purpose-written
// manager here owns the settings selection and publishes Gtk/FontName.
#include "tests/e2e/support/x_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The _XSETTINGS_SETTINGS property with one string setting, in the byte order asked for.
std::vector<unsigned char> settings_with_string(const std::string& name, const std::string& value, bool msb)
{
    std::vector<unsigned char> out;
    auto card8 = [&](unsigned v) { out.push_back(static_cast<unsigned char>(v)); };
    auto card16 = [&](unsigned v) { msb ? (card8(v >> 8), card8(v & 0xFF)) : (card8(v & 0xFF), card8(v >> 8)); };
    auto card32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            card8(msb ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
    };
    auto padded = [&](const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        while (out.size() % 4)
            card8(0);
    };
    card8(msb ? MSBFirst : LSBFirst);
    card8(0), card8(0), card8(0);
    card32(7);  // serial
    card32(2);  // settings
    // An integer setting first, so that the reader must step over it.
    card8(0), card8(0), card16(16), padded("Net/DoubleClick"), card32(0), card32(400);
    card8(1), card8(0), card16(static_cast<unsigned>(name.size())), padded(name), card32(0);
    card32(static_cast<std::uint32_t>(value.size())), padded(value);
    return out;
}

class X11Settings : public XSessionTest {
protected:
    // Starts the probe program and returns the font it was given.
    std::string probe_font()
    {
        SpawnOptions options;
        const auto out = test_output_dir() + "/probe.out";
        options.stdout_path = out;
        auto probe = session->spawn({RAVLET_INPUT_PROBE}, options);
        std::string font;
        wait_until([&] {
            const auto text = read_file(out);
            const auto end = text.find('\n');
            if (text.rfind("font ", 0) != 0 || end == std::string::npos)
                return false;
            font = text.substr(5, end - 5);
            return true;
        });
        return font;
    }

    // Becomes the screen's settings manager with Gtk/FontName = `font`.
    void run_settings_manager(const std::string& font, bool msb)
    {
        Display* d = session->display();
        const Window owner = XCreateSimpleWindow(d, session->root(), 0, 0, 1, 1, 0, 0, 0);
        const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
        const auto bytes = settings_with_string("Gtk/FontName", font, msb);
        XChangeProperty(d, owner, settings, settings, 8, PropModeReplace, bytes.data(), static_cast<int>(bytes.size()));
        XSetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False), owner, CurrentTime);
        XSync(d, False);
    }
};

TEST_F(X11Settings, WithoutASettingsManagerTheFontIsLeftToTheWindowSystem) { EXPECT_EQ(probe_font(), ""); }

TEST_F(X11Settings, TheSettingsManagersFontNameIsTheUiFontInEitherByteOrder)
{
    for (bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "MSB first" : "LSB first");
        run_settings_manager(msb ? "Serif Bold 13" : "Cantarell 11", msb);
        EXPECT_EQ(probe_font(), msb ? "Serif Bold 13" : "Cantarell 11");
    }
}

}  // namespace
}  // namespace e2e
