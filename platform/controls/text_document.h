// The text of a multi-line edit apart from its window: bytes, caret and selection, undo, the
// text limit, and the displayable form of the text that line layout works on.
//
// The text is bytes, kept exactly as they were given:
// - Importing or inserting keeps every byte; line ends stay as they came (CR LF stays CR LF, a
//   lone CR or LF stays itself), and exporting gives back exactly those bytes. The plain-text
//   exchange format is therefore the stored text itself, with no translation either way.
// - Enter typed by the user inserts a single line feed (LF), the plain-text format's line end.
// - The text never holds a NUL byte: every way in takes bytes up to the first NUL, as the
//   plain-text format ends there.
// - Bytes that are not valid UTF-8 (as platform/text/utf8.h defines it) are kept as they are and
//   shown as U+FFFD.
//
// Positions are byte offsets. The caret and the selection only ever rest on character
// boundaries, a character being a valid UTF-8 sequence, the pair CR LF, or one byte that is not
// part of a valid sequence.
#pragma once

#include "platform/privacy/wiped_text.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pm {

class TextDocument {
public:
    TextDocument() = default;
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;
    TextDocument(TextDocument&&) = default;  // the texts hand their buffers over: nothing stays behind
    TextDocument& operator=(TextDocument&&) = default;
    // The text is clipboard text: every copy of it held here is wiped before it is released.
    ~TextDocument();

    // How an edit groups with the one before it for undo: consecutive typing, Backspaces or
    // Deletes at adjoining places undo as one step.
    enum class EditKind { Typing, Backspace, Delete, Other };

    // The outcome of an insertion: bytes inserted, and whether the text limit cut or refused
    // any of what was offered.
    struct InsertResult {
        std::size_t inserted = 0;
        bool limited = false;
    };

    // A character's class for word movement and word selection, from its Unicode properties:
    // letters and digits of every script (and "_") are Word; blanks Space; CR, LF and the
    // Unicode line and paragraph separators LineEnd; punctuation, symbols (emoji too), controls
    // and invalid bytes Other. Marks and joiners take the class of the character they extend.
    enum class CharClass { Word, Space, LineEnd, Other };

    static constexpr std::size_t k_default_limit = 0x7FFFFFFF;  // no practical limit until set
    static constexpr std::size_t k_undo_depth = 100;            // steps kept

    // --- Characters (on any byte string) -----------------------------------------------------
    // Length of the character starting at `pos` (CR LF counts as one): at least 1, 0 at the end.
    static std::size_t char_length(std::string_view s, std::size_t pos);
    // The longest prefix of `bytes` no longer than `max` that ends on a character boundary.
    static std::size_t fit_prefix(std::string_view bytes, std::size_t max);
    // `bytes` up to its first NUL.
    static std::string_view until_nul(std::string_view bytes);

    // --- Text --------------------------------------------------------------------------------
    // The bytes, exactly as given and edited.
    std::string_view text() const { return m_text; }
    // Length in bytes.
    std::size_t size() const { return m_text.size(); }
    // Bumped by every change of the text (layouts built on an older version are stale).
    std::uint64_t version() const { return m_version; }
    // Up to `length` bytes from `start`, both clamped to the text.
    std::string_view slice(std::size_t start, std::size_t length) const;

    // --- Text limit --------------------------------------------------------------------------
    // The most bytes the text may grow to.
    std::size_t limit() const { return m_limit; }
    // A limit below the current length is kept; the text then only refuses to grow.
    // Room for the whole limit is taken at once, so that typing never moves the text.
    void set_limit(std::size_t limit);

    // --- Boundaries and movement ---------------------------------------------------------------
    // True when `pos` is a character boundary (0 and size() are).
    bool is_boundary(std::size_t pos) const;
    // `pos` clamped to the text and moved back to the start of the character it falls in.
    std::size_t snap(std::size_t pos) const;
    // The boundary after / before `pos` (a boundary); the end / 0 stay where they are.
    std::size_t next_char(std::size_t pos) const;
    std::size_t prev_char(std::size_t pos) const;
    // The class of the character starting at `pos` (Other at the end).
    CharClass char_class(std::size_t pos) const;
    // Start of the next word (past this word and the blanks after it), and of this or the
    // previous word.
    std::size_t next_word(std::size_t pos) const;
    std::size_t prev_word(std::size_t pos) const;
    // The run of characters of one class around `pos` (a double click's word); empty on a line end.
    std::pair<std::size_t, std::size_t> word_at(std::size_t pos) const;
    // The logical line (between line ends) around `pos`: its start, and its end before the line end.
    std::size_t line_start(std::size_t pos) const;
    std::size_t line_end(std::size_t pos) const;

    // --- Caret and selection -----------------------------------------------------------------
    // The selection runs from the anchor (where it began) to the caret (where it grows).
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    // The selection's lower and upper end, whichever way it was made.
    std::size_t selection_start() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    std::size_t selection_end() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    bool has_selection() const { return m_caret != m_anchor; }
    // The selected bytes (empty without a selection).
    std::string_view selected_text() const;
    // Sets anchor and caret, each clamped and moved to a boundary; ends the current undo group.
    void set_selection(std::size_t anchor, std::size_t caret);
    // Moves the caret; with `extend` the anchor stays (the selection grows), else it follows.
    void move_caret(std::size_t pos, bool extend);
    // Selects the whole text, the caret at the end.
    void select_all() { set_selection(0, size()); }

    // --- User edits (undoable, limited) ------------------------------------------------------
    // Replaces the selection with `bytes` (up to a NUL), cut at a character boundary when the
    // limit allows only part of it; the caret ends after the inserted bytes.
    InsertResult replace_selection(std::string_view bytes, EditKind kind = EditKind::Other);
    // Deletes the selection, else the character before / after the caret. False when nothing changed.
    bool backspace();
    bool delete_forward();
    // Deletes from the caret to `pos` (a word motion's target) unless there is a selection,
    // which is deleted instead. False when nothing changed.
    bool delete_to(std::size_t pos);
    // Deletes the range widened to character boundaries; returns the bytes deleted.
    std::size_t erase(std::size_t start, std::size_t length);

    // --- Programmatic loading (not undoable; forgets the undo history) ------------------------
    // Inserts `bytes` (up to a NUL) at `pos` (clamped, moved to a boundary), cut to the limit;
    // the caret and anchor keep their place in the text. `pos` is set past the inserted bytes.
    InsertResult import(std::size_t& pos, std::string_view bytes);
    // Replaces the whole text (up to a NUL, cut to the limit); caret and anchor go to 0.
    InsertResult set_text(std::string_view bytes);

    // --- Undo --------------------------------------------------------------------------------
    // True when there is an edit to undo (loading forgets them).
    bool can_undo() const { return !m_undo.empty(); }
    // Reverts the last undo step and restores the selection it started from; false when none.
    bool undo();
    // The next edit starts a new undo step.
    void end_undo_group() { m_coalesce = false; }

    // --- Changed flag ------------------------------------------------------------------------
    // Set by every change of the text, loading included; cleared only by set_changed(false).
    bool changed() const { return m_changed; }
    void set_changed(bool changed) { m_changed = changed; }

    // --- Display form ------------------------------------------------------------------------
    // The text with every invalid byte replaced by U+FFFD (3 bytes): what layout and drawing use.
    std::string_view display_text() const;
    // Maps a text position to the display text and back (a display offset inside a
    // replacement mark maps to its byte).
    std::size_t to_display(std::size_t pos) const;
    std::size_t from_display(std::size_t display_pos) const;

private:
    struct UndoStep {
        std::size_t pos = 0;
        WipedText removed;
        WipedText inserted;
        std::size_t anchor_before = 0;
        std::size_t caret_before = 0;
        EditKind kind = EditKind::Other;
    };

    // The bytes of [start, start + remove) become `insert`; the one place the text changes.
    void splice(std::size_t start, std::size_t remove, std::string_view insert);
    // Records an edit for undo, joining it to the last step when it continues it.
    void record(UndoStep step);
    // Deletes [start, end) as a user edit of `kind`.
    bool delete_range(std::size_t start, std::size_t end, EditKind kind);
    // The first boundary at or after `pos`.
    std::size_t snap_forward(std::size_t pos) const;
    // Bytes an insertion may add when `removed` bytes go at the same time.
    std::size_t room_for(std::size_t removed) const;
    void rebuild_display() const;
    // Forgets the undo steps (their texts wipe themselves).
    void clear_undo();

    WipedText m_text;  // wiping texts, like every copy below
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    std::size_t m_limit = k_default_limit;
    std::uint64_t m_version = 0;
    bool m_changed = false;

    std::deque<UndoStep> m_undo;
    bool m_coalesce = false;

    mutable WipedText m_display;
    mutable std::vector<std::size_t> m_invalid;  // text offsets of the invalid bytes, ascending
    mutable std::uint64_t m_display_version = ~std::uint64_t{0};
};

}  // namespace pm
