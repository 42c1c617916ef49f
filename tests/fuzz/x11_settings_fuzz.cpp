// Fuzzes the XSETTINGS parser: on raw bytes, and on well-formed settings cut anywhere, where the
// font it finds must be exactly the one the bytes hold; and the reader of the server's resources
// (any client may write them), whose resolution makes a window scale within range.
#include "platform/drivers/x11/x11_settings_parse.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/xsettings_bytes.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <pango/pango-font.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using pm::x11::settings_clamp_font_size;
using pm::x11::settings_parse;

namespace {

// Pango's reading of the size in `font`, in its units (0 when it names none).
int pango_size(const std::string& font)
{
    const std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> description(
        pango_font_description_from_string(font.c_str()), &pango_font_description_free);
    return pango_font_description_get_size(description.get());
}

// A font name as the window system will read it: no size, or one within the range.
void check_sane(const std::string& font)
{
    const int size = pango_size(font);
    FUZZ_CHECK(size == 0 || (size >= pm::x11::k_settings_font_min_size * PANGO_SCALE &&
                             size <= pm::x11::k_settings_font_max_size * PANGO_SCALE));
    FUZZ_CHECK(settings_clamp_font_size(font) == font);
}

// Raw bytes: parsed without a read past them (the copy has exactly their size), the font sane.
void check_raw(const std::vector<unsigned char>& bytes)
{
    const auto exact = std::make_unique<unsigned char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const pm::x11::XSettings settings = settings_parse({exact.get(), bytes.size()});
    if (!settings.font_name.empty())
        check_sane(settings.font_name);
    // The same bytes as resources: a scale of 1 to the most, whatever they say.
    const auto dpi = pm::x11::resources_dpi({reinterpret_cast<const char*>(exact.get()), bytes.size()});
    const int scale = pm::x11::window_scale_for(settings, dpi);
    FUZZ_CHECK(scale >= 1 && scale <= pm::x11::k_most_window_scale);
}

// Settings drawn from the input, written out and cut: the font is the last Gtk/FontName whose
// bytes are all there and that no setting of an unknown type hides.
void check_structured(FuzzedDataProvider& input)
{
    const bool msb = input.ConsumeBool();
    std::vector<fuzz::XSettingEntry> settings;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < count; ++i) {
        fuzz::XSettingEntry s;
        s.type = input.ConsumeIntegralInRange<std::uint8_t>(0, 3);
        s.name = input.ConsumeBool() ? "Gtk/FontName" : input.ConsumeRandomLengthString(24);
        s.text = input.ConsumeRandomLengthString(48);
        s.value = input.ConsumeIntegral<std::uint32_t>();
        settings.push_back(std::move(s));
    }
    const auto whole = fuzz::xsettings_bytes(settings, msb);
    const std::size_t cut =
        input.ConsumeBool() ? whole.size() : input.ConsumeIntegralInRange<std::size_t>(0, whole.size());

    std::string expected;
    std::vector<fuzz::XSettingEntry> before;
    for (const fuzz::XSettingEntry& s : settings) {
        before.push_back(s);
        if (s.type > 2 || fuzz::xsettings_bytes(before, msb).size() > cut)
            break;
        if (s.type == 1 && s.name == "Gtk/FontName")
            expected = s.text;
    }
    if (!expected.empty())
        expected = settings_clamp_font_size(expected);

    const std::vector<unsigned char> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    FUZZ_CHECK(settings_parse(bytes).font_name == expected);
    check_raw(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the form of the rest: raw property bytes, or settings to write out.
    if (data[0] & 1) {
        check_raw(std::vector<unsigned char>(data + 1, data + size));
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        check_structured(input);
    }
    return 0;
}
