// WinMessageBox: a modal dialog with an icon, a text and a row of buttons, centred over its
// owner's frame, run by a nested message loop; and the window procedure of its client.
//
// The box is a frame of its own (title bar and dialog border, owned by the owner's frame) whose
// client paints the icon and holds a static text and the push buttons. The buttons post
// WM_COMMAND with their MBID_* to the client, which records the answer for the running call.
#include "platform/controls/control_kit.h"
#include "platform/controls/message_box_icon.h"
#include "platform/controls/mnemonic_label.h"
#include "platform/controls/standard_controls.h"

#include "platform/core/control_support.h"

#include <libintl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pm {

namespace {

// Measures, in pixels.
constexpr int k_margin = 18;  // around the content
constexpr int k_icon_size = 36;
constexpr int k_icon_gap = 16;         // between icon and text
constexpr int k_text_max_width = 420;  // longer lines wrap
constexpr int k_text_to_buttons = 22;
constexpr int k_button_gap = 8;
constexpr int k_button_min_width = 86;
constexpr int k_button_text_padding = 28;
constexpr int k_min_width = 280;

// Set-up of the client: mp1 the MessageBoxRun, mp2 the MessageBoxLayout. Private to this class.
constexpr ULONG k_msg_setup = WM_USER + 1;

constexpr int k_max_buttons = 3;

// label, answer
// Marks a label for translation where it stands in the table below; label_of() translates it.
#define N_(text) text

struct ButtonSpec {
    PCSZ label;
    ULONG answer;
};

// A button's label in the language of the user interface: the program's catalog (gettext's
// domain, which the program chose) translates it; untranslated it stands as in the table.
const char* label_of(const ButtonSpec& button) { return gettext(button.label); }

// MB_* button style, answer of Esc and of closing the box, buttons from left to right
struct ButtonSet {
    ULONG type;
    ULONG escape_answer;
    int count;
    ButtonSpec buttons[k_max_buttons];
};

const ButtonSet k_button_sets[] = {
    {MB_OK, MBID_OK, 1, {{N_("OK"), MBID_OK}}},
    {MB_OKCANCEL, MBID_CANCEL, 2, {{N_("OK"), MBID_OK}, {N_("Cancel"), MBID_CANCEL}}},
    {MB_RETRYCANCEL, MBID_CANCEL, 2, {{N_("~Retry"), MBID_RETRY}, {N_("Cancel"), MBID_CANCEL}}},
    {MB_ABORTRETRYIGNORE,
     MBID_ABORT,
     3,
     {{N_("~Abort"), MBID_ABORT}, {N_("~Retry"), MBID_RETRY}, {N_("~Ignore"), MBID_IGNORE}}},
    {MB_YESNO, MBID_NO, 2, {{N_("~Yes"), MBID_YES}, {N_("~No"), MBID_NO}}},
    {MB_YESNOCANCEL, MBID_CANCEL, 3, {{N_("~Yes"), MBID_YES}, {N_("~No"), MBID_NO}, {N_("Cancel"), MBID_CANCEL}}},
    {MB_CANCEL, MBID_CANCEL, 1, {{N_("Cancel"), MBID_CANCEL}}},
    {MB_ENTER, MBID_ENTER, 1, {{N_("~Enter"), MBID_ENTER}}},
};

const ButtonSet* button_set_for(ULONG style)
{
    for (const auto& set : k_button_sets)
        if (set.type == (style & 0x000F))
            return &set;
    return nullptr;
}

// The state of one WinMessageBox call. It lives on that call's stack and outlives the box.
struct MessageBoxRun {
    const ButtonSet* buttons = nullptr;
    MessageBoxIcon icon = MessageBoxIcon::None;
    std::string text;  // displayable
    int default_button = 0;
    ULONG answer = MBID_ERROR;
    bool done = false;
};

// Where everything goes in the client, in the window system's coordinates (lower-left origin).
struct MessageBoxLayout {
    int cx = 0;
    int cy = 0;
    RECTL icon{};
    RECTL text{};
    RECTL buttons[k_max_buttons]{};
};

struct MessageBoxData : ControlData {
    MessageBoxRun* run = nullptr;  // the call that built this box
    std::vector<HWND> buttons;     // left to right
    std::vector<MnemonicLabel> labels;
    int current = 0;  // the button Enter presses: the default or the focused one
    RECTL icon{};
};

// --- Building --------------------------------------------------------------------------------

// Sizes the box to its text: the text wraps at k_text_max_width, the buttons share one width.
MessageBoxLayout measure(const MessageBoxRun& run)
{
    const MeasureContext cr;

    int text_w = 0;
    int text_h = line_height();
    if (LayoutPtr layout = make_layout(cr.get(), run.text)) {
        pango_layout_set_width(layout.get(), k_text_max_width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_get_pixel_size(layout.get(), &text_w, &text_h);
    }
    text_w += 2;  // rounding slack, so the static text wraps exactly as measured

    int button_w = k_button_min_width;
    for (int i = 0; i < run.buttons->count; ++i) {
        if (LayoutPtr layout = make_layout(cr.get(), parse_mnemonic(label_of(run.buttons->buttons[i])).text)) {
            int w = 0;
            int h = 0;
            pango_layout_get_pixel_size(layout.get(), &w, &h);
            button_w = std::max(button_w, w + k_button_text_padding);
        }
    }
    const int button_h = std::max(28, line_height() + 12);
    const int count = run.buttons->count;
    const int buttons_w = count * button_w + (count - 1) * k_button_gap;

    const bool has_icon = run.icon != MessageBoxIcon::None;
    const int text_x = k_margin + (has_icon ? k_icon_size + k_icon_gap : 0);
    const int content_h = std::max(has_icon ? k_icon_size : 0, text_h);

    MessageBoxLayout out;
    out.cx = std::max({k_min_width, text_x + text_w + k_margin, buttons_w + 2 * k_margin});
    out.cy = k_margin + content_h + k_text_to_buttons + button_h + k_margin - 4;

    const int top = out.cy - k_margin;  // the content's top edge
    if (has_icon)
        out.icon = {k_margin, top - k_icon_size, k_margin + k_icon_size, top};
    // A short text sits level with the middle of the icon; a long one starts at its top.
    const int text_top = top - std::max(0, (content_h - text_h) / 2);
    out.text = {text_x, text_top - text_h, text_x + text_w, text_top};

    int x = out.cx - k_margin - buttons_w;  // the row keeps to the right, as dialogs do here
    const int y = k_margin - 4;
    for (int i = 0; i < count; ++i, x += button_w + k_button_gap)
        out.buttons[i] = {x, y, x + button_w, y + button_h};
    return out;
}

HWND top_level_frame(HWND hwnd)
{
    if (hwnd == NULLHANDLE || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT)
        return NULLHANDLE;
    for (HWND parent = WinQueryWindow(hwnd, QW_PARENT); parent && parent != HWND_DESKTOP && parent != HWND_OBJECT;
         parent = WinQueryWindow(hwnd, QW_PARENT))
        hwnd = parent;
    return hwnd;
}

// Centred over the owner's frame (over the screen without one), kept on the screen.
POINTL place_over(HWND owner_frame, int cx, int cy)
{
    const LONG screen_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    SWP swp{};
    if (!owner_frame || !WinQueryWindowPos(owner_frame, &swp))
        swp = SWP{0, screen_cy, screen_cx, 0, 0, 0, 0, 0, 0};
    POINTL at{swp.x + (swp.cx - cx) / 2, swp.y + (swp.cy - cy) / 2};
    at.x = std::max<LONG>(0, std::min<LONG>(at.x, screen_cx - cx));
    at.y = std::max<LONG>(0, std::min<LONG>(at.y, screen_cy - cy));
    return at;
}

// --- The client ------------------------------------------------------------------------------

void finish(MessageBoxData& data, ULONG answer)
{
    if (!data.run || data.run->done)
        return;
    data.run->answer = answer;
    data.run->done = true;
    // Wakes the running loop should the answer have come from a message sent while it waited
    // (the box destroyed with its owner, say); the queue takes it even when the box is gone.
    WinPostMsg(NULLHANDLE, WM_NULL, MPVOID, MPVOID);
}

// Esc and the window manager's close button give the answer that changes nothing.
MRESULT on_close(MessageBoxData& data)
{
    if (data.run)
        finish(data, data.run->buttons->escape_answer);
    return MRFROMLONG(TRUE);
}

MRESULT on_setup(HWND client, MessageBoxData& data, MPARAM mp1, MPARAM mp2)
{
    auto* run = static_cast<MessageBoxRun*>(PVOIDFROMMP(mp1));
    const auto* layout = static_cast<const MessageBoxLayout*>(PVOIDFROMMP(mp2));
    data.run = run;
    data.icon = layout->icon;
    data.current = run->default_button;

    const RECTL& t = layout->text;
    WinCreateWindow(client, WC_STATIC, run->text.c_str(), WS_VISIBLE | SS_TEXT | DT_WORDBREAK, t.xLeft, t.yBottom,
                    t.xRight - t.xLeft, t.yTop - t.yBottom, client, HWND_TOP, 0xFFFF, nullptr, nullptr);
    for (int i = 0; i < run->buttons->count; ++i) {
        const ButtonSpec& desc = run->buttons->buttons[i];
        const RECTL& b = layout->buttons[i];
        const ULONG style = WS_VISIBLE | WS_TABSTOP | (i == run->default_button ? BS_DEFAULT : 0);
        HWND button = WinCreateWindow(client, WC_BUTTON, label_of(desc), style, b.xLeft, b.yBottom, b.xRight - b.xLeft,
                                      b.yTop - b.yBottom, client, HWND_TOP, desc.answer, nullptr, nullptr);
        if (!button)
            return MRFROMLONG(FALSE);
        data.buttons.push_back(button);
        data.labels.push_back(parse_mnemonic(label_of(desc)));
    }
    return MRFROMLONG(TRUE);
}

MRESULT on_paint(HWND client, const MessageBoxData& data)
{
    HPS hps = WinBeginPaint(client, NULLHANDLE, nullptr);
    if (cairo_t* cr = paint_context(hps)) {
        set_source(cr, theme().window);
        cairo_paint(cr);
        if (data.run) {
            const double top = top_down_y(client, data.icon.yTop - 1);
            draw_message_box_icon(cr, data.run->icon, data.icon.xLeft, top, data.icon.xRight - data.icon.xLeft);
        }
    }
    WinEndPaint(hps);
    return MRFROMLONG(0);
}

// The focus and the default look move together, so Enter always presses the marked button.
void focus_button(MessageBoxData& data, int index)
{
    const int count = static_cast<int>(data.buttons.size());
    if (count == 0)
        return;
    data.current = ((index % count) + count) % count;
    for (int i = 0; i < count; ++i)
        WinSendMsg(data.buttons[i], BM_SETDEFAULT, MPFROMSHORT(i == data.current), MPVOID);
    WinSetFocus(HWND_DESKTOP, data.buttons[data.current]);
}

int focused_button(const MessageBoxData& data)
{
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    for (std::size_t i = 0; i < data.buttons.size(); ++i)
        if (data.buttons[i] == focus)
            return static_cast<int>(i);
    return data.current;
}

void press(const MessageBoxData& data, int index)
{
    if (index >= 0 && index < static_cast<int>(data.buttons.size()))
        WinSendMsg(data.buttons[index], BM_CLICK, MPVOID, MPVOID);
}

// Keys the buttons left alone: Esc, Enter, Tab and arrows, and the buttons' mnemonics (with or
// without Alt). Anything else goes to the frame (Alt+F4).
MRESULT on_char(HWND client, MessageBoxData& data, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if (flags & KC_KEYUP)
        return MRFROMLONG(TRUE);
    const USHORT vkey = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
    const bool shift = (flags & KC_SHIFT) != 0;
    const bool plain = !(flags & (KC_CTRL | KC_ALT));
    if (plain) {
        switch (vkey) {
        case VK_ESC: return on_close(data);
        case VK_NEWLINE:
        case VK_ENTER: press(data, focused_button(data)); return MRFROMLONG(TRUE);
        case VK_TAB: focus_button(data, focused_button(data) + (shift ? -1 : 1)); return MRFROMLONG(TRUE);
        case VK_BACKTAB: focus_button(data, focused_button(data) - 1); return MRFROMLONG(TRUE);
        case VK_RIGHT:
        case VK_DOWN: focus_button(data, focused_button(data) + 1); return MRFROMLONG(TRUE);
        case VK_LEFT:
        case VK_UP: focus_button(data, focused_button(data) - 1); return MRFROMLONG(TRUE);
        default: break;
        }
    }
    if ((flags & KC_CHAR) && !(flags & KC_CTRL)) {
        // The key's character in the active keyboard group first, then in the other groups in
        // their order: the first that a button's mnemonic names presses it.
        const OtherGroupChars& others = key_other_groups();
        std::vector<char32_t> candidates = {static_cast<char32_t>(SHORT1FROMMP(mp2))};
        candidates.insert(candidates.end(), others.begin(), others.end());
        for (char32_t ch : candidates) {
            for (std::size_t i = 0; ch && i < data.labels.size(); ++i) {
                if (matches_mnemonic(data.labels[i], ch)) {
                    press(data, static_cast<int>(i));
                    return MRFROMLONG(TRUE);
                }
            }
        }
    }
    return WinDefWindowProc(client, WM_CHAR, mp1, mp2);
}

MRESULT on_command(MessageBoxData& data, MPARAM mp1)
{
    const ULONG id = SHORT1FROMMP(mp1);
    for (HWND button : data.buttons)
        if (WinQueryWindowUShort(button, QWS_ID) == id)
            finish(data, id);
    return MRFROMLONG(0);
}

MRESULT on_set_focus(MessageBoxData& data, MPARAM mp2)
{
    if (SHORT1FROMMP(mp2) && !data.buttons.empty())
        WinSetFocus(HWND_DESKTOP, data.buttons[static_cast<std::size_t>(data.current)]);
    return MRFROMLONG(0);
}

// The box can go before it is answered (its owner was destroyed): the call then ends with the
// answer of Esc.
MRESULT on_destroy(MessageBoxData& data)
{
    if (data.run)
        finish(data, data.run->buttons->escape_answer);
    data.run = nullptr;
    return MRFROMLONG(0);
}

MessageBoxData* box_data(HWND client)
{
    if (auto* data = control_data<MessageBoxData>(client))
        return data;
    attach_control_data(client, std::make_unique<MessageBoxData>());
    return control_data<MessageBoxData>(client);
}

// --- Running ---------------------------------------------------------------------------------

// Dispatches every message of the thread until the box is answered or gone. A WM_QUIT taken
// here is posted again, so the loop outside ends as well.
void run_modal(HAB hab, HWND box, MessageBoxRun& run)
{
    QMSG qmsg{};
    while (!run.done) {
        if (!WinIsWindow(hab, box)) {
            run.answer = run.buttons->escape_answer;
            break;
        }
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
            run.answer = run.buttons->escape_answer;
            break;
        }
        WinDispatchMsg(hab, &qmsg);
    }
}

}  // namespace

MRESULT message_box_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MessageBoxData* data = box_data(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case k_msg_setup: return on_setup(hwnd, *data, mp1, mp2);
    case WM_PAINT: return on_paint(hwnd, *data);
    case WM_CHAR: return on_char(hwnd, *data, mp1, mp2);
    case WM_COMMAND: return on_command(*data, mp1);
    case WM_CLOSE: return on_close(*data);
    case WM_SETFOCUS: return on_set_focus(*data, mp2);
    case WM_DESTROY: return on_destroy(*data);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle)
{
    using namespace pm;
    (void)hwndParent;  // boxes are always top-level windows
    (void)idWindow;    // a help id; there is no help system

    // 1. Work out the buttons, the icon and the size.
    MessageBoxRun run;
    run.buttons = button_set_for(flStyle);
    if (!run.buttons)
        return MBID_ERROR;
    run.icon = icon_for_style(flStyle);
    run.text = displayable_text(pszText ? pszText : "").view();
    run.default_button = std::min<int>(static_cast<int>((flStyle & 0x0300) >> 8), run.buttons->count - 1);
    const MessageBoxLayout layout = measure(run);

    // 2. Build the box hidden, owned by the owner's frame.
    const HWND owner_frame = top_level_frame(hwndOwner);
    const HAB hab = WinQueryAnchorBlock(owner_frame ? owner_frame : HWND_DESKTOP);
    ULONG flags = FCF_TITLEBAR | FCF_DLGBORDER;
    HWND client = NULLHANDLE;
    const HWND box = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, k_message_box_class, pszCaption ? pszCaption : "", 0,
                                        0, 0, &client);
    if (!box)
        return MBID_ERROR;
    if (!client || !WinSendMsg(client, k_msg_setup, MPFROMP(&run), MPFROMP(&layout))) {
        WinDestroyWindow(box);
        return MBID_ERROR;
    }
    if (owner_frame)
        WinSetOwner(box, owner_frame);

    // 3. Disable that frame, show the box centred over it, focus the default button.
    const bool owner_was_enabled = owner_frame && WinIsWindowEnabled(owner_frame);
    if (owner_was_enabled)
        WinEnableWindow(owner_frame, FALSE);
    const POINTL at = place_over(owner_frame, layout.cx, layout.cy);
    WinSetWindowPos(box, HWND_TOP, at.x, at.y, layout.cx, layout.cy,
                    SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    if (auto* data = control_data<MessageBoxData>(client); data && !data->buttons.empty())
        WinSetFocus(HWND_DESKTOP, data->buttons[static_cast<std::size_t>(data->current)]);

    // 4. Run the nested loop until a button answers.
    run_modal(hab, box, run);

    // 5. Enable the frame again, destroy the box, reactivate the frame.
    if (owner_was_enabled && WinIsWindow(hab, owner_frame))
        WinEnableWindow(owner_frame, TRUE);
    if (WinIsWindow(hab, box))
        WinDestroyWindow(box);
    if (owner_frame && WinIsWindow(hab, owner_frame))
        WinSetActiveWindow(HWND_DESKTOP, owner_frame);
    return run.answer;
}
