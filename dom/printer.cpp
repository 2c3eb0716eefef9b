// The declaration as saved, the depth a save checks, and the print of a document into the file.
#include "dom/printer.h"

#include "file_io.h"
#include "dom/doc_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::detail {
namespace {

// The XML declaration's pseudo-attributes, as given to CreateProcessingInstruction.
bool ParseDeclarationData(std::string_view data, std::vector<std::pair<std::string, std::string>>& out) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t i = 0;
    while (true) {
        while (i < data.size() && ws(data[i])) ++i;
        if (i == data.size()) return !out.empty();
        std::size_t nameStart = i;
        while (i < data.size() && (std::isalnum(static_cast<unsigned char>(data[i])) || data[i] == '_' || data[i] == '-'))
            ++i;
        if (i == nameStart) return false;
        std::string name(data.substr(nameStart, i - nameStart));
        while (i < data.size() && ws(data[i])) ++i;
        if (i == data.size() || data[i] != '=') return false;
        ++i;
        while (i < data.size() && ws(data[i])) ++i;
        if (i == data.size() || (data[i] != '"' && data[i] != '\'')) return false;
        char q = data[i++];
        std::size_t end = data.find(q, i);
        if (end == std::string_view::npos) return false;
        out.emplace_back(std::move(name), std::string(data.substr(i, end - i)));
        i = end + 1;
    }
}

// The declaration as saved: always UTF-8, so any "encoding" it carried is left out
// rather than written as a lie.
std::string DeclarationText(pugi::xml_node n) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (n.type() == pugi::node_declaration) {
        for (pugi::xml_attribute a : n.attributes()) pairs.emplace_back(a.name(), a.value());
    } else {
        ParseDeclarationData(n.value(), pairs);
    }
    std::string out = "<?xml";
    for (const auto& [name, value] : pairs) {
        if (name == "encoding") continue;
        out += " " + name + "=\"" + value + "\"";
    }
    out += "?>\n";
    return out;
}

// Hands pugixml's printed pieces on to the file being saved.
class OutputWriter : public pugi::xml_writer {
public:
    explicit OutputWriter(SaveOutput& out) : out_(out) {}
    void write(const void* data, std::size_t size) override { out_.Write(data, size); }

private:
    SaveOutput& out_;
};


// The name of the stand-in a deep subtree leaves in the tree while the rest is printed: a
// byte no saved text can hold (names, text and markup are checked to hold only XML characters).
constexpr char kStandIn[] = "\x01";

// Hands pugixml's pieces on, printing each deep subtree in place of its stand-in, which
// pugixml prints as "<\x01 />". A '<' at the end of a piece waits for the next one, which
// may start with the stand-in's name.
class CappedWriter : public pugi::xml_writer {
public:
    CappedWriter(SaveOutput& out, const std::vector<pugi::xml_node>& deep) : raw_(out), deep_(deep) {}
    void write(const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            if (skip_ > 0) {
                const std::size_t n = std::min<std::size_t>(skip_, static_cast<std::size_t>(end - p));
                skip_ -= n;
                p += n;
                continue;
            }
            if (heldOpen_) {
                heldOpen_ = false;
                if (*p == kStandIn[0]) {
                    Subtree();
                    ++p;
                    continue;
                }
                raw_.write("<", 1);
            }
            const char* mark = static_cast<const char*>(std::memchr(p, kStandIn[0], static_cast<std::size_t>(end - p)));
            const char* stop = mark ? (mark > p ? mark - 1 : p) : end;  // a stand-in's '<' goes with it
            if (!mark && end[-1] == '<') {
                stop = end - 1;
                heldOpen_ = true;
            }
            if (stop > p) raw_.write(p, static_cast<std::size_t>(stop - p));
            if (!mark) break;
            Subtree();
            p = mark + 1;
        }
    }
    void Finish() {
        if (heldOpen_) raw_.write("<", 1);
        heldOpen_ = false;
    }

private:
    void Subtree() {
        if (next_ < deep_.size()) deep_[next_++].print(raw_, "", pugi::format_raw, pugi::encoding_utf8, 0);
        skip_ = 3;  // " />"
    }
    OutputWriter raw_;
    const std::vector<pugi::xml_node>& deep_;
    std::size_t next_ = 0, skip_ = 0;
    bool heldOpen_ = false;
};

// The elements at the depth where indentation stops that have elements below them, in
// document order.
std::vector<pugi::xml_node> DeepSubtrees(const DocState& state) {
    std::vector<pugi::xml_node> deep;
    state.ForEachVisibleChild([&](pugi::xml_node top) {
        if (top.type() != pugi::node_element) return;
        // Depth-first, never below the cap: elements at depth kPlainPrintDepth are what is sought.
        int depth = 1;
        pugi::xml_node n = top;
        for (;;) {
            if (depth == kPlainPrintDepth) {
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element) {
                        deep.push_back(n);
                        break;
                    }
            } else if (pugi::xml_node c = n.first_child()) {
                n = c;
                ++depth;
                continue;
            }
            while (n != top && !n.next_sibling()) {
                n = n.parent();
                --depth;
            }
            if (n == top) break;
            n = n.next_sibling();
        }
    });
    return deep;
}

}  // namespace

bool IsXmlDeclarationPi(pugi::xml_node n) {
    return n.type() == pugi::node_declaration || (n.type() == pugi::node_pi && std::strcmp(n.name(), "xml") == 0);
}

int MaxDepth(const DocState& state, int limit) {
    struct Walker : pugi::xml_tree_walker {
        int limit = 0;
        int worst = 0;
        bool for_each(pugi::xml_node& n) override {
            // depth() is 0 for the children of the top node, which is at depth 1.
            if (depth() + 2 > worst && n.type() == pugi::node_element) worst = depth() + 2;
            return worst <= limit;
        }
    } walker;
    walker.limit = limit;
    state.ForEachVisibleChild([&](pugi::xml_node top) {
        if (walker.worst > limit) return;
        if (top.type() == pugi::node_element) walker.worst = std::max(walker.worst, 1);
        top.traverse(walker);
    });
    return walker.worst;
}

void Print(DocState& state, SaveOutput& out, int depth) {
    state.ForgetDepths();  // deep subtrees move for the print
    std::vector<pugi::xml_node> deep;
    if (depth > kPlainPrintDepth) deep = DeepSubtrees(state);
    std::vector<pugi::xml_node> standIns;
    struct PutBack {
        std::vector<pugi::xml_node>& deep;
        std::vector<pugi::xml_node>& standIns;
        ~PutBack() {
            for (std::size_t k = standIns.size(); k-- > 0;) {
                pugi::xml_node parent = standIns[k].parent();
                parent.insert_move_before(deep[k], standIns[k]);
                parent.remove_child(standIns[k]);
            }
        }
    } putBack{deep, standIns};
    if (!deep.empty()) {
        pugi::xml_node aside = state.Holder();
        standIns.reserve(deep.size());
        for (pugi::xml_node n : deep) {
            pugi::xml_node standIn = n.parent().insert_child_before(pugi::node_element, n);
            if (!standIn || !standIn.set_name(kStandIn)) throw std::bad_alloc();
            standIns.push_back(standIn);
            if (!aside.append_move(n)) throw std::bad_alloc();
        }
    }
    OutputWriter plain(out);
    CappedWriter capped(out, deep);
    pugi::xml_writer& w = deep.empty() ? static_cast<pugi::xml_writer&>(plain) : capped;
    state.ForEachVisibleChild([&](pugi::xml_node c) {
        if (IsXmlDeclarationPi(c)) {
            std::string declaration = DeclarationText(c);
            w.write(declaration.data(), declaration.size());
        } else {
            c.print(w, "\t", pugi::format_indent, pugi::encoding_utf8, 0);
        }
    });
    capped.Finish();
}

}  // namespace kestrix::detail
