// The keysym-to-virtual-key table both display drivers use.
#include "platform/drivers/shared/driver_keys.h"

#include "platform/drivers/shared/keysym_unicode.h"
#include "platform/pm.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace pm {

namespace {

// The keys that have a virtual key. Columns: keysym, virtual key, the character it also
// carries (0 for none). Keypad keys without Num Lock act as their main-block twins.
struct KeyRow {
    xkb_keysym_t keysym;
    std::uint16_t vkey;
    char32_t ch;
};

constexpr KeyRow k_key_table[] = {
    {XKB_KEY_Return, VK_NEWLINE, 0x0D},
    {XKB_KEY_KP_Enter, VK_ENTER, 0x0D},
    {XKB_KEY_Escape, VK_ESC, 0x1B},
    {XKB_KEY_BackSpace, VK_BACKSPACE, 0x08},
    {XKB_KEY_Tab, VK_TAB, 0x09},
    {XKB_KEY_KP_Tab, VK_TAB, 0x09},
    {XKB_KEY_ISO_Left_Tab, VK_BACKTAB, 0},
    {XKB_KEY_space, VK_SPACE, U' '},
    {XKB_KEY_KP_Space, VK_SPACE, U' '},
    {XKB_KEY_Delete, VK_DELETE, 0},
    {XKB_KEY_KP_Delete, VK_DELETE, 0},
    {XKB_KEY_Insert, VK_INSERT, 0},
    {XKB_KEY_KP_Insert, VK_INSERT, 0},
    {XKB_KEY_Home, VK_HOME, 0},
    {XKB_KEY_KP_Home, VK_HOME, 0},
    {XKB_KEY_End, VK_END, 0},
    {XKB_KEY_KP_End, VK_END, 0},
    {XKB_KEY_Prior, VK_PAGEUP, 0},
    {XKB_KEY_KP_Prior, VK_PAGEUP, 0},
    {XKB_KEY_Next, VK_PAGEDOWN, 0},
    {XKB_KEY_KP_Next, VK_PAGEDOWN, 0},
    {XKB_KEY_Left, VK_LEFT, 0},
    {XKB_KEY_KP_Left, VK_LEFT, 0},
    {XKB_KEY_Up, VK_UP, 0},
    {XKB_KEY_KP_Up, VK_UP, 0},
    {XKB_KEY_Right, VK_RIGHT, 0},
    {XKB_KEY_KP_Right, VK_RIGHT, 0},
    {XKB_KEY_Down, VK_DOWN, 0},
    {XKB_KEY_KP_Down, VK_DOWN, 0},
    {XKB_KEY_F1, VK_F1, 0},
    {XKB_KEY_F2, VK_F2, 0},
    {XKB_KEY_F3, VK_F3, 0},
    {XKB_KEY_F4, VK_F4, 0},
    {XKB_KEY_F5, VK_F5, 0},
    {XKB_KEY_F6, VK_F6, 0},
    {XKB_KEY_F7, VK_F7, 0},
    {XKB_KEY_F8, VK_F8, 0},
    {XKB_KEY_F9, VK_F9, 0},
    {XKB_KEY_F10, VK_F10, 0},
    {XKB_KEY_F11, VK_F11, 0},
    {XKB_KEY_F12, VK_F12, 0},
    {XKB_KEY_Shift_L, VK_SHIFT, 0},
    {XKB_KEY_Shift_R, VK_SHIFT, 0},
    {XKB_KEY_Control_L, VK_CTRL, 0},
    {XKB_KEY_Control_R, VK_CTRL, 0},
    {XKB_KEY_Alt_L, VK_ALT, 0},
    {XKB_KEY_Alt_R, VK_ALT, 0},
    {XKB_KEY_Meta_L, VK_ALT, 0},
    {XKB_KEY_Meta_R, VK_ALT, 0},
    {XKB_KEY_ISO_Level3_Shift, VK_ALTGRAF, 0},
    {XKB_KEY_Mode_switch, VK_ALTGRAF, 0},
    {XKB_KEY_Caps_Lock, VK_CAPSLOCK, 0},
    {XKB_KEY_Num_Lock, VK_NUMLOCK, 0},
    {XKB_KEY_Scroll_Lock, VK_SCRLLOCK, 0},
    {XKB_KEY_Pause, VK_PAUSE, 0},
    {XKB_KEY_Break, VK_BREAK, 0},
    {XKB_KEY_Print, VK_PRINTSCRN, 0},
    {XKB_KEY_Sys_Req, VK_SYSRQ, 0},
};

}  // namespace

VirtualKey keysym_virtual_key(std::uint32_t keysym)
{
    for (const auto& row : k_key_table) {
        if (row.keysym == keysym)
            return {row.vkey, row.ch};
    }
    return {0, 0};
}

bool is_control_code_point(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

bool is_latin_keysym(std::uint32_t keysym) { return keysym > 0x20 && keysym <= 0x7E; }

char32_t keysym_code_point(std::uint32_t keysym)
{
    // Latin-1 keysyms are their code points, keysyms 0x01000000 + n stand for U+n, and the
    // legacy ones (Cyrillic, Greek, Hebrew, ...) follow X's table (keysym_unicode.h).
    if (keysym == XKB_KEY_NoSymbol)
        return 0;
    const char32_t cp = keysym_to_unicode(keysym);
    return cp <= 0x10FFFF && !is_control_code_point(cp) ? cp : 0;
}

std::optional<char32_t> shortcut_character(const ShortcutModifiers& mods, char32_t typed,
                                           const std::function<std::uint32_t(int level)>& latin_keysym,
                                           const std::function<std::uint32_t()>& own_keysym)
{
    const bool printable = typed && !is_control_code_point(typed);
    const bool latin = printable && typed <= 0x7E;
    if (!(mods.ctrl || mods.alt) || latin)
        return std::nullopt;
    const bool shifted = !mods.ctrl && mods.shift;
    std::uint32_t keysym = latin_keysym(shifted ? 1 : 0);
    // A key no layout gives a Latin character keeps its own, the unshifted one for a control
    // character.
    if (keysym == 0 && !printable)
        keysym = own_keysym();
    if (keysym == 0)
        return std::nullopt;
    char32_t cp = keysym_code_point(keysym);
    if (mods.ctrl && cp >= U'A' && cp <= U'Z')
        cp = cp - U'A' + U'a';
    return cp;
}

OtherGroupChars other_group_chars(int count, int active, char32_t typed,
                                  const std::function<std::uint32_t(int group)>& keysym_of)
{
    OtherGroupChars out{};
    std::size_t n = 0;
    // The active group's own character first: with Ctrl or Alt held the key types its Latin one,
    // and a mnemonic of the active layout's letters is still to be found.
    for (int i = -1; i < count && n < out.size(); ++i) {
        const int group = i < 0 ? active : i;
        if (i == active || group < 0 || group >= count)
            continue;
        const char32_t cp = keysym_code_point(keysym_of(group));
        if (!cp || cp == typed || std::find(out.begin(), out.end(), cp) != out.end())
            continue;
        out[n++] = cp;
    }
    return out;
}

}  // namespace pm
