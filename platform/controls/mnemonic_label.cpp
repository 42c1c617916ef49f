// Labels with a "~" mnemonic marker, as buttons and message boxes show them.
#include "platform/controls/mnemonic_label.h"

#include <glib.h>

namespace pm {

MnemonicLabel parse_mnemonic(std::string_view label)
{
    MnemonicLabel out;
    out.text.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '~') {
            out.text.push_back(label[i]);
            continue;
        }
        if (i + 1 < label.size() && label[i + 1] == '~') {
            out.text.push_back('~');
            ++i;
            continue;
        }
        if (out.key != 0 || i + 1 >= label.size())
            continue;  // only the first marker counts; a trailing one marks nothing
        // The mnemonic is the whole UTF-8 character after the marker, never part of one.
        const char* start = label.data() + i + 1;
        const gssize left = static_cast<gssize>(label.size() - i - 1);
        const gunichar ch = g_utf8_get_char_validated(start, left);
        if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2))
            continue;
        const std::size_t len = static_cast<std::size_t>(g_utf8_next_char(start) - start);
        out.underline_start = static_cast<int>(out.text.size());
        out.text.append(start, len);
        out.underline_end = static_cast<int>(out.text.size());
        out.key = g_unichar_tolower(ch);
        i += len;
    }
    return out;
}

bool matches_mnemonic(const MnemonicLabel& label, char32_t ch)
{
    return label.key != 0 && ch != 0 && g_unichar_tolower(ch) == label.key;
}

void underline_mnemonic(PangoLayout* layout, const MnemonicLabel& label)
{
    if (label.underline_start < 0)
        return;
    PangoAttrList* attrs = pango_attr_list_new();
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(label.underline_start);
    underline->end_index = static_cast<guint>(label.underline_end);
    pango_attr_list_insert(attrs, underline);  // the list owns it now
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

}  // namespace pm
