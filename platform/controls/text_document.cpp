// The text of a multi-line edit: character boundaries, editing with undo and limit, display form.
#include "platform/controls/text_document.h"

#include "platform/text/utf8.h"

#include <glib.h>

#include <algorithm>
#include <cassert>

namespace pm {

namespace {

unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_continuation(unsigned b) { return b >= 0x80 && b <= 0xBF; }

// Marks (accents, vowel signs, variation selectors) and invisible format characters (the zero
// width joiners, the soft hyphen, tags) belong to the character before them: they extend it.
// The zero width space is the exception: it is an invisible blank.
bool extends_previous(char32_t cp)
{
    switch (g_unichar_type(cp)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK: return true;
    case G_UNICODE_FORMAT: return cp != 0x200B;
    default: return false;
    }
}

// The class of a character on its own, from its Unicode properties: letters and digits of any
// script and the connector punctuation ("_") make words; punctuation, symbols (emoji among them)
// and controls are Other.
TextDocument::CharClass class_of(char32_t cp)
{
    using C = TextDocument::CharClass;
    const GUnicodeType type = g_unichar_type(cp);
    if (cp == '\r' || cp == '\n' || type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR)
        return C::LineEnd;
    if (g_unichar_isspace(cp) || cp == 0x200B)
        return C::Space;
    if (g_unichar_isalnum(cp) || type == G_UNICODE_CONNECT_PUNCTUATION)
        return C::Word;
    return C::Other;
}

// Marks stacked deeper than any script needs are taken as part of a word, so that looking for
// their base never walks far.
constexpr int k_max_extending = 32;

}  // namespace

// --- Characters ------------------------------------------------------------------------------

std::size_t TextDocument::char_length(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n')
        return 2;
    const std::size_t len = utf8_sequence_length(s, pos);
    return len ? len : 1;
}

std::size_t TextDocument::fit_prefix(std::string_view bytes, std::size_t max)
{
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t len = char_length(bytes, p);
        if (len > max - p)
            break;
        p += len;
    }
    return p;
}

std::string_view TextDocument::until_nul(std::string_view bytes)
{
    const auto nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

// --- Text ------------------------------------------------------------------------------------

std::string_view TextDocument::slice(std::size_t start, std::size_t length) const
{
    start = std::min(start, size());
    length = std::min(length, size() - start);
    return std::string_view(m_text).substr(start, length);
}

// --- Boundaries and movement -----------------------------------------------------------------

bool TextDocument::is_boundary(std::size_t pos) const
{
    if (pos == 0 || pos == size())
        return true;
    if (pos > size())
        return false;
    const unsigned b = byte_at(m_text, pos);
    if (b == '\n')
        return m_text[pos - 1] != '\r';
    if (!is_continuation(b))
        return true;  // a byte that is no continuation always starts a character
    // A continuation byte is inside a character when a lead up to three bytes back covers it.
    for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
        if (utf8_sequence_length(m_text, pos - k) > k)
            return false;
    }
    return true;
}

std::size_t TextDocument::snap(std::size_t pos) const
{
    pos = std::min(pos, size());
    if (is_boundary(pos))
        return pos;
    if (m_text[pos] == '\n')
        return pos - 1;
    for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
        if (utf8_sequence_length(m_text, pos - k) > k)
            return pos - k;
    }
    assert(false && "a position that is no boundary lies in a character");
    return pos;
}

std::size_t TextDocument::snap_forward(std::size_t pos) const
{
    const std::size_t p = snap(pos);
    return p < std::min(pos, size()) ? next_char(p) : p;
}

std::size_t TextDocument::next_char(std::size_t pos) const { return pos + char_length(m_text, pos); }

std::size_t TextDocument::prev_char(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    pos = std::min(pos, size());
    if (pos >= 2 && m_text[pos - 1] == '\n' && m_text[pos - 2] == '\r')
        return pos - 2;
    // A lead byte is always a character start, so the valid sequence that ends exactly here
    // (if any) is the character before; otherwise the last byte stands alone.
    for (std::size_t k = 2; k <= 4 && k <= pos; ++k) {
        if (utf8_sequence_length(m_text, pos - k) == k)
            return pos - k;
    }
    return pos - 1;
}

TextDocument::CharClass TextDocument::char_class(std::size_t pos) const
{
    if (pos >= size())
        return CharClass::Other;
    // 1. An invalid byte is a character of its own that belongs to no word.
    const Utf8Char c = utf8_decode(m_text, pos);
    if (c.length == 0)
        return CharClass::Other;
    if (!extends_previous(c.code_point))
        return class_of(c.code_point);
    // 2. A mark or joiner takes the class of the character it extends. One that extends nothing
    //    (at the start of the text or of a line) stands for a letter, as it would when typed
    //    there to be joined with one.
    std::size_t base = pos;
    for (int depth = 0; depth < k_max_extending && base > 0; ++depth) {
        base = prev_char(base);
        const Utf8Char b = utf8_decode(m_text, base);
        if (b.length == 0)
            return CharClass::Other;
        if (extends_previous(b.code_point))
            continue;
        const CharClass k = class_of(b.code_point);
        return k == CharClass::LineEnd ? CharClass::Word : k;
    }
    return CharClass::Word;
}

std::size_t TextDocument::next_word(std::size_t pos) const
{
    const std::size_t n = size();
    pos = snap(pos);
    const CharClass c = char_class(pos);
    if (c == CharClass::Word || c == CharClass::Other) {
        while (pos < n && char_class(pos) == c)
            pos = next_char(pos);
    }
    while (pos < n && (char_class(pos) == CharClass::Space || char_class(pos) == CharClass::LineEnd))
        pos = next_char(pos);
    return pos;
}

std::size_t TextDocument::prev_word(std::size_t pos) const
{
    pos = snap(pos);
    while (pos > 0) {
        const CharClass c = char_class(prev_char(pos));
        if (c != CharClass::Space && c != CharClass::LineEnd)
            break;
        pos = prev_char(pos);
    }
    if (pos == 0)
        return 0;
    const CharClass c = char_class(prev_char(pos));
    while (pos > 0 && char_class(prev_char(pos)) == c)
        pos = prev_char(pos);
    return pos;
}

std::pair<std::size_t, std::size_t> TextDocument::word_at(std::size_t pos) const
{
    pos = snap(pos);
    std::size_t q = pos;
    if (pos == size() || char_class(pos) == CharClass::LineEnd) {
        // Past the end of a line: the word that ends there.
        if (pos == 0 || char_class(prev_char(pos)) == CharClass::LineEnd)
            return {pos, pos};
        q = prev_char(pos);
    }
    const CharClass c = char_class(q);
    std::size_t start = q;
    while (start > 0 && char_class(prev_char(start)) == c)
        start = prev_char(start);
    std::size_t end = next_char(q);
    while (end < size() && char_class(end) == c)
        end = next_char(end);
    return {start, end};
}

std::size_t TextDocument::line_start(std::size_t pos) const
{
    pos = snap(pos);
    while (pos > 0 && m_text[pos - 1] != '\n' && m_text[pos - 1] != '\r')
        --pos;
    return pos;
}

std::size_t TextDocument::line_end(std::size_t pos) const
{
    pos = snap(pos);
    while (pos < size() && m_text[pos] != '\n' && m_text[pos] != '\r')
        ++pos;
    return pos;
}

// --- Caret and selection ---------------------------------------------------------------------

std::string_view TextDocument::selected_text() const
{
    return std::string_view(m_text).substr(selection_start(), selection_end() - selection_start());
}

void TextDocument::set_selection(std::size_t anchor, std::size_t caret)
{
    m_anchor = snap(anchor);
    m_caret = snap(caret);
    m_coalesce = false;
}

void TextDocument::move_caret(std::size_t pos, bool extend)
{
    m_caret = snap(pos);
    if (!extend)
        m_anchor = m_caret;
    m_coalesce = false;
}

// --- Editing ---------------------------------------------------------------------------------

void TextDocument::splice(std::size_t start, std::size_t remove, std::string_view insert)
{
    assert(start + remove <= m_text.size());
    m_text.replace(start, remove, insert);
    ++m_version;
    m_changed = true;
}

std::size_t TextDocument::room_for(std::size_t removed) const
{
    // Over the limit (it was lowered below the length), the text may still shrink or stay.
    const std::size_t cap = std::max(m_limit, size());
    const std::size_t after = size() - removed;
    return cap > after ? cap - after : 0;
}

void TextDocument::record(UndoStep step)
{
    if (m_coalesce && !m_undo.empty() && m_undo.back().kind == step.kind) {
        UndoStep& last = m_undo.back();
        switch (step.kind) {
        case EditKind::Typing:
            if (step.removed.empty() && step.pos == last.pos + last.inserted.size() &&
                step.inserted.view().find('\n') == std::string_view::npos) {
                last.inserted += step.inserted;
                return;
            }
            break;
        case EditKind::Backspace:
            if (step.inserted.empty() && last.inserted.empty() && step.pos + step.removed.size() == last.pos) {
                last.removed.insert(0, step.removed);
                last.pos = step.pos;
                return;
            }
            break;
        case EditKind::Delete:
            if (step.inserted.empty() && last.inserted.empty() && step.pos == last.pos) {
                last.removed += step.removed;
                return;
            }
            break;
        case EditKind::Other: break;
        }
    }
    m_undo.push_back(std::move(step));
    if (m_undo.size() > k_undo_depth)
        m_undo.pop_front();
    m_coalesce = true;
}

TextDocument::InsertResult TextDocument::replace_selection(std::string_view bytes, EditKind kind)
{
    bytes = until_nul(bytes);
    const std::size_t start = selection_start();
    const std::size_t removed = selection_end() - start;
    const std::size_t room = room_for(removed);
    const std::size_t keep = bytes.size() <= room ? bytes.size() : fit_prefix(bytes, room);
    InsertResult result;
    result.limited = keep < bytes.size();
    // Nothing of the offered text fits: leave the selection alone rather than delete it.
    if ((keep == 0 && !bytes.empty()) || (keep == 0 && removed == 0))
        return result;

    UndoStep step{
        start, WipedText(m_text.view().substr(start, removed)), WipedText(bytes.substr(0, keep)), m_anchor, m_caret,
        kind};
    splice(start, removed, bytes.substr(0, keep));
    m_caret = m_anchor = snap_forward(start + keep);
    record(std::move(step));
    result.inserted = keep;
    return result;
}

bool TextDocument::delete_range(std::size_t start, std::size_t end, EditKind kind)
{
    if (start >= end)
        return false;
    UndoStep step{start, WipedText(m_text.view().substr(start, end - start)), {}, m_anchor, m_caret, kind};
    splice(start, end - start, {});
    // Bytes either side may now form one character; the caret goes to its start.
    m_caret = m_anchor = snap(start);
    record(std::move(step));
    return true;
}

bool TextDocument::backspace()
{
    if (has_selection())
        return delete_range(selection_start(), selection_end(), EditKind::Other);
    return delete_range(prev_char(m_caret), m_caret, EditKind::Backspace);
}

bool TextDocument::delete_forward()
{
    if (has_selection())
        return delete_range(selection_start(), selection_end(), EditKind::Other);
    return delete_range(m_caret, next_char(m_caret), EditKind::Delete);
}

bool TextDocument::delete_to(std::size_t pos)
{
    if (has_selection())
        return delete_range(selection_start(), selection_end(), EditKind::Other);
    pos = snap(pos);
    return delete_range(std::min(pos, m_caret), std::max(pos, m_caret), EditKind::Other);
}

std::size_t TextDocument::erase(std::size_t start, std::size_t length)
{
    start = snap(start);
    const std::size_t end = snap_forward(length > size() - start ? size() : start + length);
    if (start >= end)
        return 0;
    // The selection keeps its place in the text: inside the range it goes to the range's start.
    auto shifted = [&](std::size_t p) { return p <= start ? p : p >= end ? p - (end - start) : start; };
    const std::size_t anchor = shifted(m_anchor);
    const std::size_t caret = shifted(m_caret);
    delete_range(start, end, EditKind::Other);
    m_anchor = snap(anchor);
    m_caret = snap(caret);
    m_coalesce = false;
    return end - start;
}

// --- Programmatic loading --------------------------------------------------------------------

TextDocument::InsertResult TextDocument::import(std::size_t& pos, std::string_view bytes)
{
    bytes = until_nul(bytes);
    // The insertion point is a byte position, taken as given: chunks of one text imported one
    // after the other must join exactly, even when a chunk ends inside a character.
    const std::size_t p = std::min(pos, size());
    const std::size_t room = room_for(0);
    const std::size_t keep = bytes.size() <= room ? bytes.size() : fit_prefix(bytes, room);
    InsertResult result;
    result.limited = keep < bytes.size();
    pos = p;
    if (keep == 0)
        return result;

    splice(p, 0, bytes.substr(0, keep));
    auto shifted = [&](std::size_t q) { return q > p ? q + keep : q; };
    m_anchor = snap(shifted(m_anchor));
    m_caret = snap(shifted(m_caret));
    clear_undo();
    m_coalesce = false;
    pos = p + keep;
    result.inserted = keep;
    return result;
}

TextDocument::InsertResult TextDocument::set_text(std::string_view bytes)
{
    bytes = until_nul(bytes);
    const std::size_t keep = bytes.size() <= m_limit ? bytes.size() : fit_prefix(bytes, m_limit);
    splice(0, size(), bytes.substr(0, keep));
    m_caret = m_anchor = 0;
    clear_undo();
    m_coalesce = false;
    return {keep, keep < bytes.size()};
}

// --- Undo ------------------------------------------------------------------------------------

bool TextDocument::undo()
{
    if (m_undo.empty())
        return false;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    splice(step.pos, step.inserted.size(), step.removed);
    m_anchor = snap(step.anchor_before);
    m_caret = snap(step.caret_before);
    m_coalesce = false;
    return true;
}

void TextDocument::clear_undo() { m_undo.clear(); }

TextDocument::~TextDocument() = default;

void TextDocument::set_limit(std::size_t limit)
{
    m_limit = limit;
    // Sensible limits only: the default one means "none".
    constexpr std::size_t k_largest_reserved = 1 << 20;
    if (limit < k_largest_reserved)
        m_text.reserve(limit);
}

// --- Display form ----------------------------------------------------------------------------

void TextDocument::rebuild_display() const
{
    if (m_display_version == m_version)
        return;
    m_display.wipe();
    m_invalid.clear();
    m_display.reserve(m_text.size());
    for (std::size_t p = 0; p < m_text.size();) {
        const std::size_t len = utf8_sequence_length(m_text, p);
        if (len) {
            m_display.append(m_text.view().substr(p, len));
            p += len;
        } else {
            m_display += k_utf8_replacement;
            m_invalid.push_back(p);
            ++p;
        }
    }
    m_display_version = m_version;
}

std::string_view TextDocument::display_text() const
{
    rebuild_display();
    return m_display;
}

std::size_t TextDocument::to_display(std::size_t pos) const
{
    rebuild_display();
    pos = std::min(pos, size());
    const auto before = std::lower_bound(m_invalid.begin(), m_invalid.end(), pos) - m_invalid.begin();
    return pos + 2 * static_cast<std::size_t>(before);
}

std::size_t TextDocument::from_display(std::size_t display_pos) const
{
    rebuild_display();
    const std::size_t extra = k_utf8_replacement.size() - 1;
    // Count the replacement marks that end at or before display_pos.
    std::size_t lo = 0, hi = m_invalid.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (m_invalid[mid] + extra * mid + k_utf8_replacement.size() <= display_pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t pos = display_pos >= extra * lo ? display_pos - extra * lo : 0;
    if (lo < m_invalid.size() && pos > m_invalid[lo])
        pos = m_invalid[lo];  // inside a replacement mark
    return std::min(pos, size());
}

}  // namespace pm
