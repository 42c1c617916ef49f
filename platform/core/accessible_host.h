// The window system's side of the accessibility seam: the tree of windows and items as the bridge
// reads it (accessible_host.cpp).
#pragma once

#include "platform/core/accessibility_seam.h"

namespace pm {

class WindowSystem;
struct Window;

// Answers the accessibility bridge from the live window system. A node names a window and an item
// in it. The window system's own change reports use item -1 for the window itself, as in {top,
// -1}.
class WindowSystemAccessibleHost final : public AccessibleHost {
public:
    explicit WindowSystemAccessibleHost(WindowSystem& ws);

    std::string application_name() override;
    std::vector<AccessibleNode> windows() override;
    std::vector<AccessibleNode> children(const AccessibleNode& node) override;
    AccessibleNode parent(const AccessibleNode& node) override;
    bool exists(const AccessibleNode& node) override;
    AccessibleInfo describe(const AccessibleNode& node) override;
    AccessibleNode focused() override;
    int selected_item(const AccessibleNode& list) override;
    bool act(const AccessibleNode& node) override;
    bool grab_focus(const AccessibleNode& node) override;
    // The result is a WipedText because a control's text may hold clipboard contents. Copying it
    // into a plain string would leave bytes that are not wiped.
    WipedText text(const AccessibleNode& node) override;
    std::size_t caret(const AccessibleNode& node) override;
    std::pair<std::size_t, std::size_t> selection(const AccessibleNode& node) override;
    bool set_selection(const AccessibleNode& node, std::size_t anchor, std::size_t cursor) override;
    // The string_view does not own its bytes, so work that outlasts the call needs its own copy of
    // them.
    bool replace_text(const AccessibleNode& node, std::size_t start, std::size_t end, std::string_view text) override;

private:
    // The four _now methods take the same arguments as the public calls without the suffix.
    bool act_now(const AccessibleNode& node);
    bool grab_focus_now(const AccessibleNode& node);
    bool set_selection_now(const AccessibleNode& node, std::size_t anchor, std::size_t cursor);
    bool replace_text_now(const AccessibleNode& node, std::size_t start, std::size_t end, std::string_view text);
    AccessibleInfo describe_item(const AccessibleNode& node, const Window& w);
    // The window and all it is inside are shown, and its frame is not minimised.
    bool frame_showing(HWND hwnd);
    HWND top_of(HWND hwnd);
    bool another_frame_disabled(HWND frame);
    AccessibleRect rect_in_window(HWND hwnd);
    AccessibleRect rect_on_screen(HWND hwnd);
    std::uint32_t window_states(HWND hwnd);

    // Held by reference and not owned, so the window system must outlive this host.
    WindowSystem& m_ws;
};

}  // namespace pm
