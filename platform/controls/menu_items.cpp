// The items of one menu apart from its window, and the reading of an item's text.
#include "platform/controls/menu_items.h"

#include "platform/core/control_support.h"
#include "platform/text/utf8.h"

#include <glib.h>

namespace pm {

namespace {

constexpr int k_max_items = 32767;  // positions travel as signed 16-bit halves

}  // namespace

char32_t fold_mnemonic(char32_t ch) { return static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(ch))); }

MenuLabel parse_menu_text(std::string_view text)
{
    // Made displayable first: "~" and the tab are ASCII, so they survive unchanged and the
    // byte offsets found below are offsets in what will be drawn.
    const WipedText shown = displayable_text(text);
    MenuLabel out;
    std::string_view label = shown;
    if (const auto tab = label.find('\t'); tab != std::string_view::npos) {
        out.key = std::string(label.substr(tab + 1));
        label = label.substr(0, tab);
    }
    out.label.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '~') {
            out.label += label[i];
            continue;
        }
        if (i + 1 >= label.size())
            break;  // a trailing "~" marks nothing
        // The label is displayable, so a whole character follows the marker.
        if (const Utf8Char c = utf8_decode(label, i + 1); out.mnemonic_start < 0 && c.length) {
            out.mnemonic_start = static_cast<int>(out.label.size());
            out.mnemonic_end = out.mnemonic_start + static_cast<int>(c.length);
            out.mnemonic = fold_mnemonic(c.code_point);
        }
    }
    return out;
}

int MenuItemList::insert(int position, MenuEntry entry)
{
    if (size() >= k_max_items)
        return -1;
    int index;
    if (position == MIT_END || position >= size())
        index = size();
    else if (position >= 0)
        index = position;
    else
        return -1;
    m_entries.insert(m_entries.begin() + index, std::move(entry));
    return index;
}

bool MenuItemList::erase(int index)
{
    if (!valid(index))
        return false;
    m_entries.erase(m_entries.begin() + index);
    return true;
}

int MenuItemList::index_of(USHORT id) const
{
    for (int i = 0; i < size(); ++i)
        if (m_entries[i].id == id)
            return i;
    return -1;
}

int MenuItemList::next_selectable(int from, int step) const
{
    const int n = size();
    if (n == 0)
        return -1;
    step = step < 0 ? -1 : 1;
    int i = from;
    if (!valid(i))
        i = step > 0 ? -1 : n;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        if (!m_entries[i].separator())
            return i;
    }
    return -1;
}

int MenuItemList::find_mnemonic(char32_t ch) const
{
    const char32_t wanted = fold_mnemonic(ch);
    for (int i = 0; i < size(); ++i) {
        const MenuEntry& e = m_entries[i];
        if (!e.separator() && parse_menu_text(e.text).mnemonic == wanted && wanted != 0)
            return i;
    }
    return -1;
}

}  // namespace pm
