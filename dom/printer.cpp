// The declaration as saved, the depth a save checks, and the print of a document into the file.
#include "dom/printer.h"

#include "files/file_io.h"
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


// The name of the stand-in a subtree printed on its own leaves in the tree while the rest is
// printed: a byte no saved text can hold (names, text and markup are checked to hold only XML
// characters).
constexpr char kStandIn[] = "\x01";

// A subtree printed on one line, as it stands: a deep one, or an element holding text beside
// other content (the save must not lay out what another program wrote there), or text with a
// carriage return. crStandIn: when its text holds carriage returns, what they stand in as
// while it prints, so that they are written as references (0: written as they are).
struct RawSubtree {
    pugi::xml_node node;
    char crStandIn = 0;
};

// A carriage return in text stands in as a control byte while its subtree prints (one that is
// no XML character, so that no text holds it), which pugixml writes as a reference ("&#14;");
// that is then written as the reference to the carriage return, which a reader would
// otherwise read as a line feed. The byte is one whose reference no comment, instruction or
// CDATA section of the subtree holds.
constexpr char kFirstCrStandIn = '\x0E', kLastCrStandIn = '\x1F';
constexpr std::string_view kCrRef = "&#13;";

// The reference pugixml writes for a control byte.
std::string ControlRef(char c) {
    const int v = static_cast<unsigned char>(c);
    return {'&', '#', static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), ';'};
}

// Hands pieces on, each reference to the stand-in as kCrRef (also when it comes in two
// pieces). The reference starts with the only '&' it holds: a part of it held back is written
// from it.
class CrWriter : public pugi::xml_writer {
public:
    CrWriter(pugi::xml_writer& out, char standIn) : out_(out), standInRef_(ControlRef(standIn)) {}
    void write(const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        const char* end = p + size;
        while (p < end) {
            if (matched_ == 0) {
                const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
                const char* stop = amp ? amp : end;
                if (stop > p) out_.write(p, static_cast<std::size_t>(stop - p));
                if (!amp) return;
                p = amp + 1;
                matched_ = 1;
            } else if (*p == standInRef_[matched_]) {
                ++p;
                if (++matched_ == standInRef_.size()) {
                    out_.write(kCrRef.data(), kCrRef.size());
                    matched_ = 0;
                }
            } else {
                Finish();  // another reference: it goes out as it was, from this byte on too
            }
        }
    }
    void Finish() {
        if (matched_ > 0) out_.write(standInRef_.data(), matched_);
        matched_ = 0;
    }

private:
    pugi::xml_writer& out_;
    const std::string standInRef_;
    std::size_t matched_ = 0;
};

// Swaps every byte from in the text of n's subtree for to (the same size: in place).
void SwapInText(pugi::xml_node n, char from, char to) {
    for (pugi::xml_node c = n.first_child(); c;) {
        if (c.type() == pugi::node_pcdata)
            for (char* p = const_cast<char*>(c.value()); (p = std::strchr(p, from)) != nullptr; ++p) *p = to;
        if (c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c != n && !c.next_sibling()) c = c.parent();
        if (c == n) break;
        c = c.next_sibling();
    }
}

// Prints a subtree on one line.
void PrintRaw(const RawSubtree& t, pugi::xml_writer& out) {
    if (!t.crStandIn) {
        t.node.print(out, "", pugi::format_raw, pugi::encoding_utf8, 0);
        return;
    }
    struct Restore {
        pugi::xml_node n;
        char standIn;
        ~Restore() { SwapInText(n, standIn, '\r'); }
    } restore{t.node, t.crStandIn};
    SwapInText(t.node, '\r', t.crStandIn);
    CrWriter w(out, t.crStandIn);
    t.node.print(w, "", pugi::format_raw, pugi::encoding_utf8, 0);
    w.Finish();
}

// Hands pugixml's pieces on, printing each raw subtree in place of its stand-in, which
// pugixml prints as "<\x01 />". A '<' at the end of a piece waits for the next one, which
// may start with the stand-in's name.
class CappedWriter : public pugi::xml_writer {
public:
    CappedWriter(SaveOutput& out, const std::vector<RawSubtree>& deep) : raw_(out), deep_(deep) {}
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
        if (next_ < deep_.size()) PrintRaw(deep_[next_++], raw_);
        skip_ = 3;  // " />"
    }
    OutputWriter raw_;
    const std::vector<RawSubtree>& deep_;
    std::size_t next_ = 0, skip_ = 0;
    bool heldOpen_ = false;
};

// What an element's children make it: whether it holds text beside other content, whether
// its text holds a carriage return, whether it holds elements.
struct Holding {
    bool mixed = false;
    bool crs = false;
    bool elements = false;
};
Holding HoldingOf(pugi::xml_node e) {
    bool text = false, other = false;
    Holding h;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        const pugi::xml_node_type type = c.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            text = true;
            if (type == pugi::node_pcdata && std::strchr(c.value(), '\r')) h.crs = true;
        } else {
            other = true;
            h.elements = h.elements || type == pugi::node_element;
        }
    }
    h.mixed = text && other;
    return h;
}

// What the carriage returns of the text under n stand in as while it prints: 0 when it holds
// none (or when its markup holds the reference of every byte they could stand in as, and
// they are written as they are).
char CrStandInFor(pugi::xml_node n) {
    bool crs = false;
    std::vector<std::string_view> markup;  // comments, instructions, CDATA sections holding "&#"
    for (pugi::xml_node c = n; c;) {
        const pugi::xml_node_type type = c.type();
        if (type == pugi::node_pcdata && std::strchr(c.value(), '\r')) crs = true;
        if ((type == pugi::node_comment || type == pugi::node_pi || type == pugi::node_cdata) &&
            std::strstr(c.value(), "&#"))
            markup.emplace_back(c.value());
        if (c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c != n && !c.next_sibling()) c = c.parent();
        if (c == n) break;
        c = c.next_sibling();
    }
    if (!crs) return 0;
    for (char b = kFirstCrStandIn; b <= kLastCrStandIn; ++b) {
        const std::string ref = ControlRef(b);
        if (std::none_of(markup.begin(), markup.end(), [&](std::string_view m) { return m.find(ref) != m.npos; }))
            return b;
    }
    return 0;
}

// The subtrees printed on their own, outermost first, in document order: the elements at the
// depth where indentation stops that have elements below them, and down to it each element
// that holds text beside other content or text with a carriage return.
std::vector<RawSubtree> RawSubtrees(const DocState& state) {
    std::vector<RawSubtree> raw;
    state.ForEachVisibleChild([&](pugi::xml_node top) {
        if (top.type() != pugi::node_element) return;
        // Depth-first, never below a subtree taken.
        int depth = 1;
        pugi::xml_node n = top;
        for (;;) {
            const Holding h = HoldingOf(n);
            const bool taken = h.mixed || h.crs || (depth == kPlainPrintDepth && h.elements);
            if (taken) raw.push_back({n, CrStandInFor(n)});
            if (!taken && depth < kPlainPrintDepth) {
                pugi::xml_node c = n.first_child();
                while (c && c.type() != pugi::node_element) c = c.next_sibling();
                if (c) {
                    n = c;
                    ++depth;
                    continue;
                }
            }
            // The next element: a sibling, or one of an ancestor's.
            for (;;) {
                if (n == top) return;
                pugi::xml_node s = n.next_sibling();
                while (s && s.type() != pugi::node_element) s = s.next_sibling();
                if (s) {
                    n = s;
                    break;
                }
                n = n.parent();
                --depth;
            }
        }
    });
    return raw;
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

void Print(DocState& state, SaveOutput& out, int /*depth*/) {
    std::vector<RawSubtree> deep = RawSubtrees(state);
    if (!deep.empty()) state.ForgetDepths();  // the subtrees move for the print
    std::vector<pugi::xml_node> standIns;
    struct PutBack {
        std::vector<RawSubtree>& deep;
        std::vector<pugi::xml_node>& standIns;
        ~PutBack() {
            for (std::size_t k = standIns.size(); k-- > 0;) {
                pugi::xml_node parent = standIns[k].parent();
                parent.insert_move_before(deep[k].node, standIns[k]);
                parent.remove_child(standIns[k]);
            }
        }
    } putBack{deep, standIns};
    if (!deep.empty()) {
        pugi::xml_node aside = state.Holder();
        standIns.reserve(deep.size());
        for (const RawSubtree& t : deep) {
            pugi::xml_node standIn = t.node.parent().insert_child_before(pugi::node_element, t.node);
            if (!standIn || !standIn.set_name(kStandIn)) throw std::bad_alloc();
            standIns.push_back(standIn);
            if (!aside.append_move(t.node)) throw std::bad_alloc();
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
