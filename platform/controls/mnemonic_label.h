// Labels with a "~" mnemonic marker: the text to show, where to underline, and the key.
#pragma once

#include "platform/pm.h"  // first: glib defines TRUE and FALSE only where they are not yet

#include <pango/pango.h>

#include <string>
#include <string_view>

namespace pm {

struct MnemonicLabel {
    std::string text;          // the label without markers; "~~" stands for one "~"
    int underline_start = -1;  // byte range of the mnemonic character in `text`, -1 when none
    int underline_end = -1;
    char32_t key = 0;  // the mnemonic character in lower case, 0 when none
};

// Splits `label` at its first single "~". Never fails: a label without a marker has no key.
MnemonicLabel parse_mnemonic(std::string_view label);

// True when the typed character `ch` is the label's mnemonic (case does not matter).
bool matches_mnemonic(const MnemonicLabel& label, char32_t ch);

// Underlines the mnemonic character of `label` in `layout`, which must show label.text.
void underline_mnemonic(PangoLayout* layout, const MnemonicLabel& label);

}  // namespace pm
