// The two data-control protocols behind one set of calls. ext-data-control-v1 and the wlroots
// protocol it replaces have the same requests and events, in the same order and with the same
// arguments; only their interface names differ. The clipboard speaks to this and never to either
// protocol's generated functions, so that its rules (reading, publishing, the hint, the caps and
// deadlines, the owner that went) exist once whichever protocol the compositor offers.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace pm::wayland {

// The data-control globals a compositor advertised; a name of 0 is one it did not.
struct DataControlGlobals {
    std::uint32_t ext_name = 0;
    std::uint32_t ext_version = 0;
    std::uint32_t wlr_name = 0;
    std::uint32_t wlr_version = 0;
};

// Notes a global of the registry when it is one of the two managers; false when it is neither.
bool data_control_note_global(DataControlGlobals& globals, std::string_view interface, std::uint32_t name,
                              std::uint32_t version);

// Objects of either protocol. They are libwayland proxies of the bound protocol's interfaces;
// the types only keep a device from being passed where an offer is wanted.
struct DataControlDevice;
struct DataControlSource;
struct DataControlOffer;

// The events of each object, laid out as both protocols' generated listeners are (checked where
// they are installed).
struct DataControlDeviceListener {
    void (*data_offer)(void* data, DataControlDevice* device, DataControlOffer* offer);
    void (*selection)(void* data, DataControlDevice* device, DataControlOffer* offer);  // offer may be null
    void (*finished)(void* data, DataControlDevice* device);
    void (*primary_selection)(void* data, DataControlDevice* device, DataControlOffer* offer);
};
struct DataControlSourceListener {
    void (*send)(void* data, DataControlSource* source, const char* mime, std::int32_t fd);
    void (*cancelled)(void* data, DataControlSource* source);
};
struct DataControlOfferListener {
    void (*offer)(void* data, DataControlOffer* offer, const char* mime);
};

// The bound manager of one of the two protocols, and the requests of its objects.
class DataControl {
public:
    // Binds ext-data-control when the compositor offers it, the wlroots protocol otherwise, each
    // at the lower of the advertised version and the one this driver speaks. nullptr when
    // neither is offered.
    static std::unique_ptr<DataControl> bind(wl_registry* registry, const DataControlGlobals& globals);
    // Destroys the manager; the objects made through it stay the caller's.
    ~DataControl();
    DataControl(const DataControl&) = delete;
    DataControl& operator=(const DataControl&) = delete;

    // The interface bound, for messages: "ext_data_control_manager_v1" or the wlroots one.
    const char* interface_name() const;

    DataControlDevice* get_device(wl_seat* seat);
    void device_listen(DataControlDevice* device, const DataControlDeviceListener* listener, void* data);
    void device_set_selection(DataControlDevice* device, DataControlSource* source);
    void device_destroy(DataControlDevice* device);

    DataControlSource* create_source();
    void source_listen(DataControlSource* source, const DataControlSourceListener* listener, void* data);
    void source_offer(DataControlSource* source, const char* mime);
    void source_destroy(DataControlSource* source);

    void offer_listen(DataControlOffer* offer, const DataControlOfferListener* listener, void* data);
    void offer_receive(DataControlOffer* offer, const char* mime, int fd);
    void offer_destroy(DataControlOffer* offer);

private:
    DataControl(wl_proxy* manager, bool ext) : m_manager(manager), m_ext(ext) {}

    wl_proxy* m_manager;
    bool m_ext;  // ext-data-control, not the wlroots protocol
};

}  // namespace pm::wayland
