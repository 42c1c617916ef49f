// What the accessibility bridge reads of the windows: the tree, each node's role, name and
// states, and its actions. It asks the controls through their own messages, as any program of the
// window system would, so a control needs nothing of its own to be read.
#include "platform/core/accessible_host.h"

#include "platform/core/predefined_classes.h"
#include "platform/core/window_system.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace pm {

namespace {

// A label without its mnemonic's mark ("~File" reads "File", "~~" is a tilde); the mnemonic's
// character goes to `mnemonic` when asked for.
std::string without_mnemonic(std::string_view label, char* mnemonic)
{
    std::string out;
    out.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '~' && i + 1 < label.size()) {
            ++i;
            if (label[i] != '~' && mnemonic && !*mnemonic)
                *mnemonic = label[i];
        }
        out += label[i];
    }
    return out;
}

// "Ctrl+C" as ATK writes it: "<Control>c".
std::string atk_accelerator(std::string_view shown)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = shown.find('+', start);
        if (plus == std::string_view::npos || plus + 1 >= shown.size())
            break;
        const std::string_view mod = shown.substr(start, plus - start);
        if (mod == "Ctrl")
            out += "<Control>";
        else if (mod == "Shift")
            out += "<Shift>";
        else if (mod == "Alt")
            out += "<Alt>";
        else
            out += "<" + std::string(mod) + ">";
        start = plus + 1;
    }
    std::string key(shown.substr(start));
    if (key.size() == 1)
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    // The menus' short names of keys as X's key names, which ATK's bindings use.
    static const std::pair<std::string_view, std::string_view> k_names[] = {
        {"Enter", "Return"}, {"Del", "Delete"}, {"Ins", "Insert"}, {"Esc", "Escape"}};
    for (const auto& [menu_name, key_name] : k_names)
        if (key == menu_name)
            key = key_name;
    return out + key;
}

std::string lower_mnemonic(char m)
{
    if (!m)
        return {};
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(m))));
}

WipedText window_text(HWND hwnd)
{
    const LONG length = WinQueryWindowTextLength(hwnd);
    WipedText text;
    if (length <= 0)
        return text;
    char* bytes = text.resize(static_cast<std::size_t>(length) + 1);
    const LONG got = WinQueryWindowText(hwnd, length + 1, bytes);
    text.truncate(static_cast<std::size_t>(std::clamp<LONG>(got, 0, length)));
    return text;
}

bool class_is(const Window& w, PCSZ name) { return w.class_name == name; }

// A menu's item at a position, false when there is none.
bool menu_item_at(HWND menu, int position, MENUITEM& item)
{
    const auto id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), 0));
    if (id == static_cast<USHORT>(MIT_ERROR))
        return false;
    item = MENUITEM{};
    return LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item))) != 0;
}

int menu_item_count(HWND menu) { return static_cast<int>(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0))); }

std::string menu_item_label(HWND menu, USHORT id)
{
    char buffer[256] = {};
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof buffer), MPFROMP(buffer));
    return buffer;
}

// The action bar a menu belongs to: itself, or the bar that owns its pull-down.
HWND action_bar_of(HWND menu)
{
    for (int depth = 0; menu && depth < 8; ++depth) {
        if (WinQueryWindowULong(menu, QWL_STYLE) & MS_ACTIONBAR)
            return menu;
        menu = WinQueryWindow(menu, QW_OWNER);
    }
    return 0;
}

int list_count(HWND list) { return static_cast<int>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0))); }

int list_selection(HWND list)
{
    const LONG s = LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
    return s == LIT_NONE ? -1 : static_cast<int>(s);
}

}  // namespace

WindowSystemAccessibleHost::WindowSystemAccessibleHost(WindowSystem& ws) : m_ws(ws) {}

std::string WindowSystemAccessibleHost::application_name() { return "ravlet"; }

bool WindowSystemAccessibleHost::frame_showing(HWND hwnd)
{
    HWND top = hwnd;
    while (const Window* w = m_ws.window(top)) {
        if (!w->visible_style() || (w->style & WS_MINIMIZED))
            return false;
        if (w->is_top_level())
            break;
        top = w->parent;
    }
    return m_ws.window(top) != nullptr;
}

HWND WindowSystemAccessibleHost::top_of(HWND hwnd)
{
    HWND top = hwnd;
    while (const Window* w = m_ws.window(top)) {
        if (w->is_top_level())
            return top;
        top = w->parent;
    }
    return 0;
}

bool WindowSystemAccessibleHost::another_frame_disabled(HWND frame)
{
    for (HWND top : m_ws.windows().top_levels()) {
        const Window* w = m_ws.window(top);
        if (top != frame && w && class_is(*w, WC_FRAME) && w->disabled_style())
            return true;
    }
    return false;
}

std::vector<AccessibleNode> WindowSystemAccessibleHost::windows()
{
    std::vector<AccessibleNode> out;
    // The desktop's list is front first; readers list windows oldest first.
    const std::vector<HWND>& tops = m_ws.windows().top_levels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        const Window* w = m_ws.window(*it);
        if (w && class_is(*w, WC_FRAME))
            out.push_back({*it, -1});
    }
    return out;
}

std::vector<AccessibleNode> WindowSystemAccessibleHost::children(const AccessibleNode& node)
{
    std::vector<AccessibleNode> out;
    const Window* w = m_ws.window(node.hwnd);
    if (!w)
        return out;
    if (class_is(*w, WC_MENU)) {
        if (node.is_item()) {
            MENUITEM item;
            if (menu_item_at(node.hwnd, node.item, item) && (item.afStyle & MIS_SUBMENU) && item.hwndSubMenu)
                for (int i = 0, n = menu_item_count(item.hwndSubMenu); i < n; ++i)
                    out.push_back({item.hwndSubMenu, i});
            return out;
        }
        for (int i = 0, n = menu_item_count(node.hwnd); i < n; ++i)
            out.push_back({node.hwnd, i});
        return out;
    }
    if (node.is_item())
        return out;
    if (class_is(*w, WC_LISTBOX)) {
        for (int i = 0, n = list_count(node.hwnd); i < n; ++i)
            out.push_back({node.hwnd, i});
        return out;
    }
    // Child windows top to bottom, then left to right, as they are read; hidden ones left out.
    std::vector<HWND> kids;
    for (HWND child : w->children) {
        const Window* c = m_ws.window(child);
        if (c && c->visible_style())
            kids.push_back(child);
    }
    std::stable_sort(kids.begin(), kids.end(), [&](HWND a, HWND b) {
        const Window* x = m_ws.window(a);
        const Window* y = m_ws.window(b);
        if (x->y + x->cy != y->y + y->cy)
            return x->y + x->cy > y->y + y->cy;
        return x->x < y->x;
    });
    for (HWND child : kids)
        out.push_back({child, -1});
    return out;
}

AccessibleNode WindowSystemAccessibleHost::parent(const AccessibleNode& node)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w)
        return {};
    if (node.is_item()) {
        if (class_is(*w, WC_MENU) && action_bar_of(node.hwnd) != node.hwnd) {
            // A pull-down's items belong to the bar item that opens it.
            const HWND bar = action_bar_of(node.hwnd);
            for (int i = 0, n = m_ws.window(bar) ? menu_item_count(bar) : 0; i < n; ++i) {
                MENUITEM item;
                if (menu_item_at(bar, i, item) && item.hwndSubMenu == node.hwnd)
                    return {bar, i};
            }
            return {};
        }
        return {node.hwnd, -1};
    }
    if (w->is_top_level())
        return {};
    return {w->parent, -1};
}

bool WindowSystemAccessibleHost::exists(const AccessibleNode& node)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w || w->destroying)
        return false;
    if (!node.is_item())
        return true;
    if (class_is(*w, WC_LISTBOX))
        return node.item < list_count(node.hwnd);
    if (class_is(*w, WC_MENU))
        return node.item < menu_item_count(node.hwnd);
    return false;
}

AccessibleRect WindowSystemAccessibleHost::rect_in_window(HWND hwnd)
{
    const Window* w = m_ws.window(hwnd);
    if (!w)
        return {};
    const HWND top = top_of(hwnd);
    const Window* t = m_ws.window(top);
    const POINTL origin = m_ws.screen_origin(hwnd);
    const POINTL top_origin = m_ws.screen_origin(top);
    AccessibleRect r;
    r.x = static_cast<int>(origin.x - top_origin.x);
    // Lower-left origin, y up, to the readers' top-left origin.
    r.y = static_cast<int>((top_origin.y + (t ? t->cy : 0)) - (origin.y + w->cy));
    r.width = static_cast<int>(w->cx);
    r.height = static_cast<int>(w->cy);
    return r;
}

AccessibleRect WindowSystemAccessibleHost::rect_on_screen(HWND hwnd)
{
    const Window* w = m_ws.window(hwnd);
    if (!w)
        return {};
    if (!m_ws.driver().screen_positions_known())
        return rect_in_window(hwnd);
    const POINTL origin = m_ws.screen_origin(hwnd);
    AccessibleRect r;
    r.x = static_cast<int>(origin.x);
    r.y = m_ws.driver().screen_height() - static_cast<int>(origin.y + w->cy);
    r.width = static_cast<int>(w->cx);
    r.height = static_cast<int>(w->cy);
    return r;
}

std::uint32_t WindowSystemAccessibleHost::window_states(HWND hwnd)
{
    namespace st = accessible_state;
    std::uint32_t s = 0;
    const Window* w = m_ws.window(hwnd);
    if (!w)
        return s;
    if (WinIsWindowEnabled(hwnd))
        s |= st::enabled;
    if (w->visible_style())
        s |= st::visible;
    if (frame_showing(hwnd))
        s |= st::showing;
    if (m_ws.focus().focus() == hwnd)
        s |= st::focused;
    return s;
}

AccessibleInfo WindowSystemAccessibleHost::describe(const AccessibleNode& node)
{
    namespace st = accessible_state;
    AccessibleInfo info;
    const Window* w = m_ws.window(node.hwnd);
    if (!w)
        return info;
    if (node.is_item())
        return describe_item(node, *w);

    info.states = window_states(node.hwnd);
    info.in_window = rect_in_window(node.hwnd);
    info.on_screen = rect_on_screen(node.hwnd);
    if (class_is(*w, WC_FRAME)) {
        const HWND client = WinWindowFromID(node.hwnd, FID_CLIENT);
        const Window* c = m_ws.window(client);
        const bool message_box = c && class_is(*c, k_message_box_class);
        const bool dialog = (w->frame_flags & FCF_DLGBORDER) != 0;
        info.role = message_box ? AccessibleRole::Alert : dialog ? AccessibleRole::Dialog : AccessibleRole::Frame;
        info.name = window_text(node.hwnd);
        if (m_ws.focus().active() == node.hwnd)
            info.states |= st::active;
        if (w->style & WS_MINIMIZED)
            info.states |= st::minimized;
        if (w->frame_flags & FCF_SIZEBORDER)
            info.states |= st::resizable;
        // The editor and the message boxes disable the frames under them while they run.
        if (dialog && another_frame_disabled(node.hwnd))
            info.states |= st::modal;
    } else if (class_is(*w, WC_MENU)) {
        info.role = AccessibleRole::MenuBar;
    } else if (class_is(*w, WC_LISTBOX)) {
        info.role = AccessibleRole::List;
        info.states |= st::focusable | st::manages_items;
    } else if (class_is(*w, WC_MLE)) {
        info.role = AccessibleRole::Text;
        info.states |= st::focusable | st::multi_line | st::editable;
    } else if (class_is(*w, WC_BUTTON)) {
        info.role = AccessibleRole::PushButton;
        char mnemonic = 0;
        info.name = without_mnemonic(window_text(node.hwnd).view(), &mnemonic);
        info.states |= st::focusable;
        if (w->style & BS_DEFAULT)
            info.states |= st::is_default;
        if (mnemonic)
            info.key_binding = "<Alt>" + lower_mnemonic(mnemonic);
        info.action = "press";
    } else if (class_is(*w, WC_STATIC)) {
        info.role = AccessibleRole::Label;
        info.name = without_mnemonic(window_text(node.hwnd).view(), nullptr);
    } else {
        info.role = AccessibleRole::Panel;
    }
    return info;
}

AccessibleInfo WindowSystemAccessibleHost::describe_item(const AccessibleNode& node, const Window& w)
{
    namespace st = accessible_state;
    AccessibleInfo info;
    const bool showing = frame_showing(node.hwnd);
    if (class_is(w, WC_LISTBOX)) {
        info.role = AccessibleRole::ListItem;
        info.position = node.item + 1;
        info.set_size = list_count(node.hwnd);
        info.states = st::enabled | st::selectable | st::focusable | st::transient | st::visible;
        const bool selected = list_selection(node.hwnd) == node.item;
        if (selected)
            info.states |= st::selected;
        if (selected && m_ws.focus().focus() == node.hwnd)
            info.states |= st::focused;
        info.in_window = rect_in_window(node.hwnd);
        info.on_screen = rect_on_screen(node.hwnd);
        // An entry's text leaves the program only while its window is shown.
        if (showing && node.item < info.set_size) {
            info.states |= st::showing;
            const LONG length = LONGFROMMR(WinSendMsg(node.hwnd, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(node.item), 0));
            if (length > 0) {
                char* bytes = info.name.resize(static_cast<std::size_t>(length) + 1);
                const LONG got = LONGFROMMR(
                    WinSendMsg(node.hwnd, LM_QUERYITEMTEXT, MPFROM2SHORT(node.item, length + 1), MPFROMP(bytes)));
                info.name.truncate(static_cast<std::size_t>(std::clamp<LONG>(got, 0, length)));
            }
        }
        info.action = "activate";
        info.key_binding = ";;Return";
        return info;
    }
    // A menu's item.
    MENUITEM item;
    if (!menu_item_at(node.hwnd, node.item, item))
        return info;
    const bool bar = action_bar_of(node.hwnd) == node.hwnd;
    info.position = node.item + 1;
    info.set_size = menu_item_count(node.hwnd);
    if (item.afStyle & MIS_SEPARATOR) {
        info.role = AccessibleRole::Separator;
        info.states = st::enabled | st::visible | (showing ? st::showing : 0);
        return info;
    }
    const USHORT attributes =
        SHORT1FROMMR(WinSendMsg(node.hwnd, MM_QUERYITEMATTR, MPFROM2SHORT(item.id, FALSE), MPFROMSHORT(0xFFFF)));
    const std::string label = menu_item_label(node.hwnd, item.id);
    const std::size_t tab = label.find('\t');
    char mnemonic = 0;
    info.name = without_mnemonic(std::string_view(label).substr(0, tab), &mnemonic);
    const std::string accelerator = tab == std::string::npos ? std::string() : atk_accelerator(label.substr(tab + 1));
    info.key_binding =
        (mnemonic ? (bar ? "<Alt>" : "") + lower_mnemonic(mnemonic) : std::string()) + ";;" + accelerator;
    info.states = st::focusable | st::selectable | st::visible;
    if (!(attributes & MIA_DISABLED))
        info.states |= st::enabled;
    if (bar ? showing : (w.visible_style() && showing))
        info.states |= st::showing;
    if (attributes & MIA_HILITED)
        info.states |= st::selected | st::focused;
    if (item.afStyle & MIS_SUBMENU) {
        info.role = AccessibleRole::Menu;
        info.states |= st::expandable;
        if (const Window* sub = m_ws.window(item.hwndSubMenu); sub && sub->visible_style())
            info.states |= st::expanded;
        info.action = "click";
    } else {
        // An item shows that it is a check item only while it is checked.
        info.role = (attributes & MIA_CHECKED) ? AccessibleRole::CheckMenuItem : AccessibleRole::MenuItem;
        if (attributes & MIA_CHECKED)
            info.states |= st::checkable | st::checked;
        info.action = "click";
    }
    return info;
}

AccessibleNode WindowSystemAccessibleHost::focused()
{
    const HWND focus = m_ws.focus().focus();
    return {m_ws.window(focus) ? focus : 0, -1};
}

int WindowSystemAccessibleHost::selected_item(const AccessibleNode& list)
{
    const Window* w = m_ws.window(list.hwnd);
    return w && class_is(*w, WC_LISTBOX) ? list_selection(list.hwnd) : -1;
}

bool WindowSystemAccessibleHost::act_now(const AccessibleNode& node)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w || !WinIsWindowEnabled(top_of(node.hwnd)))
        return false;
    if (!node.is_item()) {
        if (class_is(*w, WC_BUTTON) && WinIsWindowEnabled(node.hwnd)) {
            WinPostMsg(node.hwnd, BM_CLICK, 0, 0);
            return true;
        }
        return false;
    }
    if (class_is(*w, WC_LISTBOX)) {
        if (node.item >= list_count(node.hwnd))
            return false;
        WinSendMsg(node.hwnd, LM_SELECTITEM, MPFROMSHORT(node.item), MPFROMLONG(TRUE));
        WinPostMsg(WinQueryWindow(node.hwnd, QW_OWNER), WM_CONTROL,
                   MPFROM2SHORT(WinQueryWindowUShort(node.hwnd, QWS_ID), LN_ENTER), MPFROMHWND(node.hwnd));
        return true;
    }
    MENUITEM item;
    if (!class_is(*w, WC_MENU) || !menu_item_at(node.hwnd, node.item, item) || (item.afStyle & MIS_SEPARATOR))
        return false;
    const USHORT attributes =
        SHORT1FROMMR(WinSendMsg(node.hwnd, MM_QUERYITEMATTR, MPFROM2SHORT(item.id, FALSE), MPFROMSHORT(MIA_DISABLED)));
    if (attributes & MIA_DISABLED)
        return false;
    // The frame hears a chosen item's command, as when the user chooses it.
    const HWND bar = action_bar_of(node.hwnd);
    if (!bar)
        return false;
    if (item.afStyle & MIS_SUBMENU) {
        WinPostMsg(bar, MM_STARTMENUMODE, MPFROMSHORT(TRUE), 0);
        return true;
    }
    const HWND frame = WinQueryWindow(bar, QW_OWNER);
    WinPostMsg(frame, WM_COMMAND, MPFROMSHORT(item.id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    return true;
}

bool WindowSystemAccessibleHost::grab_focus_now(const AccessibleNode& node)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w)
        return false;
    if (node.is_item()) {
        if (!class_is(*w, WC_LISTBOX) || node.item >= list_count(node.hwnd))
            return false;
        WinSendMsg(node.hwnd, LM_SELECTITEM, MPFROMSHORT(node.item), MPFROMLONG(TRUE));
    }
    return WinSetFocus(HWND_DESKTOP, node.hwnd) != FALSE;
}

WipedText WindowSystemAccessibleHost::text(const AccessibleNode& node)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w || !class_is(*w, WC_MLE) || !frame_showing(node.hwnd))
        return {};
    return window_text(node.hwnd);
}

std::size_t WindowSystemAccessibleHost::caret(const AccessibleNode& node)
{
    return static_cast<std::size_t>(LONGFROMMR(WinSendMsg(node.hwnd, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), 0)));
}

std::pair<std::size_t, std::size_t> WindowSystemAccessibleHost::selection(const AccessibleNode& node)
{
    const auto start = LONGFROMMR(WinSendMsg(node.hwnd, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL), 0));
    const auto end = LONGFROMMR(WinSendMsg(node.hwnd, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL), 0));
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

bool WindowSystemAccessibleHost::set_selection_now(const AccessibleNode& node, std::size_t anchor, std::size_t cursor)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w || !class_is(*w, WC_MLE))
        return false;
    return WinSendMsg(node.hwnd, MLM_SETSEL, MPFROMLONG(static_cast<LONG>(anchor)),
                      MPFROMLONG(static_cast<LONG>(cursor))) != 0;
}

bool WindowSystemAccessibleHost::replace_text_now(const AccessibleNode& node, std::size_t start, std::size_t end,
                                                  std::string_view text)
{
    const Window* w = m_ws.window(node.hwnd);
    if (!w || !class_is(*w, WC_MLE) || !WinIsWindowEnabled(node.hwnd) || !frame_showing(node.hwnd))
        return false;
    WinSendMsg(node.hwnd, MLM_SETSEL, MPFROMLONG(static_cast<LONG>(start)), MPFROMLONG(static_cast<LONG>(end)));
    const WipedText bytes(text);  // NUL-terminated, and wiped after
    if (text.empty())
        return WinSendMsg(node.hwnd, MLM_CLEAR, 0, 0) != 0 || start == end;
    return LONGFROMMR(WinSendMsg(node.hwnd, MLM_INSERT, MPFROMP(bytes.c_str()), 0)) > 0;
}

// A reader's request comes from inside the driver's wait: the wait returns after it, so that what
// it posted and painted is taken at once.
bool WindowSystemAccessibleHost::act(const AccessibleNode& node)
{
    const bool done = act_now(node);
    m_ws.driver().wake();
    return done;
}

bool WindowSystemAccessibleHost::grab_focus(const AccessibleNode& node)
{
    const bool done = grab_focus_now(node);
    m_ws.driver().wake();
    return done;
}

bool WindowSystemAccessibleHost::set_selection(const AccessibleNode& node, std::size_t anchor, std::size_t cursor)
{
    const bool done = set_selection_now(node, anchor, cursor);
    m_ws.driver().wake();
    return done;
}

bool WindowSystemAccessibleHost::replace_text(const AccessibleNode& node, std::size_t start, std::size_t end,
                                              std::string_view text)
{
    const bool done = replace_text_now(node, start, end, text);
    m_ws.driver().wake();
    return done;
}

}  // namespace pm
