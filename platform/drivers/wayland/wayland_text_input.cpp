// The text input: enabled while one of our surfaces has its focus, committed text handed on.
#include "platform/drivers/wayland/wayland_text_input.h"

#include "platform/privacy/wipe_memory.h"

#include <utility>

namespace pm::wayland {

namespace {

TextInput* text_input_of(void* data) { return static_cast<TextInput*>(data); }

void on_enter(void* data, zwp_text_input_v3*, wl_surface* surface) { text_input_of(data)->on_enter(surface); }
void on_leave(void* data, zwp_text_input_v3*, wl_surface*) { text_input_of(data)->on_leave(); }
// The edit control has no place to show text still being composed: the pre-edit text is not
// shown, and the input method's commit brings the finished text.
void on_preedit_string(void*, zwp_text_input_v3*, const char*, int32_t, int32_t) {}
void on_commit_string(void* data, zwp_text_input_v3*, const char* text) { text_input_of(data)->on_commit_string(text); }
// We never send surrounding text, so an input method has none to delete; a request to delete
// some anyway is ignored rather than guessed at.
void on_delete_surrounding_text(void*, zwp_text_input_v3*, std::uint32_t, std::uint32_t) {}
void on_done(void* data, zwp_text_input_v3*, std::uint32_t serial) { text_input_of(data)->on_done(serial); }

const zwp_text_input_v3_listener k_text_input_listener = {
    on_enter, on_leave, on_preedit_string, on_commit_string, on_delete_surrounding_text, on_done};

}  // namespace

TextInput::TextInput(Connection& connection, CommitHandler on_commit)
    : m_connection(connection), m_text_input(zwp_text_input_manager_v3_get_text_input(
                                    connection.text_input_manager.get(), connection.seat.get())),
      m_on_commit(std::move(on_commit))
{
    zwp_text_input_v3_add_listener(m_text_input.get(), &k_text_input_listener, this);
}

TextInput::~TextInput() { wipe_memory(m_pending.data(), m_pending.size()); }

void TextInput::commit()
{
    zwp_text_input_v3_commit(m_text_input.get());
    connection_flush(m_connection);
}

void TextInput::on_enter(wl_surface* surface)
{
    m_entered = surface;
    // The compositor moves the text-input focus with the keyboard's, and only while an input
    // method runs. Every surface of ours takes text (the edit control, type-ahead in lists and
    // menus), so each one asks for the input method; enabling resets the state to plain text.
    zwp_text_input_v3_enable(m_text_input.get());
    zwp_text_input_v3_set_content_type(m_text_input.get(), ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE,
                                       ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL);
    commit();
}

void TextInput::on_leave()
{
    m_entered = nullptr;
    // The protocol lets the compositor ignore this after a leave, but a text input still enabled
    // in the compositor's eyes would not ask anew at the next enter (wlroots then sends the input
    // method no activation), so the surface that lost the focus gives the input method up.
    zwp_text_input_v3_disable(m_text_input.get());
    commit();
}

void TextInput::on_commit_string(const char* utf8)
{
    wipe_memory(m_pending.data(), m_pending.size());
    m_pending.assign(utf8 ? utf8 : "");
}

void TextInput::on_done(std::uint32_t serial)
{
    // The serial is the count of our commits the compositor had seen. A done with an older one
    // still applies its text, as the protocol asks; the serial only tells a client when to send
    // state that changed meanwhile, and ours (enabled, plain text) never changes between an
    // enter and a leave, so there is no count to keep and nothing to send again.
    static_cast<void>(serial);
    if (m_pending.empty())
        return;
    m_on_commit(m_entered, m_pending);
    wipe_memory(m_pending.data(), m_pending.size());
    m_pending.clear();
}

}  // namespace pm::wayland
