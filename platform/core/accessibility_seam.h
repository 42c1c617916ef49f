// The seam between the window system and its accessibility bridge, a module of its own
// (ravlet-accessibility.so) that is loaded only once the desktop turns accessibility on: what the
// bridge asks of the windows (AccessibleHost) and what the window system tells it
// (AccessibleBridge). Both are abstract classes, so the module needs no symbol of the program's.
#pragma once

#include "platform/pm.h"
#include "platform/privacy/wiped_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pm {

enum class AccessibleRole {
    Frame,
    Dialog,
    Alert,
    MenuBar,
    Menu,  // a menu item that opens a pull-down
    MenuItem,
    CheckMenuItem,
    Separator,
    List,
    ListItem,
    Text,
    PushButton,
    Label,
    Panel,
};

// A node of the tree: a window, or an item inside one (a list box's entry by its index, a menu's
// item by its position).
struct AccessibleNode {
    HWND hwnd = 0;
    int item = -1;  // -1: the window itself
    bool operator==(const AccessibleNode&) const = default;
    auto operator<=>(const AccessibleNode&) const = default;
    bool is_item() const { return item >= 0; }
};

// States, as bits.
namespace accessible_state {
inline constexpr std::uint32_t enabled = 1u << 0;  // takes input (and is shown as such)
inline constexpr std::uint32_t focusable = 1u << 1;
inline constexpr std::uint32_t focused = 1u << 2;
inline constexpr std::uint32_t selectable = 1u << 3;
inline constexpr std::uint32_t selected = 1u << 4;
inline constexpr std::uint32_t checkable = 1u << 5;
inline constexpr std::uint32_t checked = 1u << 6;
inline constexpr std::uint32_t modal = 1u << 7;
inline constexpr std::uint32_t active = 1u << 8;  // the active frame
inline constexpr std::uint32_t visible = 1u << 9;
inline constexpr std::uint32_t showing = 1u << 10;  // visible, and so are all its parents
inline constexpr std::uint32_t multi_line = 1u << 11;
inline constexpr std::uint32_t single_line = 1u << 12;
inline constexpr std::uint32_t editable = 1u << 13;
inline constexpr std::uint32_t is_default = 1u << 14;     // the default push button
inline constexpr std::uint32_t transient = 1u << 15;      // made on demand: readers keep no copy of it
inline constexpr std::uint32_t manages_items = 1u << 16;  // its items are transient
inline constexpr std::uint32_t expandable = 1u << 17;     // opens a pull-down
inline constexpr std::uint32_t expanded = 1u << 18;       // its pull-down is open
inline constexpr std::uint32_t minimized = 1u << 19;
inline constexpr std::uint32_t resizable = 1u << 20;
}  // namespace accessible_state

// A rectangle as readers take it: top-left origin, y down, pixels.
struct AccessibleRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct AccessibleInfo {
    AccessibleRole role = AccessibleRole::Panel;
    WipedText name;  // UTF-8 as the control has it (it may hold invalid bytes)
    std::uint32_t states = 0;
    AccessibleRect in_window;  // relative to its top-level window
    AccessibleRect on_screen;  // the same as in_window where the display keeps positions to itself
    int position = 0;          // 1-based among the items of its list or menu; 0 for no item
    int set_size = 0;          // how many there are
    std::string key_binding;   // ATK's form: "mnemonic;full path;accelerator", e.g. "<Alt>f;;<Control>c"
    std::string action;        // the one action's name ("press", "click", "activate"), empty: none
};

class AccessibleHost {
public:
    virtual ~AccessibleHost() = default;

    // The application's name, as readers list it.
    virtual std::string application_name() = 0;
    // The frames and dialogs shown as windows of their own (pull-downs are their menus' children).
    virtual std::vector<AccessibleNode> windows() = 0;
    // A node's children in reading order.
    virtual std::vector<AccessibleNode> children(const AccessibleNode& node) = 0;
    // Its parent; hwnd 0 for a window of windows() (the application is its parent).
    virtual AccessibleNode parent(const AccessibleNode& node) = 0;
    // False once the window or the item is gone.
    virtual bool exists(const AccessibleNode& node) = 0;
    virtual AccessibleInfo describe(const AccessibleNode& node) = 0;
    // The window with the focus (hwnd 0: none).
    virtual AccessibleNode focused() = 0;
    // The selected entry of a list, -1 for none.
    virtual int selected_item(const AccessibleNode& list) = 0;

    // Its one action (press a button, choose a menu item, open an entry); false when it has none
    // or cannot now.
    virtual bool act(const AccessibleNode& node) = 0;
    // Gives the focus to a window, or selects a list's entry; false when it takes none.
    virtual bool grab_focus(const AccessibleNode& node) = 0;

    // Text controls (AccessibleRole::Text). Offsets are byte offsets into text().
    virtual WipedText text(const AccessibleNode& node) = 0;
    virtual std::size_t caret(const AccessibleNode& node) = 0;
    // The selection's start and end (equal when nothing is selected).
    virtual std::pair<std::size_t, std::size_t> selection(const AccessibleNode& node) = 0;
    // Selects from `anchor` to `cursor` (equal: only moves the caret).
    virtual bool set_selection(const AccessibleNode& node, std::size_t anchor, std::size_t cursor) = 0;
    // Replaces the bytes from `start` to `end` by `text`, as typing would; false when the control
    // does not take it (read-only, or over its limit).
    virtual bool replace_text(const AccessibleNode& node, std::size_t start, std::size_t end,
                              std::string_view text) = 0;
};

// What changed, as the window system tells the bridge.
struct AccessibleChange {
    enum class Kind {
        Focus,         // node has the focus now (a window, a list's entry, a menu's item)
        WindowShown,   // node.hwnd, a window of windows(), is shown
        WindowHidden,  // is hidden or minimised
        WindowActivated,
        WindowDeactivated,
        WindowDestroyed,   // node.hwnd and all inside it are gone
        NameChanged,       // node's name
        StatesChanged,     // node's states (checked, enabled, expanded...)
        SelectionChanged,  // the list node.hwnd selected node.item (-1: none)
        ItemsInserted,     // `count` items at node.item of the list or menu node.hwnd
        ItemsRemoved,      // `count` items from node.item (count -1: all of them)
        TextChanged,       // the text of the text control node.hwnd (the bridge tells what differs)
        CaretMoved,        // the caret of the text control node.hwnd moved
    };
    Kind kind = Kind::Focus;
    AccessibleNode node;
    std::size_t offset = 0;
    int count = 0;
};

class AccessibleBridge {
public:
    virtual ~AccessibleBridge() = default;
    // Registers with the desktop's accessibility bus; false, with why, when that failed.
    virtual bool start(std::string& why) = 0;
    // Deregisters (accessibility was turned off); start() may come again.
    virtual void stop() = 0;
    virtual void changed(const AccessibleChange& change) = 0;
};

// The module's one entry, looked up by this name: makes its bridge over `host`.
using OpenAccessibleBridge = AccessibleBridge* (*)(AccessibleHost* host);
inline constexpr const char* k_open_accessible_bridge = "ravlet_open_accessible_bridge";

}  // namespace pm
