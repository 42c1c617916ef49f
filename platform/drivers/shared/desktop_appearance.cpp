// The desktop's look over the session bus: the settings portal's appearance namespace and GNOME's
// accessibility settings, read once and then followed through their change signals.
#include "platform/drivers/shared/desktop_appearance.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace pm {

namespace {

constexpr const char* k_portal = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_settings = "org.freedesktop.portal.Settings";
constexpr const char* k_appearance = "org.freedesktop.appearance";
constexpr const char* k_gnome_a11y = "org.gnome.desktop.a11y.interface";
// A portal that does not answer in this time is taken as none; its later changes still count.
constexpr int k_portal_timeout_ms = 300;

// The value inside any number of variant wrappers: version 1 of the portal's Read wraps the value
// in a second variant. The caller owns the reference.
GVariant* unwrapped(GVariant* value)
{
    GVariant* v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    return v;
}

// A call to the portal that starts no service: the portal counts only when it runs already.
GVariant* call_portal(GDBusConnection* bus, const char* interface, const char* method, GVariant* parameters)
{
    return g_dbus_connection_call_sync(bus, k_portal, k_portal_path, interface, method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, k_portal_timeout_ms, nullptr, nullptr);
}

}  // namespace

ColorScheme resolve_color_scheme(bool high_contrast, std::optional<bool> portal_dark,
                                 std::optional<bool> xsettings_dark)
{
    if (high_contrast)
        return ColorScheme::HighContrast;
    if (portal_dark)
        return *portal_dark ? ColorScheme::Dark : ColorScheme::Light;
    if (xsettings_dark)
        return *xsettings_dark ? ColorScheme::Dark : ColorScheme::Light;
    return ColorScheme::Light;
}

std::string session_bus_address()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + socket;
}

std::unique_ptr<DesktopAppearance> DesktopAppearance::open(std::function<void()> changed)
{
    // 1. A connection of our own to the bus that runs; GLib's shared one would launch a bus
    //    where none runs.
    const std::string address = session_bus_address();
    if (address.empty())
        return nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus)
        return nullptr;
    std::unique_ptr<DesktopAppearance> appearance(new DesktopAppearance);
    appearance->m_bus = bus;
    // The program's exit must not depend on the bus: the connection never ends the process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // 2. Changes first, so that none made during the reads below is lost.
    appearance->m_subscription = g_dbus_connection_signal_subscribe(
        bus, k_portal, k_settings, "SettingChanged", k_portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &DesktopAppearance::on_setting_changed, appearance.get(), nullptr);
    // 3. GNOME's portal answers for its own settings too; GSettings (which keeps files of its
    //    own in the runtime folder) is asked only where no portal runs.
    if (!appearance->read_portal())
        appearance->read_gnome_settings();
    appearance->m_changed = std::move(changed);
    return appearance;
}

DesktopAppearance::~DesktopAppearance()
{
    if (m_gnome_settings) {
        g_signal_handler_disconnect(m_gnome_settings, m_gnome_handler);
        g_object_unref(m_gnome_settings);
    }
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_object_unref(m_bus);
}

bool DesktopAppearance::read_portal()
{
    // 1. Version 2 has ReadOne, which gives the value as it is; version 1 only Read, which wraps it
    //    in a second variant (unwrapped below either way).
    unsigned version = 0;
    if (GVariant* reply = call_portal(m_bus, "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", k_settings, "version"))) {
        GVariant* child = g_variant_get_child_value(reply, 0);
        GVariant* value = unwrapped(child);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            version = g_variant_get_uint32(value);
        g_variant_unref(value);
        g_variant_unref(child);
        g_variant_unref(reply);
    }
    if (version == 0)
        return false;  // no portal runs, or it has no settings
    const char* method = version >= 2 ? "ReadOne" : "Read";
    // 2. Each setting that a desktop may state; one it does not know is an error, and skipped.
    const std::pair<const char*, const char*> wanted[] = {
        {k_appearance, "color-scheme"},
        {k_appearance, "contrast"},
        {k_gnome_a11y, "high-contrast"},
    };
    for (const auto& [name_space, key] : wanted) {
        GVariant* reply = call_portal(m_bus, k_settings, method, g_variant_new("(ss)", name_space, key));
        if (!reply)
            continue;
        GVariant* child = g_variant_get_child_value(reply, 0);
        take_setting(name_space, key, child);
        g_variant_unref(child);
        g_variant_unref(reply);
    }
    return true;
}

void DesktopAppearance::read_gnome_settings()
{
    // GSettings aborts on a schema that is not installed: it is looked up first. The portal's
    // answer, where one runs, is the same setting.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, k_gnome_a11y, TRUE) : nullptr;
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, "high-contrast")) {
        m_gnome_settings = g_settings_new_full(schema, nullptr, nullptr);
        m_gnome_high_contrast = m_gnome_high_contrast || g_settings_get_boolean(m_gnome_settings, "high-contrast");
        m_gnome_handler = g_signal_connect(m_gnome_settings, "changed::high-contrast",
                                           G_CALLBACK(+[](GSettings* settings, const gchar*, gpointer self) {
                                               auto* a = static_cast<DesktopAppearance*>(self);
                                               a->m_gnome_high_contrast =
                                                   g_settings_get_boolean(settings, "high-contrast");
                                               if (a->m_changed)
                                                   a->m_changed();
                                           }),
                                           this);
    }
    g_settings_schema_unref(schema);
}

void DesktopAppearance::take_setting(const char* name_space, const char* key, GVariant* value)
{
    GVariant* v = unwrapped(value);
    // color-scheme: 0 no preference, 1 prefers dark, 2 prefers light; contrast: 0 normal, 1 high.
    if (std::strcmp(name_space, k_appearance) == 0 && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const std::uint32_t n = g_variant_get_uint32(v);
        if (std::strcmp(key, "color-scheme") == 0)
            m_portal_dark = n == 1 ? std::optional<bool>(true) : n == 2 ? std::optional<bool>(false) : std::nullopt;
        else if (std::strcmp(key, "contrast") == 0)
            m_portal_high_contrast = n == 1;
    } else if (std::strcmp(name_space, k_gnome_a11y) == 0 && std::strcmp(key, "high-contrast") == 0 &&
               g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) {
        m_gnome_high_contrast = g_variant_get_boolean(v);
    }
    g_variant_unref(v);
}

void DesktopAppearance::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                           GVariant* parameters, gpointer self)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    auto* a = static_cast<DesktopAppearance*>(self);
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    a->take_setting(name_space, key, value);
    g_variant_unref(value);
    if (a->m_changed)
        a->m_changed();
}

}  // namespace pm
