// The host's path look-up: element names joined by "/", matched child by child from a node.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace kestrix::detail {

class DocState;

// Paths are element names joined by "/", nothing else. Never raises: a step that is not a
// name (invalid Unicode included) makes the path malformed.
bool ParsePath(const std::wstring& path, std::vector<std::string>& steps);
// The first element, in document order, at the end of steps[k..] below ctx: a child with no
// way on is passed over for the next. The holder is never stepped onto.
pugi::xml_node FindFirst(const DocState& state, pugi::xml_node ctx, const std::vector<std::string>& steps,
                         std::size_t k);
// Every element at the end of steps below ctx, in document order.
std::vector<pugi::xml_node_struct*> FindAll(const DocState& state, pugi::xml_node ctx,
                                            const std::vector<std::string>& steps);

}  // namespace kestrix::detail
