// The GObject types of the ATK objects and their interfaces' functions.
#include "platform/accessibility/accessible_object.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace pm {

namespace {

// Presents the host's windows, controls and items as ATK objects. make_accessible picks a GObject
// type by role; ATK then calls the functions in that type's tables, which mostly check that the
// node is live and ask the tree's host afresh. An object keeps little: its node and role, the
// strings lent to ATK by pointer, and the states and text last told, which callers reach through
// told_states and told_text. move_accessible renumbers an item, and retire_accessible ends an
// object that may still be referenced. A separate application object is the root above the
// top-level windows.
struct Accessible {
    // Has to stay first: GObject and the cast in self() rely on the object and its AtkObject part
    // having one address.
    AtkObject parent;
    // Not owned; null from the instance init until make_accessible sets it.
    AccessibleTree* tree;
    AccessibleNode node;
    // The last role known. object_role refreshes it while the node is live and answers it
    // afterwards.
    AccessibleRole role;
    // Set once by retire_accessible and not taken back.
    bool retired;
    // Starts as the states described at creation, so that only later differences are news.
    std::uint32_t told_states;
    // C++ members, built in place at init and destroyed at finalize.
    WipedText* name;         // the name last given out (ATK hands out a pointer it keeps)
    std::string* keys;       // the key binding last given out
    TextOffsets* told_text;  // text controls: what readers last heard
};

// Adds no functions of its own; the types need it only for the class size they register with.
struct AccessibleClass {
    AtkObjectClass parent_class;
};

// Nothing checks the type. An Application object is laid out differently, so neither it nor a
// foreign AtkObject may be passed here or to the functions below that use it.
Accessible* self(gpointer object) { return reinterpret_cast<Accessible*>(object); }

AccessibleHost& host_of(Accessible* a) { return a->tree->host(); }

// The flag is tested first, so the host is not asked about a retired object's node. A node that
// the host no longer knows counts as gone even before its object is retired.
bool live(Accessible* a) { return !a->retired && host_of(a).exists(a->node); }

// The switch has no default, so a compiler can warn when a role is added without its case.
AtkRole atk_role(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::Frame: return ATK_ROLE_FRAME;
    case AccessibleRole::Dialog: return ATK_ROLE_DIALOG;
    case AccessibleRole::Alert: return ATK_ROLE_ALERT;
    case AccessibleRole::MenuBar: return ATK_ROLE_MENU_BAR;
    case AccessibleRole::Menu: return ATK_ROLE_MENU;
    case AccessibleRole::MenuItem: return ATK_ROLE_MENU_ITEM;
    case AccessibleRole::CheckMenuItem: return ATK_ROLE_CHECK_MENU_ITEM;
    case AccessibleRole::Separator: return ATK_ROLE_SEPARATOR;
    case AccessibleRole::List: return ATK_ROLE_LIST;
    case AccessibleRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case AccessibleRole::Text: return ATK_ROLE_TEXT;
    case AccessibleRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::Label: return ATK_ROLE_LABEL;
    case AccessibleRole::Panel: return ATK_ROLE_PANEL;
    }
    return ATK_ROLE_UNKNOWN;
}

// --- AtkObject ----------------------------------------------------------------------------------

const gchar* object_name(AtkObject* object)
{
    Accessible* a = self(object);
    if (!live(a)) {
        // The name kept from the last call is given up too, not only hidden from the reader.
        a->name->release();
        return "";
    }
    AccessibleInfo info = host_of(a).describe(a->node);
    *a->name = TextOffsets(info.name.view()).valid_text(0, -1);
    // The caller does not free this. It points into the object's own name, which the next call
    // replaces and retirement releases.
    return a->name->c_str();
}

const gchar* object_description(AtkObject*) { return ""; }

AtkObject* object_parent(AtkObject* object)
{
    Accessible* a = self(object);
    // Only retirement is tested here, not whether the node still exists, so the host has to answer
    // for a window that has just gone.
    if (a->retired)
        return nullptr;
    const AccessibleNode parent = host_of(a).parent(a->node);
    // A node without a parent window is a top-level one, and its parent is the application object.
    // The pointer is lent, without a new reference.
    return parent.hwnd ? a->tree->object_of(parent) : a->tree->application();
}

gint object_child_count(AtkObject* object)
{
    Accessible* a = self(object);
    return live(a) ? static_cast<gint>(host_of(a).children(a->node).size()) : 0;
}

AtkObject* object_ref_child(AtkObject* object, gint index)
{
    Accessible* a = self(object);
    if (!live(a) || index < 0)
        return nullptr;
    // The children are listed anew on each call, so an index that was good at the last count may
    // be past the end now.
    const std::vector<AccessibleNode> children = host_of(a).children(a->node);
    if (static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    AtkObject* child = a->tree->object_of(children[static_cast<std::size_t>(index)]);
    // ATK expects ref_child to give the caller a reference of its own; object_of only lends its
    // object.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint object_index_in_parent(AtkObject* object)
{
    Accessible* a = self(object);
    if (!live(a))
        return -1;
    AccessibleHost& host = host_of(a);
    const AccessibleNode parent = host.parent(a->node);
    // Top-level windows are counted in the order of host.windows(), the same list
    // application_ref_child indexes, so that the index given here leads back to this object.
    const std::vector<AccessibleNode> siblings = parent.hwnd ? host.children(parent) : host.windows();
    const auto it = std::find(siblings.begin(), siblings.end(), a->node);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* object_states(AtkObject* object)
{
    Accessible* a = self(object);
    if (!live(a)) {
        // A gone object has this one state and no other, which tells readers to drop it. The
        // caller owns the set in both cases.
        AtkStateSet* set = atk_state_set_new();
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    return atk_states(host_of(a).describe(a->node).states);
}

// Asked each time: a menu item shows that it is a check item once it is checked.
AtkRole object_role(AtkObject* object)
{
    Accessible* a = self(object);
    if (live(a))
        a->role = host_of(a).describe(a->node).role;
    // The role may change but the GObject type is fixed at creation. This fits a MenuItem that
    // becomes a CheckMenuItem, since type_for gives both the action type.
    return atk_role(a->role);
}

AtkAttributeSet* add_attribute(AtkAttributeSet* set, const char* name, const std::string& value)
{
    // The attribute and both its strings come from GLib's allocator, because the receiver frees
    // the whole set with ATK's function for it.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup(name);
    attribute->value = g_strdup(value.c_str());
    // Appending to a null list makes the first node, so the returned head has to replace the
    // caller's pointer.
    return g_slist_append(set, attribute);
}

AtkAttributeSet* object_attributes(AtkObject* object)
{
    Accessible* a = self(object);
    if (!live(a))
        return nullptr;
    const AccessibleInfo info = host_of(a).describe(a->node);
    AtkAttributeSet* set = nullptr;
    // An entry's or an item's place: "3 of 12".
    if (info.position > 0) {
        set = add_attribute(set, "posinset", std::to_string(info.position));
        set = add_attribute(set, "setsize", std::to_string(info.set_size));
    }
    // Null is GLib's empty list, the answer for a node without a place.
    return set;
}

// --- AtkComponent ---------------------------------------------------------------------------------

void component_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    Accessible* a = self(component);
    AccessibleRect r;
    if (live(a)) {
        const AccessibleInfo info = host_of(a).describe(a->node);
        r = type == ATK_XY_SCREEN ? info.on_screen : info.in_window;
    }
    // Each pointer is tested by itself, so a caller may pass null for a value it does not want.
    if (x)
        *x = r.x;
    if (y)
        *y = r.y;
    if (width)
        *width = r.width;
    if (height)
        *height = r.height;
}

gboolean component_grab_focus(AtkComponent* component)
{
    Accessible* a = self(component);
    return live(a) && host_of(a).grab_focus(a->node);
}

AtkLayer component_layer(AtkComponent* component)
{
    // Uses the stored role without asking the host, so a window that has gone still answers with
    // its layer.
    const AccessibleRole role = self(component)->role;
    const bool window =
        role == AccessibleRole::Frame || role == AccessibleRole::Dialog || role == AccessibleRole::Alert;
    return window ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// Entries not set here keep ATK's defaults; the same holds for the other interface tables below.
void component_init(AtkComponentIface* iface)
{
    iface->get_extents = component_extents;
    iface->grab_focus = component_grab_focus;
    iface->get_layer = component_layer;
}

// --- AtkAction ------------------------------------------------------------------------------------

// The action names as ATK hands them out: strings that live as long as the program.
const gchar* action_literal(const std::string& name)
{
    if (name == "press")
        return "press";
    if (name == "click")
        return "click";
    if (name == "activate")
        return "activate";
    // action_count counts whatever action the host names, so a new action needs its literal above;
    // otherwise it is counted and can be done but has no name.
    return nullptr;
}

gint action_count(AtkAction* action)
{
    Accessible* a = self(action);
    // A control has one action at most, which is why the other action functions accept index 0
    // alone.
    return live(a) && !host_of(a).describe(a->node).action.empty() ? 1 : 0;
}

gboolean action_do(AtkAction* action, gint index)
{
    Accessible* a = self(action);
    return index == 0 && live(a) && host_of(a).act(a->node);
}

const gchar* action_name(AtkAction* action, gint index)
{
    Accessible* a = self(action);
    return index == 0 && live(a) ? action_literal(host_of(a).describe(a->node).action) : nullptr;
}

const gchar* action_keys(AtkAction* action, gint index)
{
    Accessible* a = self(action);
    if (index != 0 || !live(a))
        return nullptr;
    *a->keys = host_of(a).describe(a->node).key_binding;
    // Lent like the name: it points into the object's string, which the next call overwrites.
    return a->keys->c_str();
}

void action_init(AtkActionIface* iface)
{
    iface->get_n_actions = action_count;
    iface->do_action = action_do;
    iface->get_name = action_name;
    // The localized name is the same untranslated literal.
    iface->get_localized_name = action_name;
    iface->get_keybinding = action_keys;
}

// --- AtkSelection (the list) --------------------------------------------------------------------

int selected_of(Accessible* a) { return live(a) ? host_of(a).selected_item(a->node) : -1; }

gboolean selection_add(AtkSelection* selection, gint index)
{
    Accessible* a = self(selection);
    // Selecting an item means giving it the focus. An item's node is the list's window with the
    // item's index.
    return live(a) && host_of(a).grab_focus({a->node.hwnd, index});
}

// `index` counts selected items, not rows, and a list has one at most. With row 4 selected, index
// 0 gives row 4's object and index 4 gives null.
AtkObject* selection_ref(AtkSelection* selection, gint index)
{
    Accessible* a = self(selection);
    const int selected = selected_of(a);
    if (index != 0 || selected < 0)
        return nullptr;
    AtkObject* item = a->tree->object_of({a->node.hwnd, selected});
    return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
}

gint selection_count(AtkSelection* selection) { return selected_of(self(selection)) >= 0 ? 1 : 0; }

gboolean selection_has(AtkSelection* selection, gint index)
{
    // Without a selection selected_of gives -1, so an index of -1 would count as selected but for
    // the first test.
    return index >= 0 && selected_of(self(selection)) == index;
}

void selection_init(AtkSelectionIface* iface)
{
    iface->add_selection = selection_add;
    iface->ref_selection = selection_ref;
    iface->get_selection_count = selection_count;
    iface->is_child_selected = selection_has;
}

// --- AtkText and AtkEditableText ----------------------------------------------------------------

TextOffsets current_text(Accessible* a)
{
    // Each call takes the text anew from the host. A gone object has an empty text, so functions
    // that only read the text need no live test of their own.
    return live(a) ? TextOffsets(host_of(a).text(a->node).view()) : TextOffsets();
}

gchar* text_get(AtkText* text, gint start, gint end)
{
    // ATK's offsets count characters, and an end of -1 means the end of the text.
    const WipedText part = current_text(self(text)).valid_text(start, end);
    // The caller frees the result with g_free, so it gets a GLib copy; `part` ends with this
    // function.
    return g_strndup(part.c_str(), part.size());
}

gint text_count(AtkText* text) { return static_cast<gint>(current_text(self(text)).characters()); }

gint text_caret(AtkText* text)
{
    Accessible* a = self(text);
    if (!live(a))
        return 0;
    // The host counts bytes and ATK counts characters. In "éa" the é takes two bytes of UTF-8, so
    // a caret at byte 2 is at character 1.
    return static_cast<gint>(current_text(a).character_of(host_of(a).caret(a->node)));
}

gboolean text_set_caret(AtkText* text, gint offset)
{
    Accessible* a = self(text);
    if (!live(a) || offset < 0)
        return FALSE;
    const std::size_t byte = current_text(a).byte_of(static_cast<std::size_t>(offset));
    // A caret is a selection whose two ends are equal; setting it therefore drops a selection
    // there was.
    return host_of(a).set_selection(a->node, byte, byte);
}

gunichar text_character(AtkText* text, gint offset)
{
    // A negative offset would turn into a huge one in the cast, so it is answered before.
    return offset < 0 ? 0 : current_text(self(text)).code_point(static_cast<std::size_t>(offset));
}

gint text_selection_count(AtkText* text)
{
    Accessible* a = self(text);
    if (!live(a))
        return 0;
    const auto [start, end] = host_of(a).selection(a->node);
    // Equal ends are only a caret and do not count as a selection.
    return start != end ? 1 : 0;
}

gchar* text_selection(AtkText* text, gint index, gint* start, gint* end)
{
    Accessible* a = self(text);
    *start = *end = 0;
    if (index != 0 || !live(a))
        return nullptr;
    // Both ends and the text are taken from one snapshot, so the offsets given out belong to the
    // text given out.
    const TextOffsets t = current_text(a);
    const auto [from, to] = host_of(a).selection(a->node);
    *start = static_cast<gint>(t.character_of(from));
    *end = static_cast<gint>(t.character_of(to));
    // With equal ends this is an empty string, not null: null is kept for a wrong index or a gone
    // object.
    const WipedText part = t.valid_text(*start, *end);
    return g_strndup(part.c_str(), part.size());
}

gboolean text_set_selection(AtkText* text, gint index, gint start, gint end)
{
    Accessible* a = self(text);
    if (index != 0 || !live(a) || start < 0 || end < 0)
        return FALSE;
    const TextOffsets t = current_text(a);
    // The ends are passed on in the order given; start is not required to come before end.
    return host_of(a).set_selection(a->node, t.byte_of(static_cast<std::size_t>(start)),
                                    t.byte_of(static_cast<std::size_t>(end)));
}

// A control holds one selection, so adding one replaces what was selected.
gboolean text_add_selection(AtkText* text, gint start, gint end) { return text_set_selection(text, 0, start, end); }

gboolean text_remove_selection(AtkText* text, gint index)
{
    Accessible* a = self(text);
    if (index != 0 || !live(a))
        return FALSE;
    // The selection collapses onto the caret, which stays where it is.
    const std::size_t caret = host_of(a).caret(a->node);
    return host_of(a).set_selection(a->node, caret, caret);
}

// Everything from U+0080 up counts as part of a word, accented letters and also punctuation beyond
// ASCII. That keeps isalnum to the values it is defined for.
bool is_word_character(char32_t c) { return c == '_' || c >= 0x80 || (c < 0x80 && std::isalnum(static_cast<int>(c))); }

// The stretch of text at `offset` for a granularity: a character, a word (and the gap after it),
// a line, or the whole text for a sentence or a paragraph (the controls know no sentences).
gchar* text_string_at(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    const TextOffsets t = current_text(self(text));
    const auto count = static_cast<gint>(t.characters());
    // Offset `count`, the caret's place after the last character, is allowed: a character there is
    // the empty stretch from count to count.
    offset = std::clamp(offset, 0, count);
    gint from = offset;
    gint to = offset;
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: to = std::min(offset + 1, count); break;
    case ATK_TEXT_GRANULARITY_WORD:
        // In "ab, cd" offset 1 goes back to 0, forward over the word to 2 and over the gap to 4,
        // giving "ab, ". Offset 3, the space, has no word character before it and gives only " ",
        // from 3 to 4.
        while (from > 0 && is_word_character(t.code_point(static_cast<std::size_t>(from - 1))))
            --from;
        while (to < count && is_word_character(t.code_point(static_cast<std::size_t>(to))))
            ++to;
        while (to < count && !is_word_character(t.code_point(static_cast<std::size_t>(to))))
            ++to;
        break;
    case ATK_TEXT_GRANULARITY_LINE:
        // In "ab\ncd" offset 1 gives 0 to 3, the line with its newline; offset 3 stops at once
        // going back, since character 2 is the newline, and gives 3 to 5.
        while (from > 0 && t.code_point(static_cast<std::size_t>(from - 1)) != '\n')
            --from;
        while (to < count && t.code_point(static_cast<std::size_t>(to)) != '\n')
            ++to;
        // The newline belongs to the line it ends, so successive lines join without a gap. The
        // last line may have none.
        if (to < count)
            ++to;
        break;
    default:
        from = 0;
        to = count;
        break;
    }
    *start = from;
    *end = to;
    const WipedText part = t.valid_text(from, to);
    return g_strndup(part.c_str(), part.size());
}

gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    // The older boundary calls are answered through the granularities. Word start and word end
    // give the same stretch, as do line start and line end; sentence boundaries fall to the whole
    // text.
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_PARAGRAPH;
    switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: granularity = ATK_TEXT_GRANULARITY_CHAR; break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: granularity = ATK_TEXT_GRANULARITY_WORD; break;
    case ATK_TEXT_BOUNDARY_LINE_START:
    case ATK_TEXT_BOUNDARY_LINE_END: granularity = ATK_TEXT_GRANULARITY_LINE; break;
    default: break;
    }
    return text_string_at(text, offset, granularity, start, end);
}

void text_character_extents(AtkText* text, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    // Where each character lies is the control's own: readers get the control's box.
    component_extents(ATK_COMPONENT(text), x, y, width, height, type);
}

// The whole text is one run without attributes, so a reader going from run to run is done after
// the first.
AtkAttributeSet* text_run_attributes(AtkText* text, gint, gint* start, gint* end)
{
    *start = 0;
    *end = text_count(text);
    return nullptr;
}

void text_init(AtkTextIface* iface)
{
    iface->get_text = text_get;
    iface->get_character_count = text_count;
    iface->get_caret_offset = text_caret;
    iface->set_caret_offset = text_set_caret;
    iface->get_character_at_offset = text_character;
    iface->get_n_selections = text_selection_count;
    iface->get_selection = text_selection;
    iface->set_selection = text_set_selection;
    iface->add_selection = text_add_selection;
    iface->remove_selection = text_remove_selection;
    iface->get_string_at_offset = text_string_at;
    iface->get_text_at_offset = text_at_offset;
    iface->get_character_extents = text_character_extents;
    iface->get_run_attributes = text_run_attributes;
}

void editable_set_contents(AtkEditableText* text, const gchar* contents)
{
    Accessible* a = self(text);
    // SIZE_MAX asks for a character past any text, which stands for the end, so the range covers
    // all there is. Null contents change nothing.
    if (live(a) && contents)
        host_of(a).replace_text(a->node, 0, current_text(a).byte_of(SIZE_MAX), contents);
}

void editable_insert(AtkEditableText* text, const gchar* string, gint length, gint* position)
{
    Accessible* a = self(text);
    if (!live(a) || !string || !position || *position < 0)
        return;
    // The length is in bytes, and a negative one means the string ends at its NUL; the position is
    // in characters.
    const std::string_view bytes(string, length < 0 ? std::strlen(string) : static_cast<std::size_t>(length));
    const std::size_t at = current_text(a).byte_of(static_cast<std::size_t>(*position));
    // The position moves past the new text only when the host took it. Inserting "éa", three bytes
    // but two characters, at 4 leaves it at 6.
    if (host_of(a).replace_text(a->node, at, at, bytes))
        *position += static_cast<gint>(TextOffsets(bytes).characters());
}

void editable_delete(AtkEditableText* text, gint start, gint end)
{
    Accessible* a = self(text);
    if (!live(a) || start < 0)
        return;
    const TextOffsets t = current_text(a);
    // A negative end means the end of the text, as in text_get.
    const std::size_t to = end < 0 ? SIZE_MAX : static_cast<std::size_t>(end);
    // An empty or reversed range deletes nothing.
    if (to > static_cast<std::size_t>(start))
        host_of(a).replace_text(a->node, t.byte_of(static_cast<std::size_t>(start)), t.byte_of(to), {});
}

void editable_init(AtkEditableTextIface* iface)
{
    iface->set_text_contents = editable_set_contents;
    iface->insert_text = editable_insert;
    iface->delete_text = editable_delete;
}

// --- The types ------------------------------------------------------------------------------------

GType accessible_type();

// Runs inside g_object_new, before make_accessible fills in the tree and node, so nothing here may
// ask the host. The kinds have no init of their own and get this one through their base type.
void accessible_instance_init(GTypeInstance* instance, gpointer)
{
    Accessible* a = self(instance);
    a->tree = nullptr;
    a->node = {};
    a->role = AccessibleRole::Panel;
    a->retired = false;
    a->told_states = 0;
    // GObject hands out raw memory and runs no C++ constructors, so the C++ members are pointers
    // made here and deleted in accessible_finalize.
    a->name = new WipedText();
    a->keys = new std::string();
    a->told_text = new TextOffsets();
}

gpointer accessible_parent_class = nullptr;

void accessible_finalize(GObject* object)
{
    Accessible* a = self(object);
    delete a->name;
    delete a->keys;
    delete a->told_text;
    // Chained last: the parent's finalize takes down the AtkObject part beneath these members.
    G_OBJECT_CLASS(accessible_parent_class)->finalize(object);
}

// Runs for the base type alone; the kinds start from a copy of its filled class table.
// accessible_parent_class therefore stays ATK's own class, and finalizing an object of a kind
// chains straight to it.
void accessible_class_init(gpointer klass, gpointer)
{
    accessible_parent_class = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = accessible_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = object_name;
    atk->get_description = object_description;
    atk->get_parent = object_parent;
    atk->get_n_children = object_child_count;
    atk->ref_child = object_ref_child;
    atk->get_index_in_parent = object_index_in_parent;
    atk->ref_state_set = object_states;
    atk->get_role = object_role;
    atk->get_attributes = object_attributes;
}

// Init is a template argument, not a captured value, so the lambda captures nothing and converts
// to the plain function pointer GObject takes.
template <class Iface, void (*Init)(Iface*)> GInterfaceInfo interface_info()
{
    return GInterfaceInfo{[](gpointer iface, gpointer) { Init(static_cast<Iface*>(iface)); }, nullptr, nullptr};
}

GType accessible_type()
{
    // GObject takes a type name once per process; the static makes the registration happen on the
    // first call only.
    static const GType type = [] {
        const GTypeInfo info{
            sizeof(AccessibleClass),  nullptr, nullptr, accessible_class_init, nullptr, nullptr, sizeof(Accessible), 0,
            accessible_instance_init, nullptr};
        const GType t = g_type_register_static(ATK_TYPE_OBJECT, "RavletAccessible", &info, GTypeFlags{});
        const GInterfaceInfo component = interface_info<AtkComponentIface, component_init>();
        // Added to the base type, so every kind has a place on screen without listing this
        // interface.
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

// A kind of control: the base type with the interfaces of that kind.
GType kind_type(const char* name, std::initializer_list<std::pair<GType, GInterfaceInfo>> interfaces)
{
    // A kind adds interfaces and no data: its sizes equal the base type's, and its null init
    // functions leave the inherited ones at work.
    const GTypeInfo info{sizeof(AccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(Accessible),      0,       nullptr, nullptr};
    const GType t = g_type_register_static(accessible_type(), name, &info, GTypeFlags{});
    for (const auto& [iface, iface_info] : interfaces)
        g_type_add_interface_static(t, iface, &iface_info);
    return t;
}

GType type_for(AccessibleRole role)
{
    // AtkWindow has signals but no functions to fill in, hence the empty interface info. The first
    // call registers all four kinds, whichever role it asks for.
    static const GType window = kind_type("RavletAccessibleWindow", {{ATK_TYPE_WINDOW, GInterfaceInfo{}}});
    static const GType action =
        kind_type("RavletAccessibleAction", {{ATK_TYPE_ACTION, interface_info<AtkActionIface, action_init>()}});
    static const GType list =
        kind_type("RavletAccessibleList", {{ATK_TYPE_SELECTION, interface_info<AtkSelectionIface, selection_init>()}});
    static const GType text = kind_type(
        "RavletAccessibleText", {{ATK_TYPE_TEXT, interface_info<AtkTextIface, text_init>()},
                                 {ATK_TYPE_EDITABLE_TEXT, interface_info<AtkEditableTextIface, editable_init>()}});
    switch (role) {
    case AccessibleRole::Frame:
    case AccessibleRole::Dialog:
    case AccessibleRole::Alert: return window;
    case AccessibleRole::Menu:
    case AccessibleRole::MenuItem:
    case AccessibleRole::CheckMenuItem:
    case AccessibleRole::ListItem:
    case AccessibleRole::PushButton: return action;
    case AccessibleRole::List: return list;
    case AccessibleRole::Text: return text;
    // Menu bars, separators, labels and panels have nothing to act on or select and get the base
    // type.
    default: return accessible_type();
    }
}

// --- The application ------------------------------------------------------------------------------

struct Application {
    AtkObject parent;
    AccessibleTree* tree;
    // Made empty by the type's instance init, filled once by make_application_accessible and
    // deleted at finalize.
    std::string* name;
};

// The counterpart of self() for the root object alone, equally unchecked.
Application* app(gpointer object) { return reinterpret_cast<Application*>(object); }

gpointer application_parent_class = nullptr;

void application_finalize(GObject* object)
{
    delete app(object)->name;
    G_OBJECT_CLASS(application_parent_class)->finalize(object);
}

const gchar* application_name(AtkObject* object) { return app(object)->name->c_str(); }

gint application_child_count(AtkObject* object)
{
    return static_cast<gint>(app(object)->tree->host().windows().size());
}

AtkObject* application_ref_child(AtkObject* object, gint index)
{
    const std::vector<AccessibleNode> windows = app(object)->tree->host().windows();
    // The windows may have changed since the reader counted them, so the index is tested against
    // the fresh list.
    if (index < 0 || static_cast<std::size_t>(index) >= windows.size())
        return nullptr;
    AtkObject* child = app(object)->tree->object_of(windows[static_cast<std::size_t>(index)]);
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

AtkRole application_role(AtkObject*) { return ATK_ROLE_APPLICATION; }
// Null marks the top of the tree.
AtkObject* application_parent(AtkObject*) { return nullptr; }

GType application_type()
{
    static const GType type = [] {
        const GTypeInfo info{sizeof(AtkObjectClass),
                             nullptr,
                             nullptr,
                             [](gpointer klass, gpointer) {
                                 application_parent_class = g_type_class_peek_parent(klass);
                                 G_OBJECT_CLASS(klass)->finalize = application_finalize;
                                 AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
                                 atk->get_name = application_name;
                                 atk->get_n_children = application_child_count;
                                 atk->ref_child = application_ref_child;
                                 atk->get_role = application_role;
                                 atk->get_parent = application_parent;
                             },
                             nullptr,
                             nullptr,
                             sizeof(Application),
                             0,
                             [](GTypeInstance* instance, gpointer) { app(instance)->name = new std::string(); },
                             nullptr};
        return g_type_register_static(ATK_TYPE_OBJECT, "RavletAccessibleApplication", &info, GTypeFlags{});
    }();
    return type;
}

}  // namespace

AtkObject* make_accessible(AccessibleTree& tree, const AccessibleNode& node, const AccessibleInfo& info)
{
    // The role at creation settles the interfaces for good. The caller receives the new object's
    // one reference.
    auto* object = ATK_OBJECT(g_object_new(type_for(info.role), nullptr));
    Accessible* a = self(object);
    // Kept as a plain pointer, so the tree has to be there for as long as the object may be asked
    // something.
    a->tree = &tree;
    a->node = node;
    a->role = info.role;
    a->told_states = info.states;
    // AtkObject has a role field of its own, filled here beside the one object_role uses.
    object->role = atk_role(info.role);
    return object;
}

AtkObject* make_application_accessible(AccessibleTree& tree)
{
    auto* object = ATK_OBJECT(g_object_new(application_type(), nullptr));
    app(object)->tree = &tree;
    *app(object)->name = tree.host().application_name();
    object->role = ATK_ROLE_APPLICATION;
    return object;
}

AccessibleNode accessible_node(AtkObject* object) { return self(object)->node; }

// Only the item number changes, so readers keep the same object when an item's place shifts; the
// window stays the same.
void move_accessible(AtkObject* object, int item) { self(object)->node.item = item; }

void retire_accessible(AtkObject* object)
{
    Accessible* a = self(object);
    // Set before the notification below, so a listener that asks back at once already finds the
    // object defunct.
    a->retired = true;
    // Readers may hold references for long after this, so the texts go now and do not wait for
    // finalize.
    a->name->release();
    a->keys->clear();
    *a->told_text = TextOffsets();
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

// A reference into the object, for the caller to compare and update; it holds only while the
// object lives. told_text works the same way.
std::uint32_t& told_states(AtkObject* object) { return self(object)->told_states; }

TextOffsets& told_text(AtkObject* object) { return *self(object)->told_text; }

// Takes one bit at a time; a combination of bits matches no case and gives ATK_STATE_INVALID.
AtkStateType atk_state_of(std::uint32_t bit)
{
    namespace st = accessible_state;
    switch (bit) {
    case st::enabled: return ATK_STATE_ENABLED;
    case st::focusable: return ATK_STATE_FOCUSABLE;
    case st::focused: return ATK_STATE_FOCUSED;
    case st::selectable: return ATK_STATE_SELECTABLE;
    case st::selected: return ATK_STATE_SELECTED;
    case st::checkable: return ATK_STATE_CHECKABLE;
    case st::checked: return ATK_STATE_CHECKED;
    case st::modal: return ATK_STATE_MODAL;
    case st::active: return ATK_STATE_ACTIVE;
    case st::visible: return ATK_STATE_VISIBLE;
    case st::showing: return ATK_STATE_SHOWING;
    case st::multi_line: return ATK_STATE_MULTI_LINE;
    case st::single_line: return ATK_STATE_SINGLE_LINE;
    case st::editable: return ATK_STATE_EDITABLE;
    case st::is_default: return ATK_STATE_DEFAULT;
    case st::transient: return ATK_STATE_TRANSIENT;
    case st::manages_items: return ATK_STATE_MANAGES_DESCENDANTS;
    case st::expandable: return ATK_STATE_EXPANDABLE;
    case st::expanded: return ATK_STATE_EXPANDED;
    case st::minimized: return ATK_STATE_ICONIFIED;
    case st::resizable: return ATK_STATE_RESIZABLE;
    default: return ATK_STATE_INVALID;
    }
}

AtkStateSet* atk_states(std::uint32_t states)
{
    AtkStateSet* set = atk_state_set_new();
    // Shifting the highest bit out leaves 0, which ends the loop after all 32 bits.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (!(states & bit))
            continue;
        const AtkStateType state = atk_state_of(bit);
        if (state != ATK_STATE_INVALID)
            atk_state_set_add_state(set, state);
        // ATK splits this state in two: enabled and focused together give ENABLED, SENSITIVE and
        // FOCUSED. atk_state_of gives only ENABLED for the bit, so whoever tells changes bit by
        // bit has to add SENSITIVE.
        if (bit == accessible_state::enabled)
            atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    return set;
}

}  // namespace pm
