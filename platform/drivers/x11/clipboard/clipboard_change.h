// One change of the clipboard's owner as the bridge reports it; free of X headers so that test hosts can
// hold it.
#pragma once

#include "platform/privacy/wiped_text.h"

#include <optional>

namespace pm::x11 {

struct ClipboardChange {
    std::optional<WipedText> text;  // the new owner's text; nothing when it offers none we may take
};

}  // namespace pm::x11
