// A compositor of the tests' own for what no compositor in Debian 12 offers: ext-data-control.
// It has a seat (no input devices) and the data-control protocols, nothing to show windows on,
// and keeps the selection as the protocols say: a source lists its MIME types and is set as the
// seat's selection through a data-control device; every device then gets an offer with those
// types; an offer's receive reaches the source as a send with the reader's descriptor; a new
// selection cancels the source before it; a source that goes (its client ended) clears the
// selection.
//
// Usage: test_compositor MODE SOCKET, with MODE
//   ext   offers ext_data_control_manager_v1 only     both  offers both, the wlroots one first
//   wlr   offers zwlr_data_control_manager_v1 only
// Each manager is advertised at version 3, above what either protocol file has, as a newer
// compositor would. SOCKET is a name in $XDG_RUNTIME_DIR. Logs on stdout "ready" once it listens,
// and "bound INTERFACE VERSION" for each manager a client binds.
//
// Unlike libwayland's default (a client whose socket is full is disconnected), the events of an
// offer go out only as fast as its reader takes them: an offer of 50,000 types reaches the
// client whole, so that a test sees what the client does with it, not what the server does.
#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two protocols have the same requests and events in the same order: one implementation
// serves both, with the interfaces of the protocol a manager was bound through.
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DATA_OFFER == ZWLR_DATA_CONTROL_DEVICE_V1_DATA_OFFER);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SELECTION);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_SEND == ZWLR_DATA_CONTROL_SOURCE_V1_SEND);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_CANCELLED == ZWLR_DATA_CONTROL_SOURCE_V1_CANCELLED);
static_assert(EXT_DATA_CONTROL_OFFER_V1_OFFER == ZWLR_DATA_CONTROL_OFFER_V1_OFFER);

struct Protocol {
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
};
const Protocol k_ext = {&ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
                        &ext_data_control_offer_v1_interface};
const Protocol k_wlr = {&zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
                        &zwlr_data_control_offer_v1_interface};

constexpr std::uint32_t k_advertised_version = 3;
// The bytes of events written to a reader at a time, when its socket has room: less than
// libwayland's own buffer, so that a batch never has to wait.
constexpr std::size_t k_batch_bytes = 3000;

struct Source {
    wl_resource* resource = nullptr;
    std::vector<std::string> types;
    bool used = false;  // set as a selection once (the protocol allows no second time)
};

// What one device is told about one selection, as far as it was told yet.
struct Offer {
    wl_resource* resource = nullptr;  // made when its data_offer event goes out; null once destroyed
    std::uint64_t source = 0;         // the source it reads from (0: none, the selection is empty)
    std::vector<std::string> types;
    std::size_t types_sent = 0;
    bool introduced = false;
};

struct Device {
    const Protocol* protocol = nullptr;
    wl_resource* resource = nullptr;
    std::deque<std::shared_ptr<Offer>> announcements;  // selections to tell, oldest first
};

struct Compositor {
    wl_display* display = nullptr;
    std::map<std::uint64_t, std::unique_ptr<Source>> sources;
    std::uint64_t next_source = 1;
    std::uint64_t selection = 0;
    std::map<wl_resource*, std::unique_ptr<Device>> devices;
    std::map<wl_resource*, std::shared_ptr<Offer>> offers;

    void set_selection(std::uint64_t source);
    void announce(Device& device);
    bool pump();
};

Compositor* compositor_of(wl_resource* resource)
{
    return static_cast<Compositor*>(wl_resource_get_user_data(resource));
}

void destroy_request(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// --- The selection ---------------------------------------------------------------------------

void Compositor::set_selection(std::uint64_t source)
{
    // The source before is told it is replaced; every device learns of the new selection.
    if (selection && selection != source) {
        const auto old = sources.find(selection);
        if (old != sources.end())
            wl_resource_post_event(old->second->resource, EXT_DATA_CONTROL_SOURCE_V1_CANCELLED);
    }
    selection = source;
    for (auto& [resource, device] : devices)
        announce(*device);
}

void Compositor::announce(Device& device)
{
    auto offer = std::make_shared<Offer>();
    const auto it = sources.find(selection);
    if (it != sources.end()) {
        offer->source = selection;
        offer->types = it->second->types;
    }
    device.announcements.push_back(std::move(offer));
}

std::size_t event_bytes(const std::string& text) { return 12 + ((text.size() + 1 + 3) & ~std::size_t{3}); }

bool writable(wl_client* client)
{
    pollfd fd{wl_client_get_fd(client), POLLOUT, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT);
}

// Sends what devices are owed, batch by batch while their readers' sockets have room; true
// while something is still owed.
bool Compositor::pump()
{
    bool owed = false;
    for (auto& [resource, device_ptr] : devices) {
        Device& device = *device_ptr;
        wl_client* client = wl_resource_get_client(resource);
        while (!device.announcements.empty() && writable(client)) {
            wl_client_flush(client);
            std::size_t budget = k_batch_bytes;
            Offer& offer = *device.announcements.front();
            if (offer.source && !offer.introduced) {
                offer.introduced = true;
                offer.resource =
                    wl_resource_create(client, device.protocol->offer, wl_resource_get_version(resource), 0);
                if (!offer.resource) {
                    wl_client_post_no_memory(client);
                    break;
                }
                offers[offer.resource] = device.announcements.front();
                static const struct ext_data_control_offer_v1_interface k_offer_requests = {
                    [](wl_client*, wl_resource* self, const char* mime, int32_t fd) {
                        // A reader's descriptor goes to the source, which writes and closes it.
                        Compositor* c = compositor_of(self);
                        const auto& o = *c->offers.at(self);
                        const auto source = c->sources.find(o.source);
                        if (source != c->sources.end())
                            wl_resource_post_event(source->second->resource, EXT_DATA_CONTROL_SOURCE_V1_SEND, mime, fd);
                        close(fd);
                    },
                    destroy_request,
                };
                wl_resource_set_implementation(offer.resource, &k_offer_requests, this, [](wl_resource* self) {
                    Compositor* c = compositor_of(self);
                    c->offers.at(self)->resource = nullptr;
                    c->offers.erase(self);
                });
                wl_resource_post_event(resource, EXT_DATA_CONTROL_DEVICE_V1_DATA_OFFER, offer.resource);
                budget -= 12;
            }
            // At least one type a batch, however long its name.
            bool first = true;
            while (offer.resource && offer.types_sent < offer.types.size() &&
                   (first || event_bytes(offer.types[offer.types_sent]) <= budget)) {
                first = false;
                budget -= std::min(budget, event_bytes(offer.types[offer.types_sent]));
                wl_resource_post_event(offer.resource, EXT_DATA_CONTROL_OFFER_V1_OFFER,
                                       offer.types[offer.types_sent].c_str());
                ++offer.types_sent;
            }
            if (offer.resource && offer.types_sent < offer.types.size()) {
                wl_client_flush(client);
                continue;
            }
            // Every type told (or the offer dropped by its client): the selection itself.
            wl_resource_post_event(resource, EXT_DATA_CONTROL_DEVICE_V1_SELECTION, offer.resource);
            device.announcements.pop_front();
            wl_client_flush(client);
        }
        owed = owed || !device.announcements.empty();
    }
    return owed;
}

// --- Sources, devices, managers --------------------------------------------------------------

const struct ext_data_control_source_v1_interface k_source_requests = {
    [](wl_client*, wl_resource* self, const char* mime) {
        Compositor* c = compositor_of(self);
        for (auto& [id, source] : c->sources)
            if (source->resource == self) {
                if (source->used)
                    wl_resource_post_error(self, EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
                                           "offer after set_selection");
                else
                    source->types.emplace_back(mime);
            }
    },
    destroy_request,
};

void source_destroyed(wl_resource* self)
{
    // A source that goes (destroyed, or its client ended) takes the selection with it.
    Compositor* c = compositor_of(self);
    for (auto it = c->sources.begin(); it != c->sources.end(); ++it)
        if (it->second->resource == self) {
            const std::uint64_t id = it->first;
            c->sources.erase(it);
            if (c->selection == id)
                c->set_selection(0);
            return;
        }
}

std::uint64_t source_id(Compositor* c, wl_resource* resource)
{
    for (auto& [id, source] : c->sources)
        if (source->resource == resource)
            return id;
    return 0;
}

const struct ext_data_control_device_v1_interface k_device_requests = {
    [](wl_client*, wl_resource* self, wl_resource* source_resource) {
        Compositor* c = compositor_of(self);
        const std::uint64_t id = source_resource ? source_id(c, source_resource) : 0;
        if (id) {
            Source& source = *c->sources.at(id);
            if (source.used) {
                wl_resource_post_error(self, EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE, "source set twice");
                return;
            }
            source.used = true;
        }
        c->set_selection(id);
    },
    destroy_request, [](wl_client*, wl_resource*, wl_resource*) {},  // set_primary_selection: this seat has none
};

const struct ext_data_control_manager_v1_interface k_manager_requests = {
    [](wl_client* client, wl_resource* self, std::uint32_t id) {
        Compositor* c = compositor_of(self);
        const bool ext = std::strcmp(wl_resource_get_class(self), ext_data_control_manager_v1_interface.name) == 0;
        wl_resource* resource =
            wl_resource_create(client, (ext ? k_ext : k_wlr).source, wl_resource_get_version(self), id);
        if (!resource) {
            wl_client_post_no_memory(client);
            return;
        }
        auto source = std::make_unique<Source>();
        source->resource = resource;
        c->sources[c->next_source++] = std::move(source);
        wl_resource_set_implementation(resource, &k_source_requests, c, source_destroyed);
    },
    [](wl_client* client, wl_resource* self, std::uint32_t id, wl_resource*) {
        Compositor* c = compositor_of(self);
        const bool ext = std::strcmp(wl_resource_get_class(self), ext_data_control_manager_v1_interface.name) == 0;
        auto device = std::make_unique<Device>();
        device->protocol = ext ? &k_ext : &k_wlr;
        device->resource = wl_resource_create(client, device->protocol->device, wl_resource_get_version(self), id);
        if (!device->resource) {
            wl_client_post_no_memory(client);
            return;
        }
        wl_resource_set_implementation(device->resource, &k_device_requests, c,
                                       [](wl_resource* r) { compositor_of(r)->devices.erase(r); });
        // The first selection event comes as soon as the device exists, before the answer to
        // any later request, as compositors send it: a client's round trip after creating its
        // device finds it there. (Sent from the loop instead, it could follow the round trip's
        // answer when the compositor was slow to run, and a reader would start without it.)
        Device& d = *device;
        c->devices[device->resource] = std::move(device);
        c->announce(d);
        c->pump();
    },
    destroy_request,
};

void bind_manager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id, const wl_interface* interface)
{
    wl_resource* resource = wl_resource_create(client, interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &k_manager_requests, data, nullptr);
    std::printf("bound %s %u\n", interface->name, version);
    std::fflush(stdout);
}

// --- The seat: no keyboard, no pointer ------------------------------------------------------

const struct wl_pointer_interface k_pointer_requests = {
    [](wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t, std::int32_t) {}, destroy_request};
const struct wl_keyboard_interface k_keyboard_requests = {destroy_request};
const struct wl_touch_interface k_touch_requests = {destroy_request};

template <class Requests>
void make_device(wl_client* client, wl_resource* seat, std::uint32_t id, const wl_interface* interface,
                 const Requests* requests)
{
    wl_resource* resource = wl_resource_create(client, interface, wl_resource_get_version(seat), id);
    if (resource)
        wl_resource_set_implementation(resource, requests, nullptr, nullptr);
}

const struct wl_seat_interface k_seat_requests = {
    [](wl_client* client, wl_resource* seat, std::uint32_t id) {
        make_device(client, seat, id, &wl_pointer_interface, &k_pointer_requests);
    },
    [](wl_client* client, wl_resource* seat, std::uint32_t id) {
        make_device(client, seat, id, &wl_keyboard_interface, &k_keyboard_requests);
    },
    [](wl_client* client, wl_resource* seat, std::uint32_t id) {
        make_device(client, seat, id, &wl_touch_interface, &k_touch_requests);
    },
    destroy_request,
};

void bind_seat(wl_client* client, void*, std::uint32_t version, std::uint32_t id)
{
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &k_seat_requests, nullptr, nullptr);
    wl_seat_send_capabilities(resource, 0);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(resource, "seat0");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 ||
        (std::strcmp(argv[1], "ext") != 0 && std::strcmp(argv[1], "both") != 0 && std::strcmp(argv[1], "wlr") != 0)) {
        std::fputs("usage: test_compositor ext|both|wlr SOCKET\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    Compositor compositor;
    compositor.display = wl_display_create();
    if (!compositor.display || wl_display_add_socket(compositor.display, argv[2]) != 0) {
        std::fputs("test_compositor: cannot listen (is XDG_RUNTIME_DIR set?)\n", stderr);
        return 1;
    }
    // Each manager as a newer compositor advertises it: a version above the protocol file's.
    static wl_interface ext_manager = ext_data_control_manager_v1_interface;
    static wl_interface wlr_manager = zwlr_data_control_manager_v1_interface;
    ext_manager.version = wlr_manager.version = k_advertised_version;
    wl_global_create(compositor.display, &wl_seat_interface, 5, nullptr, bind_seat);
    if (mode != "ext")
        wl_global_create(compositor.display, &wlr_manager, k_advertised_version, &compositor,
                         [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                             bind_manager(client, data, version, id, &wlr_manager);
                         });
    if (mode != "wlr")
        wl_global_create(compositor.display, &ext_manager, k_advertised_version, &compositor,
                         [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                             bind_manager(client, data, version, id, &ext_manager);
                         });
    std::puts("ready");
    std::fflush(stdout);

    // The loop: requests, then what devices are owed; while something is owed and its reader's
    // socket is full, a short wait for room.
    wl_event_loop* loop = wl_display_get_event_loop(compositor.display);
    for (;;) {
        const bool owed = compositor.pump();
        wl_display_flush_clients(compositor.display);
        wl_event_loop_dispatch(loop, owed ? 5 : -1);
    }
}
