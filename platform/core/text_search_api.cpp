// The text search of the API: a part found in a text once both are case-folded.
#include "platform/pm.h"
#include "platform/privacy/wiped_text.h"
#include "platform/text/utf8.h"

#include <string_view>

namespace {

// `text` case-folded, in the wiping text type: a text of the history may be secret.
pm::WipedText folded(std::string_view text)
{
    pm::WipedText out;
    out.reserve(text.size());
    pm::utf8_for_each_folded(text, [&](std::string_view bytes) { out.append(bytes); });
    return out;
}

}  // namespace

BOOL WinFindFoldedText(PCSZ pszText, PCSZ pszPart)
{
    if (!pszText || !pszPart)
        return FALSE;
    if (*pszPart == '\0')
        return TRUE;
    const pm::WipedText text = folded(pszText);
    const pm::WipedText part = folded(pszPart);
    return text.view().find(part.view()) != std::string_view::npos ? TRUE : FALSE;
}
