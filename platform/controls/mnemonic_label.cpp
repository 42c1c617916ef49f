// Labels with a "~" mnemonic marker, as buttons and message boxes show them.
#include "platform/controls/mnemonic_label.h"

#include "platform/text/utf8.h"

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
        const Utf8Char c = utf8_decode(label, i + 1);
        if (c.length == 0)
            continue;
        out.underline_start = static_cast<int>(out.text.size());
        out.text.append(label.substr(i + 1, c.length));
        out.underline_end = static_cast<int>(out.text.size());
        out.key = g_unichar_tolower(c.code_point);
        i += c.length;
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
