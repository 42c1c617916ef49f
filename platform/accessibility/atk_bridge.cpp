// The accessibility bridge: the window system's nodes as ATK objects, registered on the desktop's
// accessibility bus by at-spi2-atk's adaptor, and the window system's changes told as ATK's
// signals. Readers hear of an entry only while it has the focus and its window is shown.
#include "platform/accessibility/accessible_object.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace pm {

namespace {

namespace st = accessible_state;

class AtkBridge;

// ATK asks its root of a plain function with nothing to say whose: the one bridge of the process.
AtkBridge* g_bridge = nullptr;

// Gives back one GObject reference instead of deleting, so an object that something else still
// holds a reference to lives on after the map lets it go.
struct Unref {
    void operator()(AtkObject* object) const { g_object_unref(object); }
};
using ObjectPtr = std::unique_ptr<AtkObject, Unref>;

// Holds one object for each node asked of so far and turns each change from the host into ATK
// signals. The pointers object_of(), application() and known() return are borrowed: the map or
// m_application keeps the reference.
class AtkBridge final : public AccessibleBridge, public AccessibleTree {
public:
    explicit AtkBridge(AccessibleHost& host) : m_host(host) {}
    ~AtkBridge() override
    {
        // Retired before the map drops its references, since a reference held elsewhere can keep
        // an object alive after its node and this bridge are gone.
        for (auto& [node, object] : m_objects)
            retire_accessible(object.get());
        m_objects.clear();
        if (g_bridge == this)
            g_bridge = nullptr;
    }

    bool start(std::string& why) override;
    void stop() override;
    void changed(const AccessibleChange& change) override;

    AccessibleHost& host() override { return m_host; }
    AtkObject* object_of(const AccessibleNode& node) override;
    AtkObject* application() override
    {
        if (!m_application)
            m_application.reset(make_application_accessible(*this));
        return m_application.get();
    }

private:
    // The object of a node only when it was made already (a change to a node nobody asked of
    // needs telling no one).
    AtkObject* known(const AccessibleNode& node)
    {
        const auto it = m_objects.find(node);
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    // Asked of the host each time, not read from the told states, which may lag behind.
    bool showing(const AccessibleNode& node) { return (m_host.describe(node).states & st::showing) != 0; }
    void focus(const AccessibleNode& node);
    void tell_states(AtkObject* object, const AccessibleNode& node);
    void tell_text(const AccessibleNode& node);
    void window_shown(HWND hwnd, bool shown);
    void retire(std::map<AccessibleNode, ObjectPtr>::iterator it);
    void items_inserted(HWND hwnd, int index, int count);
    void items_removed(HWND hwnd, int index, int count);
    void window_destroyed(HWND hwnd);

    AccessibleHost& m_host;
    ObjectPtr m_application;
    // Ordered by window and then by item, with -1 for the window or control itself. A control and
    // its entries thus stand in one run, which the lower_bound() loops below walk until the hwnd
    // changes.
    std::map<AccessibleNode, ObjectPtr> m_objects;
    AccessibleNode m_focus;  // what readers were last told has the focus
    // Set only once the adaptor has registered, so that stop() never cleans up after a start that
    // failed.
    bool m_started = false;
};

// Null until start() has set g_bridge; the application's object is then made at the first call.
AtkObject* root() { return g_bridge ? g_bridge->application() : nullptr; }
const gchar* toolkit_name() { return "Ravlet"; }
const gchar* toolkit_version() { return "1.0"; }

AtkObject* AtkBridge::object_of(const AccessibleNode& node)
{
    if (AtkObject* object = known(node))
        return object;
    if (!m_host.exists(node))
        return nullptr;
    // Described once, at creation: this description picks the object's type and decides whether
    // its text is taken as the starting point for later differences.
    const AccessibleInfo info = m_host.describe(node);
    AtkObject* object = make_accessible(*this, node, info);
    // The map takes over the one reference make_accessible() hands out, so it isn't released here.
    m_objects.emplace(node, ObjectPtr(object));
    // A text control's changes are told from what readers can have read when they first saw it.
    if (info.role == AccessibleRole::Text && (info.states & st::showing))
        told_text(object) = TextOffsets(m_host.text(node).view());
    return object;
}

bool AtkBridge::start(std::string& why)
{
    // Set before the adaptor starts, because its init asks for the root and root() answers through
    // g_bridge. If init fails it stays set until the destructor clears it.
    g_bridge = this;
    // ATK's root and toolkit are asked of its utility class; the adaptor registers whatever it
    // finds there.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    // These must be in place before atk_bridge_adaptor_init(), which reads them. The class
    // reference is kept, so the class stays loaded with them.
    util->get_root = root;
    util->get_toolkit_name = toolkit_name;
    util->get_toolkit_version = toolkit_version;
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        why = "at-spi2-atk could not register with the accessibility bus";
        return false;
    }
    m_started = true;
    return true;
}

// Does nothing unless start() succeeded, so a second call is harmless. The objects stay in the map
// until the bridge is destroyed; only the told focus is forgotten.
void AtkBridge::stop()
{
    if (!m_started)
        return;
    atk_bridge_adaptor_cleanup();
    m_started = false;
    m_focus = {};
}

// Tells the difference between the states last told and those the host reports now, then keeps the
// new ones as told. Callers that need the old states, as window_shown() does for "restore", must
// read them first.
void AtkBridge::tell_states(AtkObject* object, const AccessibleNode& node)
{
    const AccessibleInfo info = m_host.describe(node);
    // A menu item that became a check item (checked for the first time) says so first.
    if (const AtkRole before = object->role, now = atk_object_get_role(object); before != now) {
        // The role field holds the role last told, while atk_object_get_role() asks the object
        // anew. It is stored before the signal goes out, so a handler reading either one finds the
        // new role.
        object->role = now;
        AtkPropertyValues values{};
        values.property_name = "accessible-role";
        g_value_init(&values.old_value, G_TYPE_INT);
        g_value_set_int(&values.old_value, before);
        g_value_init(&values.new_value, G_TYPE_INT);
        g_value_set_int(&values.new_value, now);
        g_signal_emit_by_name(object, "property-change::accessible-role", &values);
        g_value_unset(&values.old_value);
        g_value_unset(&values.new_value);
    }
    std::uint32_t& told = told_states(object);
    const std::uint32_t now = info.states;
    // A bit is set where the two differ. If enabled and showing were told and only enabled holds
    // now, just the showing bit remains, and it is told as FALSE.
    const std::uint32_t differ = told ^ now;
    // Stored before any signal is sent, so a handler that leads back here finds nothing left to
    // tell.
    told = now;
    // The unsigned bit becomes 0 once shifted past bit 31, which ends the loop after 32 rounds.
    // The focused bit is passed over because focus() tells of it, in step with m_focus.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (!(differ & bit) || bit == st::focused)
            continue;
        const AtkStateType state = atk_state_of(bit);
        if (state != ATK_STATE_INVALID)
            atk_object_notify_state_change(object, state, (now & bit) != 0);
        // ATK has a sensitive state beside the enabled one, and this one bit drives it too.
        if (bit == st::enabled)
            atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, (now & bit) != 0);
    }
}

// The focus moved to `node`: a list's focus is on its selected entry, which the list names as its
// active descendant.
void AtkBridge::focus(const AccessibleNode& node)
{
    AccessibleNode target = node;
    const AccessibleInfo info = m_host.describe(node);
    // An entry passed in directly is already the target, so only the list itself is looked into.
    const bool list = !node.is_item() && info.role == AccessibleRole::List;
    if (list) {
        // With entry 3 selected the target becomes {hwnd, 3}; a negative answer means no
        // selection, and the list keeps the focus itself.
        if (const int selected = m_host.selected_item(node); selected >= 0)
            target = {node.hwnd, selected};
    }
    // Leaves m_focus as it was, so that when the window is activated the host's focused node still
    // differs from it and is told then.
    if (!(m_host.describe(target).states & st::showing))
        return;
    // The old object loses the focus before the new one gains it. Only known() is asked, as an
    // object already retired needs no signal; if the target is unchanged, no loss is told.
    if (AtkObject* old = known(m_focus); old && !(m_focus == target)) {
        told_states(old) &= ~st::focused;
        atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
    }
    m_focus = target;
    AtkObject* object = object_of(target);
    if (!object)
        return;
    // The list names its active descendant before the entry's own focus is told.
    if (list && target.is_item()) {
        AtkObject* list_object = object_of(node);
        if (list_object)
            g_signal_emit_by_name(list_object, "active-descendant-changed", object);
    }
    // Other states go first. This overwrites the told states with the host's, so the focused bit
    // has to be set after it, not before.
    tell_states(object, target);
    told_states(object) |= st::focused;
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
}

// Finds the one changed stretch between the text last told and the text now, and tells it as a
// removal, then an insertion at the same position. From "hello" to "help", head is 3 and tail 0:
// "lo" is removed at 3, then "p" inserted at 3.
void AtkBridge::tell_text(const AccessibleNode& node)
{
    AtkObject* object = known(node);
    if (!object)
        return;
    TextOffsets& before = told_text(object);
    const WipedText bytes = m_host.text(node);
    TextOffsets after(bytes.view());
    // What differs: the characters between the common start and the common end.
    const std::size_t old_count = before.characters();
    const std::size_t new_count = after.characters();
    std::size_t head = 0;
    while (head < old_count && head < new_count && before.code_point(head) == after.code_point(head))
        ++head;
    std::size_t tail = 0;
    // The tail may not reach into the head. From "aa" to "aaa" head is 2, so tail stays 0 and one
    // "a" is inserted at 2; without the bound the same characters would count twice and the
    // unsigned counts would wrap.
    while (tail < old_count - head && tail < new_count - head &&
           before.code_point(old_count - 1 - tail) == after.code_point(new_count - 1 - tail))
        ++tail;
    const auto position = static_cast<gint>(head);
    if (old_count - head - tail > 0) {
        const WipedText removed = before.valid_text(position, static_cast<long>(old_count - tail));
        g_signal_emit_by_name(object, "text-remove", position, static_cast<gint>(old_count - head - tail),
                              removed.c_str());
    }
    if (new_count - head - tail > 0) {
        const WipedText inserted = after.valid_text(position, static_cast<long>(new_count - tail));
        g_signal_emit_by_name(object, "text-insert", position, static_cast<gint>(new_count - head - tail),
                              inserted.c_str());
    }
    // Replaced last, because the removed text is cut from the old copy.
    before = std::move(after);
}

void AtkBridge::window_shown(HWND hwnd, bool shown)
{
    const AccessibleNode node{hwnd, -1};
    // A top-level window has no parent and isn't a panel. Anything else only has its states told,
    // and only if its object exists already.
    const bool window = m_host.parent(node).hwnd == 0 && m_host.describe(node).role != AccessibleRole::Panel;
    if (!window) {
        if (AtkObject* object = known(node))
            tell_states(object, node);
        return;
    }
    // Must be asked before object_of(), which makes the object and would leave this false every
    // time.
    const bool first = !known(node);
    AtkObject* object = object_of(node);
    if (!object)
        return;
    if (first && shown) {
        const std::vector<AccessibleNode> windows = m_host.windows();
        // The window's place among the host's windows is its child index; one not in that list
        // gets the list's size.
        const auto index = std::distance(windows.begin(), std::find(windows.begin(), windows.end(), node));
        g_signal_emit_by_name(application(), "children-changed::add", static_cast<guint>(index), object);
        g_signal_emit_by_name(object, "create");
    }
    const std::uint32_t states = m_host.describe(node).states;
    // "minimize" goes by the states now, "restore" by those last told, which is why both come
    // before tell_states() overwrites them.
    if (!shown && (states & st::minimized))
        g_signal_emit_by_name(object, "minimize");
    else if (shown && (told_states(object) & st::minimized))
        g_signal_emit_by_name(object, "restore");
    tell_states(object, node);
    if (shown && (states & st::showing) && (states & st::active)) {
        g_signal_emit_by_name(object, "activate");
        if (const AccessibleNode focused = m_host.focused(); focused.hwnd)
            focus(focused);
    }
}

void AtkBridge::retire(std::map<AccessibleNode, ObjectPtr>::iterator it)
{
    // Without this a later node with the same hwnd and item would pass for the focused one.
    if (it->first == m_focus)
        m_focus = {};
    // Marked as gone before the map's reference is dropped, for the sake of other holders. The
    // erase then makes the iterator invalid, so callers take the next one beforehand.
    retire_accessible(it->second.get());
    m_objects.erase(it);
}

void AtkBridge::items_inserted(HWND hwnd, int index, int count)
{
    // The entries from `index` on move down; their objects go with them.
    std::vector<std::pair<AccessibleNode, ObjectPtr>> moved;
    // All objects are taken out before any goes back. With entries 2 and 3 and one inserted at 2,
    // entry 2 would otherwise be put at 3 while that key is still taken, and emplace() would not
    // store it.
    for (auto it = m_objects.lower_bound({hwnd, index}); it != m_objects.end() && it->first.hwnd == hwnd;) {
        moved.emplace_back(it->first, std::move(it->second));
        it = m_objects.erase(it);
    }
    for (auto& [node, object] : moved) {
        const AccessibleNode to{hwnd, node.item + count};
        move_accessible(object.get(), to.item);
        if (node == m_focus)
            m_focus = to;
        m_objects.emplace(to, std::move(object));
    }
}

// Retires the objects of the removed entries and moves later ones up; a negative count means
// everything from `index` on. With index 2 and count 3, entries 2, 3 and 4 go and entry 5 becomes
// 2.
void AtkBridge::items_removed(HWND hwnd, int index, int count)
{
    AtkObject* parent = known({hwnd, -1});
    std::vector<std::pair<AccessibleNode, ObjectPtr>> moved;
    for (auto it = m_objects.lower_bound({hwnd, index}); it != m_objects.end() && it->first.hwnd == hwnd;) {
        if (count < 0 || it->first.item < index + count) {
            // Sent while the object still stands for its node, with the number the entry had
            // before the removal.
            if (parent)
                g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(it->first.item),
                                      it->second.get());
            const auto next = std::next(it);
            retire(it);
            it = next;
        } else {
            moved.emplace_back(it->first, std::move(it->second));
            it = m_objects.erase(it);
        }
    }
    // Empty when count is negative, as every entry was then retired, so a negative count is never
    // subtracted.
    for (auto& [node, object] : moved) {
        const AccessibleNode to{hwnd, node.item - count};
        move_accessible(object.get(), to.item);
        // The focus follows its entry to the new number, or NameChanged would stop telling that
        // entry's name.
        if (node == m_focus)
            m_focus = to;
        m_objects.emplace(to, std::move(object));
    }
}

void AtkBridge::window_destroyed(HWND hwnd)
{
    // Finds the window's own object if there is one, otherwise its first known entry: entries can
    // have objects when the window has none.
    const auto first = m_objects.lower_bound({hwnd, -1});
    if (first == m_objects.end() || first->first.hwnd != hwnd)
        return;
    if (first->first.item == -1) {
        AtkObject* object = first->second.get();
        const AtkRole role = atk_object_get_role(object);
        if (role == ATK_ROLE_FRAME || role == ATK_ROLE_DIALOG || role == ATK_ROLE_ALERT) {
            // Both signals come before the loop below retires the object, so that a handler can
            // still read it.
            g_signal_emit_by_name(object, "destroy");
            g_signal_emit_by_name(application(), "children-changed::remove", 0u, object);
        }
    }
    for (auto it = m_objects.lower_bound({hwnd, -1}); it != m_objects.end() && it->first.hwnd == hwnd;) {
        const auto next = std::next(it);
        retire(it);
        it = next;
    }
}

void AtkBridge::changed(const AccessibleChange& change)
{
    using Kind = AccessibleChange::Kind;
    const AccessibleNode& node = change.node;
    switch (change.kind) {
    case Kind::Focus: focus(node); break;
    case Kind::WindowShown: window_shown(node.hwnd, true); break;
    case Kind::WindowHidden: window_shown(node.hwnd, false); break;
    case Kind::WindowActivated:
    case Kind::WindowDeactivated:
        // Uses object_of(), so a window nobody asked of gets its object here. Deactivation is told
        // even when the window no longer shows, activation only when it does.
        if (AtkObject* object = object_of(node)) {
            tell_states(object, node);
            if (showing(node) || change.kind == Kind::WindowDeactivated)
                g_signal_emit_by_name(object, change.kind == Kind::WindowActivated ? "activate" : "deactivate");
        }
        // The focus was given inside the window before it showed: readers hear of it now.
        if (change.kind == Kind::WindowActivated)
            if (const AccessibleNode focused = m_host.focused(); focused.hwnd && !(focused == m_focus))
                focus(focused);
        break;
    case Kind::WindowDestroyed: window_destroyed(node.hwnd); break;
    case Kind::NameChanged: {
        AtkObject* object = known(node);
        if (!object)
            break;
        if (atk_object_get_role(object) == ATK_ROLE_TEXT) {
            tell_text(node);
            break;
        }
        // An entry's name is told only while it has the focus, and its window is shown.
        if ((node.is_item() && !(node == m_focus)) || !showing(node))
            break;
        // A GValue must be zeroed before g_value_init(), which the braces see to. old_value stays
        // unset, so the old name isn't passed along.
        AtkPropertyValues values{};
        values.property_name = "accessible-name";
        g_value_init(&values.new_value, G_TYPE_STRING);
        g_value_set_string(&values.new_value, atk_object_get_name(object));
        g_signal_emit_by_name(object, "property-change::accessible-name", &values);
        // Frees the copy of the name that g_value_set_string() made.
        g_value_unset(&values.new_value);
        break;
    }
    case Kind::StatesChanged:
        if (AtkObject* object = known(node))
            tell_states(object, node);
        break;
    case Kind::SelectionChanged: {
        // The change may name an entry, so the list itself is looked up with -1.
        AtkObject* list = known({node.hwnd, -1});
        if (!list)
            break;
        g_signal_emit_by_name(list, "selection-changed");
        // focus() goes from the list to its newly selected entry, so the told focus follows the
        // selection, but only while the list has it.
        if (m_host.describe({node.hwnd, -1}).states & st::focused)
            focus({node.hwnd, -1});
        break;
    }
    case Kind::ItemsInserted: items_inserted(node.hwnd, node.item, change.count); break;
    case Kind::ItemsRemoved: items_removed(node.hwnd, node.item, change.count); break;
    case Kind::TextChanged:
        // A change while hidden leaves the last told text alone, so the next one told while
        // showing covers both.
        if (showing(node))
            tell_text(node);
        break;
    case Kind::CaretMoved:
        if (AtkObject* object = known(node); object && showing(node)) {
            // ATK counts the caret in characters, so the host's offset is converted against the
            // current text.
            const TextOffsets text(m_host.text(node).view());
            g_signal_emit_by_name(object, "text-caret-moved", static_cast<gint>(text.character_of(change.offset)));
        }
        break;
    }
}

}  // namespace

}  // namespace pm

// The entry point, with C linkage so its exported name is unmangled. The caller owns the bridge
// returned, and the host must outlive it, as the bridge keeps a reference to it.
extern "C" __attribute__((visibility("default"))) pm::AccessibleBridge*
ravlet_open_accessible_bridge(pm::AccessibleHost* host)
{
    // g_bridge is set by start() and cleared by the destructor, so a bridge that was started must
    // be destroyed before another can be opened.
    if (!host || pm::g_bridge)
        return nullptr;
    return new pm::AtkBridge(*host);
}
