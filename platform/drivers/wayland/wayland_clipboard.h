// The clipboard through a data-control protocol (ext-data-control, or the wlroots one where the
// compositor offers only that; see wayland_data_control.h): every change of the seat's selection
// is seen without focus and its text read through a non-blocking pipe on the driver's loop, with
// the X11 bridge's cap, idle timeout and deadline; publishing offers the store's text as a
// data-control source, each request answered by a non-blocking write. Nothing here waits on a
// peer.
//
// A text marked secret by a password manager (the MIME type x-kde-passwordManagerHint reading
// "secret") is never read: the hint is read first, and alone. A hint that reads nothing counts
// as secret: it cannot tell otherwise. An offer lists its MIME types one event each, and a peer may
// list thousands: only the first k_offer_type_cap are kept, and an offer with more and no hint
// among them counts as secret too, since its hint may be among those dropped.
//
// When the selection is cleared, Wayland does not say whether its owner exited or cleared it on
// purpose. Ravlet then takes the clipboard over with the last text it read whole from that owner
// (never a secret one, never one it refused): a text copied in a program that exits stays
// pasteable, which is what users lose most. The price: a deliberate clear (`wl-copy --clear`)
// brings that text back.
#pragma once

#include "platform/drivers/shared/clipboard_text.h"
#include "platform/drivers/wayland/wayland_clipboard_bridge.h"
#include "platform/drivers/wayland/wayland_connection.h"

#include <poll.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::wayland {

class Clipboard : public ClipboardBridge {
public:
    // The MIME types kept of one offer; those listed after them are dropped unseen.
    static constexpr std::size_t k_offer_type_cap = 256;

    // Makes the data-control device of the connection's seat; the compositor then reports what
    // the clipboard holds now, which is read like any change.
    explicit Clipboard(Connection& c);
    // Closes every pipe and wipes every copy of clipboard text.
    ~Clipboard() override;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Appends the descriptors of transfers in flight with the events they wait for.
    void clipboard_poll_fds(std::vector<pollfd>& fds) const override;
    // Acts on the descriptors poll() found ready.
    void clipboard_ready(const std::vector<pollfd>& fds) override;
    // The next deadline of a transfer; nothing when none runs.
    std::optional<Clock::time_point> clipboard_deadline() const override;
    // Drops the transfers whose time ran out at `now`.
    void clipboard_timeouts(Clock::time_point now) override;
    // Acts on the newest selection once the events that arrived together are dispatched: a burst
    // of changes costs one read, not one pipe each.
    void clipboard_events_dispatched() override;

    // True while the selection's text is being asked for or read: a change is on its way.
    bool clipboard_reading() const override { return m_read || m_selection_new; }

    // The oldest change read to its end and not taken yet: the outer optional is empty when none
    // waits; the inner one is empty when the new selection offers no text that may be taken.
    std::optional<std::optional<ClipboardText>> clipboard_take_change() override;

    // Makes `text` the seat's selection, served by this program. False when there is no
    // data-control device any more.
    bool clipboard_publish(std::string_view text) override;
    // `text` is never served again: forgets the text kept for a cleared selection when it is that
    // text, and clears the selection when our source serves it. True when it cleared it.
    bool clipboard_forget(std::string_view text) override;
    // While paused, no offer is received (a change is reported without text) and a cleared
    // selection is not taken over; a read in flight and the kept text go. Resuming reads nothing
    // until the next change.
    void clipboard_pause(bool paused) override;

private:
    struct Offer;
    struct Read;
    struct Writer;
    struct Source;

    static void on_offer_type(void* data, DataControlOffer* offer, const char* mime);
    static void on_data_offer(void* data, DataControlDevice*, DataControlOffer* offer);
    static void on_selection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void on_finished(void* data, DataControlDevice*);
    static void on_primary_selection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void on_send(void* data, DataControlSource* source, const char* mime, int32_t fd);
    static void on_cancelled(void* data, DataControlSource* source);

    void selection_changed(DataControlOffer* offer);
    void take_selection();
    void forget_offer(DataControlOffer* offer);
    // Receives the best text type the selection offers; false when it offers none.
    bool start_text();
    bool start_receive(std::string_view mime, bool hint);
    void read_ready();
    void read_finished();
    void report(std::optional<ClipboardText> text);
    void stop_read();
    bool set_source(std::string_view text);
    void serve(const char* mime, int fd);
    void write_ready(Writer& writer);

    Connection& m_connection;
    DataControl& m_protocol;  // the connection's data-control manager, of either protocol
    DataControlDevice* m_device = nullptr;
    std::string m_marker;  // the MIME type that marks our own sources

    std::map<DataControlOffer*, std::unique_ptr<Offer>> m_offers;  // introduced, not yet dropped
    DataControlOffer* m_selection = nullptr;                       // the current selection's offer
    bool m_selection_new = false;  // changed since the last events were dispatched, not acted on yet
    std::unique_ptr<Read> m_read;  // the read in flight

    // The last text read whole from the current selection's owner: what the takeover serves.
    std::unique_ptr<ClipboardText> m_kept;

    std::unique_ptr<Source> m_source;  // our selection, while it is the seat's
    std::vector<std::unique_ptr<Writer>> m_writers;

    std::deque<std::optional<ClipboardText>> m_changes;
    bool m_paused = false;
};

}  // namespace pm::wayland
