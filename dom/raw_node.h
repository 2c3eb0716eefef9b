// The struct a pugixml node handle points at, read without a call into the parser's library
// (its accessors and comparisons are not inline): for walks that compare and test many
// handles. Only the pointer is read, through the handle's protected member, which a class
// derived from it may name; what it points at stays the parser's own.
#pragma once

#include <pugixml.hpp>

#include <bit>

namespace kestrix::detail {

struct RawNode : pugi::xml_node {
    static pugi::xml_node_struct* Of(const pugi::xml_node& n) {
        constexpr pugi::xml_node_struct* pugi::xml_node::*kRoot = &RawNode::_root;
        return n.*kRoot;
    }
};

// The same for an attribute handle. Its pointer is private, but the handle is that one
// pointer and nothing else, so its bits are the pointer: the walks over every attribute of a
// part test it without a call.
struct RawAttribute {
    static_assert(sizeof(pugi::xml_attribute) == sizeof(pugi::xml_attribute_struct*));
    static pugi::xml_attribute_struct* Of(const pugi::xml_attribute& a) {
        return std::bit_cast<pugi::xml_attribute_struct*>(a);
    }
};

}  // namespace kestrix::detail
