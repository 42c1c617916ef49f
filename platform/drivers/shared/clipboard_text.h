// Clipboard text as the display drivers hold it (the wiping text type), the size limit of a text,
// the conversions between UTF-8 and Latin-1 (X's STRING, and the same type offered by Wayland
// peers), and the reading of a password manager's hint.
#pragma once

#include "platform/privacy/wiped_text.h"

#include <cstddef>
#include <string_view>

namespace pm {

// A text of this many bytes or more before its terminator is never taken: the history refuses it,
// so a driver does not even keep it.
inline constexpr std::size_t k_clipboard_text_limit = 16384;

// Clipboard bytes as the drivers hold them: the window system's wiping text, which a driver
// hands on to the core as it is.
using ClipboardText = WipedText;

// Cuts `text` at its first NUL, as the plain-text format ends there. Returns false when the
// text is too long to be taken (k_clipboard_text_limit bytes or more before any NUL).
bool clipboard_text_trim(ClipboardText& text);

// Latin-1 (X's STRING) to UTF-8 into `out` (reserved here); false when the result would not
// be a text a driver takes (too long).
bool clipboard_latin1_to_utf8(std::string_view latin1, ClipboardText& out);

// The MIME type (X: the target) by which a password manager marks its copy; its value says
// whether the text is secret.
inline constexpr const char* k_password_hint = "x-kde-passwordManagerHint";

// True when a hint's value, read whole, marks the text secret or cannot tell: "secret" in any
// case, with any NULs and white space around it (owners write the word as a C string, or with
// a line end), and a value that is nothing else. Any other word lets the text be read.
bool clipboard_hint_is_secret(std::string_view value);

// UTF-8 to Latin-1 for peers that ask for STRING: characters outside Latin-1 and bytes that are
// not valid UTF-8 become '?'.
void clipboard_utf8_to_latin1(std::string_view utf8, ClipboardText& out);

}  // namespace pm
