// The items of one menu (menu bar or pull-down) apart from its window: the ordered records
// that MM_* messages insert, change and query, and the reading of an item's text (mnemonic
// after "~", key text after a tab).
#pragma once

#include "platform/pm.h"

#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct MenuEntry {
    USHORT style = 0;      // MIS_*
    USHORT attribute = 0;  // MIA_*
    USHORT id = 0;
    HWND submenu = NULLHANDLE;
    ULONG handle = 0;
    std::string text;  // as given: "~" before the mnemonic, a tab before the key text

    bool separator() const { return (style & MIS_SEPARATOR) != 0; }
    bool disabled() const { return (attribute & MIA_DISABLED) != 0; }
    bool checked() const { return (attribute & MIA_CHECKED) != 0; }
    bool has_submenu() const { return (style & MIS_SUBMENU) != 0 && submenu != NULLHANDLE; }
};

// An item's text made ready to show.
struct MenuLabel {
    std::string label;        // displayable UTF-8, the "~" removed
    std::string key;          // displayable text after the first tab, empty when none
    int mnemonic_start = -1;  // byte range of the mnemonic character in `label`; -1: none
    int mnemonic_end = -1;
    char32_t mnemonic = 0;  // the mnemonic, lower case; 0 when none
};

// Splits an item text into label, key text and mnemonic; invalid UTF-8 becomes U+FFFD.
MenuLabel parse_menu_text(std::string_view text);

// Lower case of a character for mnemonic matching (a character without case is itself).
char32_t fold_mnemonic(char32_t ch);

class MenuItemList {
public:
    // Inserts at `position` (MIT_END or an index; beyond the end appends). Returns the index,
    // or -1 when the list is full or the position is not valid.
    int insert(int position, MenuEntry entry);
    // Removes the item at `index`; false when there is none.
    bool erase(int index);

    // How many items the menu has.
    int size() const { return static_cast<int>(m_entries.size()); }
    // True when `index` names an item.
    bool valid(int index) const { return index >= 0 && index < size(); }
    // The item at a valid index (check with valid() first).
    MenuEntry& at(int index) { return m_entries.at(static_cast<std::size_t>(index)); }
    const MenuEntry& at(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }

    // Index of the item with `id` in this list (not in submenus), -1 when none.
    int index_of(USHORT id) const;
    // The next item from `from` in direction `step` (+1 or -1) that is not a separator,
    // wrapping around; from -1 it starts at the first (step +1) or last (step -1) item.
    // Returns -1 when every item is a separator.
    int next_selectable(int from, int step) const;
    // The first item whose mnemonic is `ch`, case-blind; -1 when none.
    int find_mnemonic(char32_t ch) const;

private:
    std::vector<MenuEntry> m_entries;
};

}  // namespace pm
