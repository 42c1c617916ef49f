// The one definition of whitespace used by the history core.
#pragma once

// Answers whether c is space, tab, CR or LF; every other byte, 0x80 and up included, is text.
constexpr bool is_history_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
