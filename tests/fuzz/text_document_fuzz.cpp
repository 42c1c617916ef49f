// Fuzzes the multi-line edit's text with sequences of edits, loads, limits, caret moves and
// undos, checking after each what the document promises.
#include "platform/controls/text_document.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using pm::TextDocument;

namespace {

// True when `pos` is a character boundary by the document's own definition, judged here apart
// from its code: characters are well-formed UTF-8 sequences, CR LF, or single other bytes.
bool on_boundary(std::string_view text, std::size_t pos)
{
    for (std::size_t i = 0; i < text.size();) {
        if (i == pos)
            return true;
        if (i > pos)
            return false;
        const std::size_t length = fuzz::utf8_length_at(text, i);
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : length ? length : 1;
    }
    return pos == text.size();
}

// The text and selection before an undoable edit, and whether that edit began a new undo step
// for certain (the group had been ended) or may have joined the step before it.
struct Snapshot {
    std::string text;
    std::size_t anchor = 0;
    std::size_t caret = 0;
    bool new_step = false;

    bool operator==(const TextDocument& doc) const
    {
        return text == doc.text() && anchor == doc.anchor() && caret == doc.caret();
    }
};

// Plays the operations of the input on one document and checks it after each.
class Player {
public:
    explicit Player(FuzzedDataProvider& input) : m_input(input) {}

    void play()
    {
        while (m_input.remaining_bytes() > 0) {
            const std::string before(m_doc.text());
            const bool grew_allowed = step(before);
            check(before, grew_allowed);
        }
    }

private:
    std::size_t position() { return m_input.ConsumeIntegralInRange<std::size_t>(0, m_doc.size() + 2); }

    // An undoable edit, which returns whether it made an edit (one undo can take it back): its
    // snapshot then joins the history. An edit that made none leaves the text as it was.
    template <typename Edit> void edit(const std::string& before, Edit&& run)
    {
        const bool new_group = m_input.ConsumeBool();
        if (new_group)
            m_doc.end_undo_group();
        Snapshot snapshot{before, m_doc.anchor(), m_doc.caret(), new_group};
        if (run())
            m_history.push_back(std::move(snapshot));
        else
            FUZZ_CHECK(m_doc.text() == before);
    }

    // One operation; returns false when the text may have grown past the limit by its nature
    // (undo brings back a text from before a lowered limit).
    bool step(const std::string& before)
    {
        static constexpr TextDocument::EditKind k_kinds[] = {
            TextDocument::EditKind::Typing, TextDocument::EditKind::Backspace, TextDocument::EditKind::Delete,
            TextDocument::EditKind::Other};
        switch (m_input.ConsumeIntegralInRange(0, 13)) {
        case 0: {
            const std::string bytes = m_input.ConsumeRandomLengthString(16);
            const auto kind = k_kinds[m_input.ConsumeIntegralInRange(0, 3)];
            // A replacement is an edit when it inserted something, or deleted the selection
            // for nothing at all.
            const bool deletes = m_doc.has_selection() && TextDocument::until_nul(bytes).empty();
            edit(before, [&] { return m_doc.replace_selection(bytes, kind).inserted > 0 || deletes; });
            break;
        }
        case 1: edit(before, [&] { return m_doc.backspace(); }); break;
        case 2: edit(before, [&] { return m_doc.delete_forward(); }); break;
        case 3: {
            const std::size_t target = position();
            edit(before, [&] { return m_doc.delete_to(target); });
            break;
        }
        case 4: {
            const std::size_t start = position(), length = position();
            edit(before, [&] { return m_doc.erase(start, length) > 0; });
            break;
        }
        case 5: {
            std::size_t at = position();
            const std::string bytes = m_input.ConsumeRandomLengthString(32);
            // Loading forgets the undo history; an import that loads nothing leaves it.
            if (m_doc.import(at, bytes).inserted > 0)
                m_history.clear();
            else
                FUZZ_CHECK(m_doc.text() == before);
            FUZZ_CHECK(at <= m_doc.size());
            break;
        }
        case 6:
            m_doc.set_text(m_input.ConsumeRandomLengthString(64));
            FUZZ_CHECK(m_doc.size() <= m_doc.limit());
            FUZZ_CHECK(m_doc.caret() == 0 && m_doc.anchor() == 0);
            m_history.clear();
            break;
        case 7: m_doc.set_limit(m_input.ConsumeIntegralInRange<std::size_t>(0, 96)); break;
        case 8: undo(before); return false;
        case 9: {
            const bool extend = m_input.ConsumeBool();
            switch (m_input.ConsumeIntegralInRange(0, 5)) {
            case 0: m_doc.move_caret(m_doc.next_char(m_doc.caret()), extend); break;
            case 1: m_doc.move_caret(m_doc.prev_char(m_doc.caret()), extend); break;
            case 2: m_doc.move_caret(m_doc.next_word(m_doc.caret()), extend); break;
            case 3: m_doc.move_caret(m_doc.prev_word(m_doc.caret()), extend); break;
            case 4: m_doc.move_caret(m_doc.line_start(m_doc.caret()), extend); break;
            case 5: m_doc.move_caret(m_doc.line_end(m_doc.caret()), extend); break;
            }
            break;
        }
        case 10: {
            const std::size_t anchor = position(), caret = position();
            m_doc.set_selection(anchor, caret);
            break;
        }
        case 11: {
            const auto [start, end] = m_doc.word_at(position());
            FUZZ_CHECK(start <= end && end <= m_doc.size());
            FUZZ_CHECK(on_boundary(m_doc.text(), start) && on_boundary(m_doc.text(), end));
            m_doc.set_selection(start, end);
            break;
        }
        case 12: m_doc.select_all(); break;
        case 13: {
            // The display form maps every boundary there and back.
            const std::string_view shown = m_doc.display_text();
            FUZZ_CHECK(fuzz::valid_utf8(shown));
            const std::size_t pos = m_doc.snap(position());
            FUZZ_CHECK(m_doc.from_display(m_doc.to_display(pos)) == pos);
            break;
        }
        }
        return true;
    }

    // Undo brings back the text and selection from before the newest undo step: the newest
    // snapshot when its edit began a step, else one further back that began the step the later
    // edits joined.
    void undo(const std::string& before)
    {
        const bool undone = m_doc.undo();
        if (!undone) {
            FUZZ_CHECK(m_doc.text() == before);
            return;
        }
        FUZZ_CHECK(!m_history.empty());
        std::size_t i = m_history.size();
        while (i > 0 && !(m_history[i - 1] == m_doc)) {
            // Only an edit that may have joined the step before it can be undone with it.
            FUZZ_CHECK(!m_history[i - 1].new_step);
            --i;
        }
        FUZZ_CHECK(i > 0);
        m_history.resize(i - 1);
    }

    // What holds after every operation.
    void check(const std::string& before, bool growth_limited)
    {
        const std::string_view text = m_doc.text();
        FUZZ_CHECK(text.find('\0') == std::string::npos);
        FUZZ_CHECK(m_doc.caret() <= text.size() && m_doc.anchor() <= text.size());
        FUZZ_CHECK(on_boundary(text, m_doc.caret()));
        FUZZ_CHECK(on_boundary(text, m_doc.anchor()));
        if (growth_limited && text.size() > before.size())
            FUZZ_CHECK(text.size() <= m_doc.limit());
    }

    FuzzedDataProvider& m_input;
    TextDocument m_doc;
    std::vector<Snapshot> m_history;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Player(input).play();
    return 0;
}
