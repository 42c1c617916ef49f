// Interning the clipboard bridge's atoms in one round trip.
#include "platform/drivers/x11/clipboard/clipboard_atoms.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pm::x11 {

// Builds one list of names, the fixed ones followed by one numbered name per reply property, has
// the server intern them in a single XInternAtoms call, and hands the results back by position.
// The bridge calls this first and stays inert when it returns false.
bool ClipboardAtoms::intern(Display* display)
{
    // name, where the atom goes
    struct Named {
        const char* name;
        Atom ClipboardAtoms::*member;
    };
    // Row order matters only in that atoms[i] belongs to row i; a new atom needs its member and a
    // row here.
    static constexpr Named k_named[] = {
        {"CLIPBOARD", &ClipboardAtoms::clipboard},
        {"TARGETS", &ClipboardAtoms::targets},
        {"TIMESTAMP", &ClipboardAtoms::timestamp},
        {"MULTIPLE", &ClipboardAtoms::multiple},
        {"ATOM_PAIR", &ClipboardAtoms::atom_pair},
        {"INCR", &ClipboardAtoms::incr},
        {"UTF8_STRING", &ClipboardAtoms::utf8_string},
        {"text/plain;charset=utf-8", &ClipboardAtoms::text_plain_utf8},
        {"COMPOUND_TEXT", &ClipboardAtoms::compound_text},
        {"TEXT", &ClipboardAtoms::text},
        {"CLIPBOARD_MANAGER", &ClipboardAtoms::clipboard_manager},
        {"SAVE_TARGETS", &ClipboardAtoms::save_targets},
        {"MANAGER", &ClipboardAtoms::manager},
        {"NULL", &ClipboardAtoms::null},
        {"x-kde-passwordManagerHint", &ClipboardAtoms::password_hint},
        {"_RAVLET_TIME", &ClipboardAtoms::time_probe},
        {"_RAVLET_SAVE_TARGETS", &ClipboardAtoms::save_request},
        {"_NET_SUPPORTING_WM_CHECK", &ClipboardAtoms::wm_check},
    };
    constexpr std::size_t named = std::size(k_named);

    std::vector<std::string> names;
    for (const Named& n : k_named)
        names.emplace_back(n.name);
    for (std::size_t i = 0; i < read_properties.size(); ++i)
        names.push_back("_RAVLET_SELECTION_" + std::to_string(i));

    // Pointers are taken only once names is complete: a later push_back could move the strings and
    // leave them dangling.
    std::vector<char*> pointers;
    for (std::string& name : names)
        pointers.push_back(name.data());
    std::vector<Atom> atoms(names.size(), None);
    // False for only_if_exists creates missing atoms. A failure returns before any member is
    // written.
    if (!XInternAtoms(display, pointers.data(), static_cast<int>(pointers.size()), False, atoms.data()))
        return false;

    for (std::size_t i = 0; i < named; ++i)
        this->*(k_named[i].member) = atoms[i];
    // With 18 rows, atoms[18] becomes read_properties[0] and atoms[33] the last.
    std::copy(atoms.begin() + named, atoms.end(), read_properties.begin());
    string = XA_STRING;
    return std::none_of(atoms.begin(), atoms.end(), [](Atom a) { return a == None; });
}

bool ClipboardAtoms::is_read_property(Atom atom) const
{
    // Before interning the array holds only None, which would otherwise match.
    return atom != None && std::find(read_properties.begin(), read_properties.end(), atom) != read_properties.end();
}

}  // namespace pm::x11
