// Accelerator tables by handle, and the matching of a key against one.
#pragma once

#include "platform/pm.h"

#include <map>
#include <optional>
#include <vector>

namespace pm {

class AcceleratorTables {
public:
    // Keeps a copy of `count` accelerators from `first`; returns its handle (never reused).
    HACCEL create(const ACCEL* first, std::size_t count);
    // Forgets a table; false for a handle that names none.
    bool destroy(HACCEL haccel);
    // The table of a handle, nullptr for one that names none.
    const std::vector<ACCEL>* find(HACCEL haccel) const;

    // The command of the first accelerator in `table` that the WM_CHAR (mp1, mp2) matches;
    // nothing for a key release or a key that matches none.
    static std::optional<USHORT> command_for(const std::vector<ACCEL>& table, MPARAM mp1, MPARAM mp2);

private:
    std::map<HACCEL, std::vector<ACCEL>> m_tables;
    HACCEL m_next = 1;
};

}  // namespace pm
