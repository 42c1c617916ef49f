// The owning side of the clipboard bridge: holds the text Ravlet published and serves it to other
// programs (TARGETS, TIMESTAMP, MULTIPLE, the text targets), large replies by INCR. No requester
// can hold up another or make a write to its window fail the process. One owner serves one
// selection: CLIPBOARD, or PRIMARY for the moment of a paste.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"
#include "platform/drivers/x11/clipboard/clipboard_atoms.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pm::x11 {

class ClipboardOwner {
public:
    using Clock = std::chrono::steady_clock;

    // Serves `selection` (None: CLIPBOARD) from `window`.
    ClipboardOwner(Display* display, Window window, const ClipboardAtoms& atoms, Atom selection = None);
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Takes the selection at `time` (a real server time) with `text`; false when the server did
    // not give it to us, and then nothing is kept.
    bool owner_publish(std::string_view text, Time time);
    // True while the selection is ours.
    bool owner_owns() const { return m_owns; }
    // How many requests for the text itself (not its targets or time) were answered with it.
    std::size_t owner_texts_served() const { return m_texts_served; }
    // The time we took CLIPBOARD at.
    Time owner_time() const { return m_owner_time; }

    // A SelectionRequest addressed to our window: answered at once; true when it was ours.
    bool owner_selection_request(const XSelectionRequestEvent& request);
    // A SelectionClear on our window; true when it was ours.
    bool owner_selection_clear(const XSelectionClearEvent& clear);
    // A PropertyNotify on a window we send an INCR transfer to; true when it was one.
    bool owner_property_notify(const XPropertyEvent& event);

    // The next idle deadline of a transfer, nothing when none runs.
    std::optional<Clock::time_point> owner_deadline() const;
    // Drops the transfers whose requester went quiet before `now`.
    void owner_timeouts(Clock::time_point now);
    // True while an INCR transfer runs.
    bool owner_busy() const { return !m_transfers.empty(); }

    // Replies longer than `bytes` go by INCR (0: the server's maximum request).
    void owner_set_incr_threshold(std::size_t bytes) { m_test_threshold = bytes; }

    // True while the selection is ours with `text`.
    bool owner_serves(std::string_view text) const { return m_owns && m_text && m_text->view() == text; }
    // Gives the selection up (to nobody) and ends every transfer: nothing of the text goes out any more.
    void owner_withdraw();

    // Forgets the published text and every transfer, wiping the bytes.
    void owner_wipe();

private:
    // A converted reply: format 8 bytes shared with the published text, or format 32 items.
    struct Reply {
        Atom type = None;
        int format = 8;
        std::shared_ptr<const ClipboardText> text;
        std::vector<long> items;
        const unsigned char* data() const;
        std::size_t size() const;  // in items of its format
    };
    struct Transfer {
        Window requestor = None;
        long requestor_mask = 0;  // our event mask on the requester's window before the transfer
        Atom property = None;
        Reply reply;
        std::size_t offset = 0;
        bool last_written = false;  // the zero-length chunk that ends it is written
        Clock::time_point deadline{};
    };

    std::optional<Reply> convert(Atom target) const;
    bool write(Window requestor, Atom property, Reply reply);
    bool may_watch(Window requestor, long our_mask) const;
    bool serve_multiple(Window requestor, Atom property);
    void send_chunk(Transfer& transfer);
    void end_transfer(std::size_t index);
    std::size_t threshold() const;
    bool older_than_ownership(Time time) const;

    Display* m_display;
    Window m_window;
    const ClipboardAtoms& m_atoms;
    Atom m_selection;
    std::size_t m_max_request_bytes = 0;
    std::size_t m_texts_served = 0;
    std::size_t m_test_threshold = 0;

    bool m_owns = false;
    Time m_owner_time = CurrentTime;
    std::shared_ptr<const ClipboardText> m_text;
    std::vector<Transfer> m_transfers;
};

}  // namespace pm::x11
