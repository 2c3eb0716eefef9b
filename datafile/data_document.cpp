// The data file's envelope and the open data document.
#include "datafile/data_document.h"

#include "dom/doc_state.h"
#include "base/errors.h"
#include "dom/load.h"
#include "base/text.h"

#include <kestrix/xml.h>

namespace kestrix::detail {

std::string DataDocumentLock::LockPath(const std::wstring& path) {
    if (path.find(L'\0') != std::wstring::npos) return {};
    try {
        return kestrix::ToUtf8(path);
    } catch (const BcStXmlError&) {
        return {};
    }
}

DataDocument::DataDocument() = default;
DataDocument::~DataDocument() = default;

DocState& DataDocument::State() const { return *Access::Doc(doc_); }

int DataDocument::Load(const std::wstring& path) {
    sgt_ = {};
    indexes_ = {};
    return doc_.Load(path);
}

Element DataDocument::NewRoot(const char* name) {
    DocState& state = State();
    // The loaded content goes (an unreadable file's bytes are still kept by Save).
    for (pugi::xml_node c = state.doc.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (!state.IsHolder(c)) state.doc.remove_child(c);
        c = next;
    }
    pugi::xml_node declaration = state.doc.append_child(pugi::node_pi);
    pugi::xml_node root = state.doc.append_child(pugi::node_element);
    if (!declaration || !declaration.set_name("xml") || !declaration.set_value("version=\"1.0\"") || !root ||
        !root.set_name(name))
        RaiseXmlError(BcStXmlError::kOutOfMemory, "out of memory");
    return Element(state, root);
}

Element DataDocument::Root() const {
    DocState& state = State();
    pugi::xml_node root;
    state.ForEachVisibleChild([&](pugi::xml_node c) {
        if (!root && c.type() == pugi::node_element) root = c;
    });
    return Element(state, root);
}

int DataDocument::Open(const std::wstring& path, const std::wstring& conStr, int create) {
    const int loaded = Load(path);
    if (!loaded && !create) return 0;
    Element root = loaded ? Root() : NewRoot("VORLA");
    if (!loaded) root.Set("con_str", conStr);
    // A well-formed file of another kind is no data file: nothing is built into it.
    if (!root || std::string_view(root.Name()) != "VORLA") return 0;
    if (!create) {
        sgt_ = root.Find({"SGTS", "SGT"});
        return sgt_ ? 1 : 0;
    }
    sgt_ = root.ChildOrAppend("SGTS").ChildOrAppend("SGT");
    return 1;
}

BcStDomXmlNode DataDocument::Host(Element e) const { return BcStDomXmlNode(Access::Make(Access::Doc(doc_), e.Node()), 1); }

void DataDocument::Discard(Element parent, Element child) {
    if (!child) return;
    indexes_.Forget(child);
    parent.Remove(child);
    State().Sweep();  // nothing but the host's handles keeps detached content alive
}

int DataDocument::Save(const std::wstring& path) { return doc_.Save(path); }

}  // namespace kestrix::detail

// Checked without building the document, so that a large file takes little memory.
int IsXMLFileValid(const std::wstring& path) {
    static const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};
    std::string utf8;
    if (path.empty() || !kestrix::detail::PathToUtf8(path, utf8)) return 0;
    // Waits for a writer, so that an in-place save is never seen half done.
    kestrix::detail::DataDocumentLock lock(path, kestrix::detail::DataFileLock::Mode::kShared, false);
    if (!lock.Held()) return 0;
    return kestrix::detail::XmlFileHolds(utf8, kSection) ? 1 : 0;
}

struct BcStDataFileLock::Impl {
    explicit Impl(const std::wstring& path)
        : lock(path, kestrix::detail::DataFileLock::Mode::kExclusive, true) {}
    kestrix::detail::DataDocumentLock lock;
};

BcStDataFileLock::BcStDataFileLock(const std::wstring& dataFilePath) : impl_(std::make_unique<Impl>(dataFilePath)) {}
BcStDataFileLock::~BcStDataFileLock() = default;
int BcStDataFileLock::IsLocked() const { return impl_->lock.Held() ? 1 : 0; }
int BcStDataFileLock::MadeFile() const { return impl_->lock.Created() ? 1 : 0; }
