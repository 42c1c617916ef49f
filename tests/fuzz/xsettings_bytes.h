// Builds the bytes of an _XSETTINGS_SETTINGS property, for the tests of the settings parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// One setting as a manager publishes it; `type` is 0 integer, 1 string, 2 colour (or any other
// byte, which the format does not define).
struct XSettingEntry {
    std::uint8_t type = 1;
    std::string name;
    std::string text;         // the value of a string setting
    std::uint32_t value = 0;  // the value of an integer setting, the first channels of a colour
};

// The property's bytes holding `settings` in the byte order asked for.
inline std::vector<unsigned char> xsettings_bytes(const std::vector<XSettingEntry>& settings, bool msb_first)
{
    std::vector<unsigned char> out;
    auto card8 = [&](unsigned v) { out.push_back(static_cast<unsigned char>(v)); };
    auto card16 = [&](unsigned v) { msb_first ? (card8(v >> 8), card8(v & 0xFF)) : (card8(v & 0xFF), card8(v >> 8)); };
    auto card32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            card8(msb_first ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
    };
    auto padded = [&](const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        while (out.size() % 4)
            card8(0);
    };
    card8(msb_first ? 1 : 0), card8(0), card8(0), card8(0);
    card32(1);  // serial
    card32(static_cast<std::uint32_t>(settings.size()));
    for (const XSettingEntry& s : settings) {
        card8(s.type), card8(0), card16(static_cast<unsigned>(s.name.size())), padded(s.name), card32(0);
        if (s.type == 0) {
            card32(s.value);
        } else if (s.type == 1) {
            card32(static_cast<std::uint32_t>(s.text.size())), padded(s.text);
        } else if (s.type == 2) {
            card16(s.value & 0xFFFF), card16(s.value >> 16), card16(0), card16(0xFFFF);
        }
    }
    return out;
}

}  // namespace fuzz
