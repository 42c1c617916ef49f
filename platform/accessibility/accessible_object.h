// The ATK objects that stand for the window system's nodes: one GObject type per kind of control
// (each with the ATK interfaces its kind has), all reading the node through the host each time
// they are asked, so that nothing of a control's text stays in them but what was last given out.
#pragma once

#include "platform/accessibility/text_offsets.h"
#include "platform/core/accessibility_seam.h"

#include <atk/atk.h>

#include <cstdint>

namespace pm {

// What the objects ask of the bridge that keeps them.
class AccessibleTree {
public:
    virtual AccessibleHost& host() = 0;
    // The object of a node, made when first asked for; nullptr when the node is gone. The tree
    // keeps it: the caller takes a reference of its own to hold it.
    virtual AtkObject* object_of(const AccessibleNode& node) = 0;
    // The application, every window's parent.
    virtual AtkObject* application() = 0;

protected:
    ~AccessibleTree() = default;
};

// A new object for `node` (one reference, the caller's), of the type its role asks for.
AtkObject* make_accessible(AccessibleTree& tree, const AccessibleNode& node, const AccessibleInfo& info);
// The application's object (one reference, the caller's).
AtkObject* make_application_accessible(AccessibleTree& tree);

// The node an object stands for.
AccessibleNode accessible_node(AtkObject* object);
// The object's item moved (entries inserted or removed before it).
void move_accessible(AtkObject* object, int item);
// Its node is gone: it reads as defunct from now on, and the name it gave out last is wiped.
void retire_accessible(AtkObject* object);

// The states last told of, for the next change's difference.
std::uint32_t& told_states(AtkObject* object);
// A text control's text as readers last heard of it, for the next change's difference.
TextOffsets& told_text(AtkObject* object);

// ATK's states of the window system's.
AtkStateSet* atk_states(std::uint32_t states);
AtkStateType atk_state_of(std::uint32_t state_bit);

}  // namespace pm
