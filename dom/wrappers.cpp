// The document and node wrappers over pugixml.
#include "file_io.h"
#include "dom/doc_state.h"
#include "base/errors.h"
#include "dom/load.h"
#include "dom/names.h"
#include "dom/element.h"
#include "base/text.h"
#include "dom/well_formed.h"
#include "last_failure.h"

#include <kestrix/xml.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrix::detail {
namespace {

constexpr const char* kHolderName = "kestrix.detached";

// Paths are element names joined by "/", nothing else. Never raises: a step that is not a
// name (invalid Unicode included) makes the path malformed.
bool ParsePath(const std::wstring& path, std::vector<std::string>& steps) {
    if (path.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find(L'/', start);
        std::wstring_view step(path.data() + start, (slash == std::wstring::npos ? path.size() : slash) - start);
        if (!IsXmlName(step)) return false;
        steps.push_back(ToUtf8(step));
        if (slash == std::wstring::npos) return true;
        start = slash + 1;
    }
}

// Names hold no NUL (ParsePath takes only XML names), so the compare needs no length of the
// node's name: most children a path walks past differ in the first bytes.
bool NameIs(pugi::xml_node n, const std::string& name) {
    return n.type() == pugi::node_element && std::strcmp(n.name(), name.c_str()) == 0;
}

// Children of ctx that a path may step to (the holder is never one of them).
template <class F>
bool ForEachStepChild(const DocState& state, pugi::xml_node ctx, const std::string& name, F&& f) {
    for (pugi::xml_node c = ctx.first_child(); c; c = c.next_sibling()) {
        if (state.IsHolder(c) || !NameIs(c, name)) continue;
        if (!f(c)) return false;
    }
    return true;
}

pugi::xml_node FindFirst(const DocState& state, pugi::xml_node ctx, const std::vector<std::string>& steps,
                         std::size_t k) {
    pugi::xml_node found;
    ForEachStepChild(state, ctx, steps[k], [&](pugi::xml_node c) {
        if (k + 1 == steps.size()) {
            found = c;
            return false;
        }
        found = FindFirst(state, c, steps, k + 1);
        return !found;
    });
    return found;
}

std::vector<pugi::xml_node_struct*> FindAll(const DocState& state, pugi::xml_node ctx,
                                            const std::vector<std::string>& steps) {
    std::vector<pugi::xml_node_struct*> current{ctx.internal_object()}, next;
    for (const std::string& step : steps) {
        next.clear();
        for (pugi::xml_node_struct* n : current)
            ForEachStepChild(state, pugi::xml_node(n), step, [&](pugi::xml_node c) {
                next.push_back(c.internal_object());
                return true;
            });
        current.swap(next);
        if (current.empty()) break;
    }
    return current;
}

bool IsAncestorOrSelf(pugi::xml_node maybeAncestor, pugi::xml_node n) {
    if (maybeAncestor == n) return true;
    if (!maybeAncestor.first_child()) return false;  // the common case: a new leaf goes in
    for (; n; n = n.parent())
        if (n == maybeAncestor) return true;
    return false;
}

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

bool IsXmlDeclarationPi(pugi::xml_node n) {
    return n.type() == pugi::node_declaration || (n.type() == pugi::node_pi && std::strcmp(n.name(), "xml") == 0);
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

// Deepest element nesting below the document (root = 1); stops counting past limit. The
// parser's own walk visits the nodes: a save runs this over every node of the document.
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

// Indentation stops growing at this depth: a subtree that starts there is printed on one
// line, so that a save is never many times larger than its content. The library's own
// files are far shallower and print as ever.
constexpr int kIndentDepth = 16;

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
        // Depth-first, never below the cap: elements at depth 1 + kIndentDepth are what is sought.
        int depth = 1;
        pugi::xml_node n = top;
        for (;;) {
            if (depth == kIndentDepth + 1) {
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

// The saved bytes, printed straight into the file. depth is the document's deepest element
// nesting: below the cap the document prints as pugixml indents it; deeper, each deep
// subtree is moved aside for the print, a stand-in taking its place, and put back after.
void Print(DocState& state, SaveOutput& out, int depth) {
    std::vector<pugi::xml_node> deep;
    if (depth > kIndentDepth + 1) deep = DeepSubtrees(state);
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

pugi::xml_node RequireSameDoc(const std::shared_ptr<DocState>& doc, const BcStDomNodeRef& ref, const char* what) {
    if (ref.IsNull()) RaiseXmlError(BcStXmlError::kInvalidArgument, std::string(what) + ": no node given");
    if (Access::Doc(ref) != doc)
        RaiseXmlError(BcStXmlError::kInvalidArgument, std::string(what) + ": the node belongs to another document");
    return Access::Node(ref);
}

std::wstring Wide(const char* s) { return FromUtf8(s); }

}  // namespace

// ----- DocState -----

DocState::DocState() = default;
DocState::~DocState() = default;

pugi::xml_node DocState::Holder() {
    if (!holder_) {
        holder_ = doc.append_child(pugi::node_element);
        holder_.set_name(kHolderName);
    }
    return holder_;
}

bool DocState::IsDetached(pugi::xml_node n) const {
    if (!holder_) return false;
    for (; n; n = n.parent())
        if (n == holder_) return true;
    return false;
}

void DocState::Detach(pugi::xml_node n) {
    pugi::xml_node h = Holder();
    if (n.parent() == h) return;
    if (!h.append_move(n)) RaiseXmlError(BcStXmlError::kFail, "the node could not be taken out of the tree");
    ++holderTop_;
    MaybeSweep();
}

void DocState::Created() {
    ++holderTop_;
    MaybeSweep();
}

void DocState::MaybeSweep() {
    if (holderTop_ >= sweepAt_) Sweep();
}

void DocState::Sweep() {
    if (!holder_) return;
    attributeCursor = {};
    std::unordered_set<pugi::xml_node_struct*> keep;
    // Up from each anchor to the holder's child it lies under, if any; the document ends it.
    const pugi::xml_node top = doc;
    auto mark = [&](pugi::xml_node_struct* p) {
        pugi::xml_node n(p);
        for (pugi::xml_node parent = n.parent(); parent && parent != top; n = parent, parent = n.parent()) {
            if (parent == holder_) {
                keep.insert(n.internal_object());
                return;
            }
        }
    };
    for (BcStDomNodeRef* h = handles; h; h = h->next_) mark(static_cast<pugi::xml_node_struct*>(h->node_));
    for (ListState* l = lists; l; l = l->next)
        for (pugi::xml_node_struct* p : l->nodes) mark(p);
    std::size_t survivors = 0;
    for (pugi::xml_node c = holder_.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (keep.count(c.internal_object()))
            ++survivors;
        else
            holder_.remove_child(c);
        c = next;
    }
    holderTop_ = survivors;
    // A sweep costs the live anchors times their depth: space sweeps out by as many nodes
    // as there are anchors, so that the total stays linear and small beside the build.
    sweepAt_ = std::max<std::size_t>({64, 2 * survivors, handleCount + listNodes});
}

ListState::ListState(std::shared_ptr<DocState> d, std::vector<pugi::xml_node_struct*> n)
    : doc(std::move(d)), nodes(std::move(n)) {
    next = doc->lists;
    if (next) next->prev = this;
    doc->lists = this;
    doc->listNodes += nodes.size();
}

ListState::~ListState() {
    if (prev)
        prev->next = next;
    else
        doc->lists = next;
    if (next) next->prev = prev;
    doc->listNodes -= nodes.size();
}

BcStDomNodeRef Access::Make(const std::shared_ptr<DocState>& doc, pugi::xml_node n) {
    BcStDomNodeRef r;
    if (!n) return r;
    r.doc_ = doc;
    r.node_ = n.internal_object();
    r.link();
    return r;
}

BcStDomNodeList Access::MakeList(const std::shared_ptr<DocState>& doc, std::vector<pugi::xml_node_struct*> nodes) {
    BcStDomNodeList l;
    l.state_ = std::make_shared<ListState>(doc, std::move(nodes));
    return l;
}

}  // namespace kestrix::detail

using kestrix::detail::Access;
using kestrix::detail::DocState;
using kestrix::detail::RaiseInvalidPointer;
using kestrix::detail::RaiseXmlError;

// ----- BcStDomNodeRef -----

BcStDomNodeRef::BcStDomNodeRef() noexcept = default;

BcStDomNodeRef::BcStDomNodeRef(const BcStDomNodeRef& other) noexcept : doc_(other.doc_), node_(other.node_) {
    link();
}

BcStDomNodeRef::BcStDomNodeRef(BcStDomNodeRef&& other) noexcept : node_(other.node_) {
    if (other.node_) other.unlink();
    doc_ = std::move(other.doc_);
    other.node_ = nullptr;
    link();
}

BcStDomNodeRef& BcStDomNodeRef::operator=(const BcStDomNodeRef& other) noexcept {
    if (this == &other) return *this;
    BcStDomNodeRef copy(other);
    *this = std::move(copy);
    return *this;
}

BcStDomNodeRef& BcStDomNodeRef::operator=(BcStDomNodeRef&& other) noexcept {
    if (this == &other) return *this;
    if (node_) unlink();
    node_ = other.node_;
    if (other.node_) other.unlink();
    doc_ = std::move(other.doc_);
    other.node_ = nullptr;
    link();
    return *this;
}

BcStDomNodeRef::~BcStDomNodeRef() {
    if (node_) unlink();
}

void BcStDomNodeRef::link() noexcept {
    if (!node_) return;
    prev_ = nullptr;
    next_ = doc_->handles;
    if (next_) next_->prev_ = this;
    doc_->handles = this;
    ++doc_->handleCount;
}

void BcStDomNodeRef::unlink() noexcept {
    if (prev_)
        prev_->next_ = next_;
    else
        doc_->handles = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = next_ = nullptr;
    --doc_->handleCount;
}

// ----- BcStDomNodeList -----

BcStDomNodeList::BcStDomNodeList() noexcept = default;
BcStDomNodeList::~BcStDomNodeList() = default;
BcStDomNodeList::BcStDomNodeList(const BcStDomNodeList&) noexcept = default;
BcStDomNodeList& BcStDomNodeList::operator=(const BcStDomNodeList&) noexcept = default;

int BcStDomNodeList::length() const {
    if (!state_) RaiseInvalidPointer("node list length");
    return static_cast<int>(state_->nodes.size());
}

BcStDomNodeRef BcStDomNodeList::item(int i) const {
    if (!state_) RaiseInvalidPointer("node list item");
    if (i < 0 || static_cast<std::size_t>(i) >= state_->nodes.size()) return {};
    return Access::Make(state_->doc, pugi::xml_node(state_->nodes[static_cast<std::size_t>(i)]));
}

// ----- BcStDomXmlDocument -----

BcStDomXmlDocument::BcStDomXmlDocument() : doc_(std::make_shared<DocState>()) {}
BcStDomXmlDocument::BcStDomXmlDocument(std::nullptr_t) noexcept {}
BcStDomXmlDocument::~BcStDomXmlDocument() = default;

int BcStDomXmlDocument::IsValid() const { return doc_ ? 1 : 0; }

namespace kestrix::detail {

int LoadDocument(std::shared_ptr<DocState>& doc, const std::wstring& path) {
    if (!doc) return 0;
    // A fresh state, so handles into the previous content stay valid (they keep it).
    auto fresh = std::make_shared<DocState>();
    std::string utf8;
    LoadResult r;
    if (PathToUtf8(path, utf8)) {
        r = LoadXmlFile(utf8, fresh->doc, &fresh->text);
    } else {
        r.reason = "file not found (no file can have that name)";
        SetFailure(FailureCause::kPathRefused, ToUtf8Lossy(path), 0, "no file can have that name");
    }
    if (r.ok) {
        fresh->url = utf8;
    } else {
        fresh->lastError.errorCode = r.code ? r.code : BcStXmlError::kFail;
        fresh->lastError.line = r.line;
        fresh->lastError.linePos = r.column;
        fresh->lastError.reason = kestrix::FromUtf8(r.reason);
        // A file that is there but does not load is replaced only after its bytes were kept.
        if (r.fileExisted) fresh->pendingBackup = utf8;
    }
    doc = std::move(fresh);
    return r.ok ? 1 : 0;
}

int SaveDocument(const std::shared_ptr<DocState>& doc, const std::wstring& path) {
    if (!doc) {
        SetFailure(FailureCause::kOther, ToUtf8Lossy(path), 0, "no document");
        return 0;
    }
    std::string target = doc->url;
    try {
        if (!path.empty() && !PathToUtf8(path, target)) {
            SetFailure(FailureCause::kPathRefused, ToUtf8Lossy(path), 0, "no file can have that name");
            return 0;
        }
        if (target.empty()) {
            SetFailure(FailureCause::kPathRefused, target, 0, "no path given");
            return 0;
        }
        // What the loader refuses is never written: a document without a root element (an
        // empty one would give an empty file), or one nested too deep.
        bool hasRoot = false;
        doc->ForEachVisibleChild([&](pugi::xml_node c) { hasRoot = hasRoot || c.type() == pugi::node_element; });
        if (!hasRoot) {
            SetFailure(FailureCause::kOther, target, 0, "the document has no root element");
            return 0;
        }
        const int depth = MaxDepth(*doc, kMaxDepth);
        if (depth > kMaxDepth) {
            SetFailure(FailureCause::kOther, target, 0, "elements nested deeper than 256");
            return 0;
        }
        errno = 0;
        if (!doc->pendingBackup.empty() && doc->pendingBackup == target) {
            if (!KeepUnreadableCopy(target)) {
                SetSystemFailure(target, errno, true);
                return 0;
            }
            doc->pendingBackup.clear();
        }
        DocState& state = *doc;
        auto print = [&state, depth](SaveOutput& out) {
            Print(state, out, depth);
            return true;
        };
        errno = 0;
        if (SaveFileAtomically(target, print)) return 1;
        SetSystemFailure(target, errno, true);
        return 0;
    } catch (const std::bad_alloc&) {
        SetFailure(FailureCause::kOther, target, ENOMEM, "out of memory");
        return 0;
    } catch (...) {
        SetFailure(FailureCause::kOther, target);
        return 0;
    }
}

}  // namespace kestrix::detail

int BcStDomXmlDocument::Load(const std::wstring& path) {
    kestrix::detail::ClearFailure();
    return kestrix::detail::LoadDocument(doc_, path);
}

int BcStDomXmlDocument::Save(const std::wstring& path) {
    kestrix::detail::ClearFailure();
    return kestrix::detail::SaveDocument(doc_, path);
}

BcStDomNodeRef BcStDomXmlDocument::GetDocumentElement() {
    if (!doc_) RaiseInvalidPointer("GetDocumentElement");
    pugi::xml_node root;
    doc_->ForEachVisibleChild([&](pugi::xml_node c) {
        if (!root && c.type() == pugi::node_element) root = c;
    });
    return Access::Make(doc_, root);
}

BcStDomNodeRef BcStDomXmlDocument::AppendChild(const BcStDomNodeRef& node) {
    if (!doc_) RaiseInvalidPointer("AppendChild");
    pugi::xml_node n = kestrix::detail::RequireSameDoc(doc_, node, "AppendChild");
    bool hasVisible = false, hasRoot = false;
    doc_->ForEachVisibleChild([&](pugi::xml_node c) {
        if (c == n) return;
        hasVisible = true;
        if (c.type() == pugi::node_element) hasRoot = true;
    });
    if (n.type() == pugi::node_element && hasRoot)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: a document holds only one root element");
    if (kestrix::detail::IsXmlDeclarationPi(n) && hasVisible)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: the XML declaration must come first");
    if (n.type() != pugi::node_element && n.type() != pugi::node_pi && n.type() != pugi::node_comment &&
        n.type() != pugi::node_declaration)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: this kind of node cannot stand at the top of a document");
    if (!doc_->doc.append_move(n)) RaiseXmlError(BcStXmlError::kFail, "AppendChild: the node could not be appended");
    return Access::Make(doc_, n);
}

BcStDomNodeRef BcStDomXmlDocument::CreateElement(const std::wstring& name) {
    if (!doc_) RaiseInvalidPointer("CreateElement");
    std::string& n = doc_->nameBuffer;
    kestrix::detail::CheckedNameInto(name, "element name", n);
    pugi::xml_node e = doc_->Holder().append_child(pugi::node_element);
    if (!e) RaiseXmlError(BcStXmlError::kOutOfMemory, "CreateElement: out of memory");
    e.set_name(n.c_str());
    BcStDomNodeRef ref = Access::Make(doc_, e);
    doc_->Created();  // after the handle exists, so a sweep keeps the new element
    return ref;
}

BcStDomNodeRef BcStDomXmlDocument::CreateProcessingInstruction(const std::wstring& target, const std::wstring& data) {
    if (!doc_) RaiseInvalidPointer("CreateProcessingInstruction");
    std::string t = kestrix::detail::CheckedName(target, "processing instruction target");
    std::string d = kestrix::detail::CheckedText(data, "processing instruction data");
    if (d.find("?>") != std::string::npos)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "processing instruction data must not hold \"?>\"");
    if (t != "xml" && t.size() == 3 && (t[0] | 0x20) == 'x' && (t[1] | 0x20) == 'm' && (t[2] | 0x20) == 'l')
        RaiseXmlError(BcStXmlError::kInvalidArgument, "processing instruction target \"" + t + "\" is reserved");
    if (t == "xml") {
        // Held to the rules the loader reads a declaration by, so that the file saved loads.
        std::string reason;
        if (kestrix::detail::CheckWellFormed("<?xml " + d + "?><r/>", 1, reason) != kestrix::detail::kWellFormed)
            RaiseXmlError(BcStXmlError::kInvalidArgument, "the XML declaration's data is malformed");
    }
    // The declaration is kept as an instruction named "xml", which prints the same way and,
    // unlike a declaration node, may wait under the holder until it is appended.
    pugi::xml_node pi = doc_->Holder().append_child(pugi::node_pi);
    if (!pi) RaiseXmlError(BcStXmlError::kOutOfMemory, "CreateProcessingInstruction: out of memory");
    pi.set_name(t.c_str());
    pi.set_value(d.c_str());
    BcStDomNodeRef ref = Access::Make(doc_, pi);
    doc_->Created();
    return ref;
}

BcStDomNodeRef BcStDomXmlDocument::SelectSingleNode(const std::wstring& path) {
    if (!doc_) RaiseInvalidPointer("SelectSingleNode");
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps))
        RaiseXmlError(BcStXmlError::kFail, "SelectSingleNode: malformed path (element names joined by \"/\" expected)");
    return Access::Make(doc_, kestrix::detail::FindFirst(*doc_, doc_->doc, steps, 0));
}

BcStXmlParseError BcStDomXmlDocument::GetParseError() const {
    if (!doc_) return {};
    return doc_->lastError;
}

// ----- BcStDomXmlNode -----

BcStDomXmlNode::BcStDomXmlNode() noexcept = default;
BcStDomXmlNode::BcStDomXmlNode(const BcStDomNodeRef& node, int release) : release_(release), node_(node) {}
BcStDomXmlNode::BcStDomXmlNode(const BcStDomXmlNode& other) = default;
BcStDomXmlNode& BcStDomXmlNode::operator=(const BcStDomXmlNode& other) = default;
BcStDomXmlNode::~BcStDomXmlNode() = default;

int BcStDomXmlNode::IsValid() const { return node_.IsNull() ? 0 : 1; }

BcStDomNodeRef BcStDomXmlNode::GetNode() const { return node_; }

void BcStDomXmlNode::Attach(const BcStDomNodeRef& node) { node_ = node; }

void BcStDomXmlNode::SetNode(const BcStDomNodeRef& node) { node_ = node; }

BcStDomNodeRef BcStDomXmlNode::SelectSingleNode(const std::wstring& path) const {
    if (node_.IsNull()) return {};
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps)) return {};
    const auto& doc = Access::Doc(node_);
    return Access::Make(doc, kestrix::detail::FindFirst(*doc, Access::Node(node_), steps, 0));
}

BcStDomNodeList BcStDomXmlNode::SelectNodes(const std::wstring& path) const {
    if (node_.IsNull()) return {};
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps)) return {};
    const auto& doc = Access::Doc(node_);
    return Access::MakeList(doc, kestrix::detail::FindAll(*doc, Access::Node(node_), steps));
}

BcStDomNodeRef BcStDomXmlNode::AppendChild(const BcStDomNodeRef& child) {
    if (node_.IsNull()) RaiseInvalidPointer("AppendChild");
    const auto& doc = Access::Doc(node_);
    pugi::xml_node parent = Access::Node(node_);
    pugi::xml_node c = kestrix::detail::RequireSameDoc(doc, child, "AppendChild");
    if (parent.type() != pugi::node_element)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: only an element can hold children");
    if (kestrix::detail::IsAncestorOrSelf(c, parent))
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: a node cannot be appended to itself or to its own descendant");
    if (kestrix::detail::IsXmlDeclarationPi(c))
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: the XML declaration can only stand at the top of a document");
    if (!parent.append_move(c)) RaiseXmlError(BcStXmlError::kFail, "AppendChild: the node could not be appended");
    return Access::Make(doc, c);
}

void BcStDomXmlNode::RemoveChild(const BcStDomNodeRef& child) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    pugi::xml_node c = kestrix::detail::RequireSameDoc(doc, child, "RemoveChild");
    if (c.parent() != Access::Node(node_))
        RaiseXmlError(BcStXmlError::kInvalidArgument, "RemoveChild: the node is not a child of this node");
    doc->Detach(c);
}

void BcStDomXmlNode::ReplaceChild(const BcStDomNodeRef& oldChild, const BcStDomNodeRef& newChild) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    pugi::xml_node parent = Access::Node(node_);
    pugi::xml_node o = kestrix::detail::RequireSameDoc(doc, oldChild, "ReplaceChild");
    pugi::xml_node n = kestrix::detail::RequireSameDoc(doc, newChild, "ReplaceChild");
    if (o.parent() != parent)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "ReplaceChild: the old node is not a child of this node");
    if (o == n) return;
    if (kestrix::detail::IsAncestorOrSelf(n, parent))
        RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: a node cannot replace a child of itself");
    if (kestrix::detail::IsXmlDeclarationPi(n))
        RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: the XML declaration can only stand at the top of a document");
    // The new node goes right after the old one, which then leaves: it ends in the old position.
    if (!parent.insert_move_after(n, o)) RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: the node could not be inserted");
    doc->Detach(o);
}

void BcStDomXmlNode::RemoveNodes(const std::wstring& path) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps))
        RaiseXmlError(BcStXmlError::kFail, "RemoveNodes: malformed path (element names joined by \"/\" expected)");
    std::vector<pugi::xml_node_struct*> matches = kestrix::detail::FindAll(*doc, Access::Node(node_), steps);
    for (pugi::xml_node_struct* p : matches) {
        try {
            pugi::xml_node n(p);
            if (!n.parent()) RaiseXmlError(BcStXmlError::kFail, "RemoveNodes: the node has no parent");
            doc->Detach(n);
        } catch (const BcStXmlError& e) {
            BcStMessageBox(kestrix::detail::ErrorText(e.code()));
        }
    }
}

std::wstring BcStDomXmlNode::GetAttribute(const std::wstring& name) const {
    if (node_.IsNull()) return {};
    if (Access::Node(node_).type() != pugi::node_element) RaiseInvalidPointer("GetAttribute (the node has no attributes)");
    std::string& utf8 = Access::Doc(node_)->nameBuffer;
    kestrix::detail::ToUtf8Into(name, utf8);
    return kestrix::detail::HostElement(*this).Get(utf8.c_str());
}

void BcStDomXmlNode::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (node_.IsNull()) RaiseInvalidPointer("SetAttribute");
    pugi::xml_node n = Access::Node(node_);
    if (n.type() != pugi::node_element) return;
    std::string& an = Access::Doc(node_)->nameBuffer;
    kestrix::detail::CheckedNameInto(name, "attribute name", an);
    kestrix::detail::HostElement(*this).Set(an.c_str(), value);
}

int BcStDomXmlNode::GetAttributeCount() const {
    if (node_.IsNull()) return 0;
    pugi::xml_node n = Access::Node(node_);
    if (n.type() != pugi::node_element) return 0;
    int count = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++count;
    return count;
}

namespace {
pugi::xml_attribute AttributeAt(const BcStDomNodeRef& ref, int index) {
    if (ref.IsNull() || index < 0) return {};
    pugi::xml_node n = Access::Node(ref);
    if (n.type() != pugi::node_element) return {};
    DocState::AttributeCursor& cursor = Access::Doc(ref)->attributeCursor;
    pugi::xml_attribute a = n.first_attribute();
    int i = 0;
    if (cursor.node == n.internal_object() && cursor.index <= index) {
        a = pugi::xml_attribute(cursor.attribute);
        i = cursor.index;
    }
    for (; a && i < index; ++i) a = a.next_attribute();
    if (a) cursor = {n.internal_object(), index, a.internal_object()};
    return a;
}
}  // namespace

std::wstring BcStDomXmlNode::GetAttributeName(int index) const {
    pugi::xml_attribute a = AttributeAt(node_, index);
    return a ? kestrix::detail::Wide(a.name()) : std::wstring();
}

std::wstring BcStDomXmlNode::GetAttributeValue(int index) const {
    pugi::xml_attribute a = AttributeAt(node_, index);
    return a ? kestrix::detail::Wide(a.value()) : std::wstring();
}
