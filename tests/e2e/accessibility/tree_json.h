// Reading the reader's answers: an object's states, attributes and children, and the search of a
// tree it gave for an object of a role and name.
#pragma once

#include "tests/e2e/accessibility/accessibility_reader.h"

#include <string>
#include <vector>

namespace e2e {

inline bool has_state(const Json& node, const std::string& state)
{
    for (const Json& s : node.value("states", Json::array()))
        if (s == state)
            return true;
    return false;
}

// The first object in the tree (depth first) of the role, and of the name when one is given.
inline const Json* in_tree(const Json& node, const std::string& role, const std::string& name = {})
{
    if (!node.is_object())
        return nullptr;
    if (node.value("role", std::string()) == role &&
        (name.empty() || (node["name"].is_string() && node["name"] == name)))
        return &node;
    // By reference into the node: value() would hand out a copy that goes with the loop.
    if (!node.contains("children") || !node["children"].is_array())
        return nullptr;
    for (const Json& child : node["children"])
        if (const Json* found = in_tree(child, role, name))
            return found;
    return nullptr;
}

// The names of an object's children, in order ("?" for one the reader could not name).
inline std::vector<std::string> child_names(const Json& node)
{
    std::vector<std::string> names;
    for (const Json& child : node.value("children", Json::array()))
        names.push_back(child.is_object() && child["name"].is_string() ? child["name"].get<std::string>() : "?");
    return names;
}

inline std::string attribute(const Json& node, const std::string& name)
{
    const Json attributes = node.value("attributes", Json::object());
    return attributes.contains(name) && attributes[name].is_string() ? attributes[name].get<std::string>()
                                                                     : std::string();
}

}  // namespace e2e
