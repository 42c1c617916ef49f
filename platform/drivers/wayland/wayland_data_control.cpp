// The data-control requests, each sent through the generated function of the protocol bound.
#include "platform/drivers/wayland/wayland_data_control.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>

namespace pm::wayland {

namespace {

// The highest versions this driver speaks: wlroots' version 2 added the primary selection
// (whose offers are dropped unread), ext's first version has it already.
constexpr std::uint32_t k_ext_version = 1;
constexpr std::uint32_t k_wlr_version = 2;

// The listeners are handed to libwayland as the generated ones would be: a table of functions
// in the order of the interface's events, each called with the listener's data, the object and
// the event's arguments. Objects arrive as proxies whatever the static type says.
static_assert(sizeof(DataControlDeviceListener) == sizeof(ext_data_control_device_v1_listener));
// Equal sizes show that both tables hold the same number of function pointers. Neither the order
// of the entries nor their argument types are checked here, so a change to a listener struct has
// to be compared with both generated headers by hand.
static_assert(sizeof(DataControlDeviceListener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(DataControlSourceListener) == sizeof(ext_data_control_source_v1_listener));
static_assert(sizeof(DataControlSourceListener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(DataControlOfferListener) == sizeof(ext_data_control_offer_v1_listener));
static_assert(sizeof(DataControlOfferListener) == sizeof(zwlr_data_control_offer_v1_listener));

// The one place where a listener is installed, for devices, sources and offers alike. libwayland
// keeps the pointer and not a copy of the table, so the listener must outlive the object, and so
// must whatever `data` points to while events can still arrive.
template <class Listener> void listen(void* object, const Listener* listener, void* data)
{
    using Functions = void (**)(void);
    // An event's number is the index into this table, which is why the order of the struct's
    // members matters. The const_cast only satisfies the C signature; libwayland does not write to
    // the table.
    wl_proxy_add_listener(static_cast<wl_proxy*>(object), reinterpret_cast<Functions>(const_cast<Listener*>(listener)),
                          data);
}

// The generated type of each object in each protocol.
template <class T> T* as(void* p) { return static_cast<T*>(p); }

}  // namespace

bool data_control_note_global(DataControlGlobals& globals, std::string_view interface, std::uint32_t name,
                              std::uint32_t version)
{
    if (interface == ext_data_control_manager_v1_interface.name) {
        // A name of 0 means "not seen yet", so the first global of an interface is kept and a
        // repeat changes nothing, though it still returns true. Name and version are set together
        // because the version is valid for that global alone.
        if (!globals.ext_name) {
            globals.ext_name = name;
            globals.ext_version = version;
        }
        return true;
    }
    if (interface == zwlr_data_control_manager_v1_interface.name) {
        if (!globals.wlr_name) {
            globals.wlr_name = name;
            globals.wlr_version = version;
        }
        return true;
    }
    return false;
}

// The choice rests on what has been noted so far. Called before the registry has announced all its
// globals, this could settle for the wlroots protocol, or return nullptr, although ext is on
// offer.
std::unique_ptr<DataControl> DataControl::bind(wl_registry* registry, const DataControlGlobals& globals)
{
    // ext first: it is the standard one, and compositors are dropping the wlroots protocol (KDE
    // Plasma 6.5 did).
    if (globals.ext_name) {
        void* manager = wl_registry_bind(registry, globals.ext_name, &ext_data_control_manager_v1_interface,
                                         std::min(globals.ext_version, k_ext_version));
        // The constructor is private, so std::make_unique could not call it. The flag must match
        // the interface just bound, since every later call picks its generated function by it.
        return std::unique_ptr<DataControl>(new DataControl(static_cast<wl_proxy*>(manager), true));
    }
    if (globals.wlr_name) {
        // Binding above the advertised version is a protocol error, and binding above ours could
        // bring events the listener tables have no entry for. An advertised 1 binds 1, and an
        // advertised 3 binds 2.
        void* manager = wl_registry_bind(registry, globals.wlr_name, &zwlr_data_control_manager_v1_interface,
                                         std::min(globals.wlr_version, k_wlr_version));
        return std::unique_ptr<DataControl>(new DataControl(static_cast<wl_proxy*>(manager), false));
    }
    return nullptr;
}

// The manager's proxy needs a live display. Connection declares `data_control` after `display`,
// and members are destroyed in reverse order, so this runs before the disconnect.
DataControl::~DataControl()
{
    if (m_ext)
        ext_data_control_manager_v1_destroy(as<ext_data_control_manager_v1>(m_manager));
    else
        zwlr_data_control_manager_v1_destroy(as<zwlr_data_control_manager_v1>(m_manager));
}

const char* DataControl::interface_name() const
{
    return m_ext ? ext_data_control_manager_v1_interface.name : zwlr_data_control_manager_v1_interface.name;
}

// --- Devices -------------------------------------------------------------------------------

DataControlDevice* DataControl::get_device(wl_seat* seat)
{
    // The two calls return unrelated pointer types; casting both to void* gives the conditional
    // one common type.
    void* device =
        m_ext ? static_cast<void*>(
                    ext_data_control_manager_v1_get_data_device(as<ext_data_control_manager_v1>(m_manager), seat))
              : static_cast<void*>(
                    zwlr_data_control_manager_v1_get_data_device(as<zwlr_data_control_manager_v1>(m_manager), seat));
    return static_cast<DataControlDevice*>(device);
}

// Call this before events are next dispatched: libwayland drops events for a proxy without a
// listener, and the first selection is reported as soon as the device exists.
void DataControl::device_listen(DataControlDevice* device, const DataControlDeviceListener* listener, void* data)
{
    listen(device, listener, data);
}

// A null `source` passes through the casts as null and clears the selection.
void DataControl::device_set_selection(DataControlDevice* device, DataControlSource* source)
{
    if (m_ext)
        ext_data_control_device_v1_set_selection(as<ext_data_control_device_v1>(device),
                                                 as<ext_data_control_source_v1>(source));
    else
        zwlr_data_control_device_v1_set_selection(as<zwlr_data_control_device_v1>(device),
                                                  as<zwlr_data_control_source_v1>(source));
}

void DataControl::device_destroy(DataControlDevice* device)
{
    if (m_ext)
        ext_data_control_device_v1_destroy(as<ext_data_control_device_v1>(device));
    else
        zwlr_data_control_device_v1_destroy(as<zwlr_data_control_device_v1>(device));
}

// --- Sources -------------------------------------------------------------------------------

DataControlSource* DataControl::create_source()
{
    // A new source offers nothing yet. Its types are added with source_offer before
    // device_set_selection, as the protocol refuses further ones afterwards.
    void* source =
        m_ext ? static_cast<void*>(
                    ext_data_control_manager_v1_create_data_source(as<ext_data_control_manager_v1>(m_manager)))
              : static_cast<void*>(
                    zwlr_data_control_manager_v1_create_data_source(as<zwlr_data_control_manager_v1>(m_manager)));
    return static_cast<DataControlSource*>(source);
}

void DataControl::source_listen(DataControlSource* source, const DataControlSourceListener* listener, void* data)
{
    listen(source, listener, data);
}

void DataControl::source_offer(DataControlSource* source, const char* mime)
{
    if (m_ext)
        ext_data_control_source_v1_offer(as<ext_data_control_source_v1>(source), mime);
    else
        zwlr_data_control_source_v1_offer(as<zwlr_data_control_source_v1>(source), mime);
}

void DataControl::source_destroy(DataControlSource* source)
{
    if (m_ext)
        ext_data_control_source_v1_destroy(as<ext_data_control_source_v1>(source));
    else
        zwlr_data_control_source_v1_destroy(as<zwlr_data_control_source_v1>(source));
}

// --- Offers --------------------------------------------------------------------------------

void DataControl::offer_listen(DataControlOffer* offer, const DataControlOfferListener* listener, void* data)
{
    // Meant to be called from within the data_offer handler: the events naming the offer's types
    // follow directly and would be lost without a listener.
    listen(offer, listener, data);
}

void DataControl::offer_receive(DataControlOffer* offer, const char* mime, int fd)
{
    // libwayland duplicates `fd` for sending, so the caller still owns its own copy. While that
    // copy of a pipe's write end stays open, the reader sees no end of file.
    if (m_ext)
        ext_data_control_offer_v1_receive(as<ext_data_control_offer_v1>(offer), mime, fd);
    else
        zwlr_data_control_offer_v1_receive(as<zwlr_data_control_offer_v1>(offer), mime, fd);
}

void DataControl::offer_destroy(DataControlOffer* offer)
{
    if (m_ext)
        ext_data_control_offer_v1_destroy(as<ext_data_control_offer_v1>(offer));
    else
        zwlr_data_control_offer_v1_destroy(as<zwlr_data_control_offer_v1>(offer));
}

}  // namespace pm::wayland
