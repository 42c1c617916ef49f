// The desktop's accessibility switch, watched over the session bus, and the bridge loaded and
// registered while it is on.
#include "platform/core/accessibility.h"

#include "platform/core/window_system.h"
#include "platform/session/session_bus.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <string>

namespace pm {

namespace {

constexpr const char* k_a11y_bus = "org.a11y.Bus";
constexpr const char* k_a11y_path = "/org/a11y/bus";
constexpr const char* k_status = "org.a11y.Status";
constexpr int k_call_timeout_ms = 5000;

// Where the bridge's module lies: beside the code that runs this (the display half).
std::string module_path()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&module_path), &info) || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ravlet-accessibility.so";
}

}  // namespace

// The watcher's GDBus state. The callbacks in flight hold it weakly: one that comes after the
// window system went finds nothing.
struct Accessibility::Watch : std::enable_shared_from_this<Accessibility::Watch> {
    Accessibility* owner = nullptr;
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint name_watch = 0;
    guint signal = 0;
    bool is_enabled = false;
    bool screen_reader = false;

    ~Watch()
    {
        g_cancellable_cancel(cancel);
        if (bus) {
            if (signal)
                g_dbus_connection_signal_unsubscribe(bus, signal);
            if (name_watch)
                g_bus_unwatch_name(name_watch);
            g_object_unref(bus);
        }
        g_object_unref(cancel);
    }
    void tell() const
    {
        if (owner)
            owner->switched(is_enabled || screen_reader);
    }
    // Takes the properties of an a{sv} (GetAll's answer or PropertiesChanged's changes).
    void take(GVariant* properties)
    {
        GVariantIter iter;
        const char* key = nullptr;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, properties);
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
                if (g_str_equal(key, "IsEnabled"))
                    is_enabled = g_variant_get_boolean(value);
                else if (g_str_equal(key, "ScreenReaderEnabled"))
                    screen_reader = g_variant_get_boolean(value);
            }
            g_variant_unref(value);
        }
    }
    void read_all();
    void connected(GDBusConnection* connection);
};

namespace {

using WeakWatch = std::weak_ptr<Accessibility::Watch>;

std::shared_ptr<Accessibility::Watch> watch_of(gpointer data) { return static_cast<WeakWatch*>(data)->lock(); }
void drop_weak(gpointer data) { delete static_cast<WeakWatch*>(data); }

}  // namespace

void Accessibility::Watch::read_all()
{
    // Asked of the launcher only while it runs: a question never starts it.
    g_dbus_connection_call(
        bus, k_a11y_bus, k_a11y_path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", k_status),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, k_call_timeout_ms, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            const auto watch = watch_of(data);
            drop_weak(data);
            if (!reply)
                return;
            if (watch) {
                GVariant* properties = g_variant_get_child_value(reply, 0);
                watch->take(properties);
                g_variant_unref(properties);
                watch->tell();
            }
            g_variant_unref(reply);
        },
        new WeakWatch(weak_from_this()));
}

void Accessibility::Watch::connected(GDBusConnection* connection)
{
    bus = connection;
    // The switch's changes, and the launcher coming and going (it may start after us, or end).
    signal = g_dbus_connection_signal_subscribe(
        bus, k_a11y_bus, "org.freedesktop.DBus.Properties", "PropertiesChanged", k_a11y_path, k_status,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            const auto watch = watch_of(data);
            if (!watch || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
                return;
            GVariant* changed = g_variant_get_child_value(parameters, 1);
            watch->take(changed);
            g_variant_unref(changed);
            watch->tell();
        },
        new WeakWatch(weak_from_this()), drop_weak);
    name_watch = g_bus_watch_name_on_connection(
        bus, k_a11y_bus, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
            if (const auto watch = watch_of(data))
                watch->read_all();
        },
        [](GDBusConnection*, const char*, gpointer data) {
            if (const auto watch = watch_of(data)) {
                watch->is_enabled = watch->screen_reader = false;
                watch->tell();
            }
        },
        new WeakWatch(weak_from_this()), drop_weak);
}

Accessibility::Accessibility(WindowSystem& ws) : m_ws(ws), m_host(ws) {}

Accessibility::~Accessibility()
{
    if (m_watch)
        m_watch->owner = nullptr;
    if (m_bridge && m_registered)
        m_bridge->stop();
    m_bridge.reset();
    m_watch.reset();
}

void Accessibility::painted()
{
    if (m_watching)
        return;
    m_watching = true;
    const std::string address = session_bus_address();
    if (address.empty())
        return;
    m_ws.driver().run_main_context();
    m_watch = std::make_shared<Watch>();
    m_watch->owner = this;
    // A connection of our own, made without blocking: GLib's shared one would launch a bus where
    // none runs, and a bus that hangs never answers its greeting.
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_watch->cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            const auto watch = watch_of(data);
            drop_weak(data);
            if (!watch) {
                if (connection)
                    g_object_unref(connection);
                return;
            }
            if (connection)
                watch->connected(connection);
        },
        new WeakWatch(m_watch));
}

void Accessibility::switched(bool on)
{
    if (!on) {
        if (m_registered)
            m_bridge->stop();
        m_registered = false;
        return;
    }
    if (m_registered || m_failed)
        return;
    if (!m_bridge) {
        const std::string path = module_path();
        m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto open =
            m_module ? reinterpret_cast<OpenAccessibleBridge>(dlsym(m_module, k_open_accessible_bridge)) : nullptr;
        if (open)
            m_bridge.reset(open(&m_host));
        if (!m_bridge) {
            m_failed = true;
            const char* why = dlerror();
            std::fprintf(stderr, "ravlet: accessibility is on, but its bridge could not be loaded (%s)\n",
                         why ? why : path.c_str());
            return;
        }
    }
    std::string why;
    m_registered = m_bridge->start(why);
    if (!m_registered) {
        m_failed = true;
        std::fprintf(stderr, "ravlet: accessibility is on, but the accessibility bus did not take Ravlet (%s)\n",
                     why.c_str());
    }
}

void Accessibility::tell(const AccessibleChange& change)
{
    if (m_registered)
        m_bridge->changed(change);
}

}  // namespace pm
