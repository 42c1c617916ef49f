// The desktop's look over the session bus: the settings portal's appearance namespace and GNOME's
// accessibility settings, asked once without blocking and then followed through their signals.
#include "platform/drivers/shared/desktop_appearance.h"

#include "platform/session/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace pm {

namespace {

constexpr const char* k_portal = "org.freedesktop.portal.Desktop";
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_settings = "org.freedesktop.portal.Settings";
constexpr const char* k_appearance = "org.freedesktop.appearance";
constexpr const char* k_gnome_a11y = "org.gnome.desktop.a11y.interface";
// How long the start waits for the bus and the portal: they answer in a millisecond or two; one
// that does not is answered late (a change then), or never.
constexpr int k_first_answers_patience_ms = 250;
// A call that no answer follows gives up after this.
constexpr int k_call_timeout_ms = 2000;

// The settings the portal is asked for: namespace, key.
constexpr std::pair<const char*, const char*> k_wanted[] = {
    {k_appearance, "color-scheme"},
    {k_appearance, "contrast"},
    {k_gnome_a11y, "high-contrast"},
};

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

}  // namespace

struct DesktopAppearance::State : std::enable_shared_from_this<DesktopAppearance::State> {
    ~State();
    // 1. The connection made (or not): changes are listened for, then the portal's version asked.
    void connected(GDBusConnection* connection);
    // 2. The version known (0: no portal): each setting asked, or GNOME's settings read.
    void version_known(unsigned version);
    // 3. A setting answered (a reply or a SettingChanged): taken when it is one we know.
    void take_setting(const char* name_space, const char* key, GVariant* value);
    // A reply that was waited for came; once none is waited for the first answers are all in.
    void reply_done();
    // Says a change to the program, once the first answers were awaited.
    void tell();
    void read_gnome_settings();

    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    unsigned subscription = 0;
    GSettings* gnome_settings = nullptr;
    unsigned long gnome_handler = 0;
    int replies_waited = 0;
    bool settled = false;  // the first answers are all in (or there are none to come)
    bool open = false;     // open() returned: from now on answers are changes
    std::function<void()> changed;
    std::optional<bool> portal_dark;
    bool portal_high_contrast = false;
    bool gnome_high_contrast = false;
};

namespace {

using Weak = std::weak_ptr<DesktopAppearance::State>;

// The state an asynchronous call's answer is for, when it is still there; takes the heap copy of
// the weak pointer the call was given.
std::shared_ptr<DesktopAppearance::State> state_of(gpointer data)
{
    const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
    return weak->lock();
}

// What a setting's read passes its answer: the state, and which setting it asked for. Every call
// to the portal is made with NO_AUTO_START: the portal counts only when it runs already.
struct ReadRequest {
    Weak state;
    const char* name_space;
    const char* key;
};

}  // namespace

DesktopAppearance::State::~State()
{
    g_cancellable_cancel(cancel);
    if (gnome_settings) {
        g_signal_handler_disconnect(gnome_settings, gnome_handler);
        g_object_unref(gnome_settings);
    }
    if (subscription)
        g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus)
        g_object_unref(bus);
    g_object_unref(cancel);
}

void DesktopAppearance::State::connected(GDBusConnection* connection)
{
    bus = connection;
    if (!bus) {
        settled = true;
        return;
    }
    // The program's exit must not depend on the bus: the connection never ends the process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Changes first, so that none made while the settings are asked is lost.
    subscription = g_dbus_connection_signal_subscribe(
        bus, k_portal, k_settings, "SettingChanged", k_portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer self) {
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
                return;
            auto* s = static_cast<State*>(self);
            const gchar* name_space = nullptr;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
            s->take_setting(name_space, key, value);
            g_variant_unref(value);
            s->tell();
        },
        this, nullptr);
}

void DesktopAppearance::State::version_known(unsigned version)
{
    if (version == 0) {
        // No portal runs, or it has no settings: GNOME's own, where they are installed.
        read_gnome_settings();
        return;
    }
    // Version 2 has ReadOne, which gives the value as it is; version 1 only Read, which wraps it
    // in a second variant (unwrapped either way). A setting a desktop does not know is an error,
    // and skipped.
    const char* method = version >= 2 ? "ReadOne" : "Read";
    for (const auto& [name_space, key] : k_wanted) {
        ++replies_waited;
        g_dbus_connection_call(
            bus, k_portal, k_portal_path, k_settings, method, g_variant_new("(ss)", name_space, key), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, k_call_timeout_ms, cancel,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<ReadRequest> request(static_cast<ReadRequest*>(data));
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                const auto s = request->state.lock();
                if (s && reply) {
                    GVariant* child = g_variant_get_child_value(reply, 0);
                    s->take_setting(request->name_space, request->key, child);
                    g_variant_unref(child);
                }
                if (reply)
                    g_variant_unref(reply);
                if (s)
                    s->reply_done();
            },
            new ReadRequest{weak_from_this(), name_space, key});
    }
}

void DesktopAppearance::State::read_gnome_settings()
{
    // GSettings aborts on a schema that is not installed: it is looked up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, k_gnome_a11y, TRUE) : nullptr;
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, "high-contrast")) {
        gnome_settings = g_settings_new_full(schema, nullptr, nullptr);
        gnome_high_contrast = g_settings_get_boolean(gnome_settings, "high-contrast");
        gnome_handler = g_signal_connect(gnome_settings, "changed::high-contrast",
                                         G_CALLBACK(+[](GSettings* settings, const gchar*, gpointer self) {
                                             auto* s = static_cast<State*>(self);
                                             s->gnome_high_contrast = g_settings_get_boolean(settings, "high-contrast");
                                             s->tell();
                                         }),
                                         this);
    }
    g_settings_schema_unref(schema);
}

void DesktopAppearance::State::take_setting(const char* name_space, const char* key, GVariant* value)
{
    GVariant* v = unwrapped(value);
    // color-scheme: 0 no preference, 1 prefers dark, 2 prefers light; contrast: 0 normal, 1 high.
    if (std::strcmp(name_space, k_appearance) == 0 && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const std::uint32_t n = g_variant_get_uint32(v);
        if (std::strcmp(key, "color-scheme") == 0)
            portal_dark = n == 1 ? std::optional<bool>(true) : n == 2 ? std::optional<bool>(false) : std::nullopt;
        else if (std::strcmp(key, "contrast") == 0)
            portal_high_contrast = n == 1;
    } else if (std::strcmp(name_space, k_gnome_a11y) == 0 && std::strcmp(key, "high-contrast") == 0 &&
               g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) {
        gnome_high_contrast = g_variant_get_boolean(v);
    }
    g_variant_unref(v);
}

void DesktopAppearance::State::reply_done()
{
    if (--replies_waited > 0)
        return;
    settled = true;
    tell();
}

void DesktopAppearance::State::tell()
{
    if (open && changed)
        changed();
}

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

std::unique_ptr<DesktopAppearance> DesktopAppearance::open(std::function<void()> changed)
{
    // 1. A connection of our own to the bus that runs; GLib's shared one would launch a bus
    //    where none runs. Made without blocking: a bus that hangs never answers its greeting.
    const std::string address = session_bus_address();
    if (address.empty())
        return nullptr;
    std::unique_ptr<DesktopAppearance> appearance(new DesktopAppearance);
    appearance->m_state = std::make_shared<State>();
    State& s = *appearance->m_state;
    s.changed = std::move(changed);
    ++s.replies_waited;
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, s.cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            const auto state = state_of(data);
            if (!state) {
                if (connection)
                    g_object_unref(connection);
                return;
            }
            state->connected(connection);
            if (!state->bus) {
                state->reply_done();
                return;
            }
            // 2. The portal's version: which of its reads it has, or that none runs.
            g_dbus_connection_call(
                state->bus, k_portal, k_portal_path, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", k_settings, "version"), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                k_call_timeout_ms, state->cancel,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    const auto state = state_of(data);
                    unsigned version = 0;
                    if (reply) {
                        GVariant* child = g_variant_get_child_value(reply, 0);
                        GVariant* value = unwrapped(child);
                        if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                            version = g_variant_get_uint32(value);
                        g_variant_unref(value);
                        g_variant_unref(child);
                        g_variant_unref(reply);
                    }
                    if (!state)
                        return;
                    state->version_known(version);
                    state->reply_done();
                },
                new Weak(state));
        },
        new Weak(appearance->m_state));
    // 3. The first answers, a quarter of a second at most; the rest come as changes.
    bool timed_out = false;
    const guint timer = g_timeout_add(
        k_first_answers_patience_ms,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!s.settled && !timed_out)
        g_main_context_iteration(nullptr, TRUE);
    if (!timed_out)
        g_source_remove(timer);
    s.open = true;
    return appearance;
}

DesktopAppearance::~DesktopAppearance() = default;

std::optional<bool> DesktopAppearance::portal_prefers_dark() const { return m_state->portal_dark; }

bool DesktopAppearance::high_contrast() const { return m_state->portal_high_contrast || m_state->gnome_high_contrast; }

}  // namespace pm
