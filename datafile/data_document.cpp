// The data file's envelope and the open data document.
#include "datafile/data_document.h"

#include "base/errors.h"
#include "base/text.h"
#include "dom/doc_state.h"
#include "dom/document_file.h"
#include "dom/load.h"
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/last_failure.h"

#include <kestrix/xml.h>

#include <vector>

namespace kestrix::detail {

std::string DataDocumentLock::LockPath(const std::wstring& path) {
    std::string utf8;
    PathToUtf8(path, utf8);  // left empty for a path no file can have
    return utf8;
}

namespace {

// Whether the load that just failed met a well-formed file it does not read: such a file is
// never taken for a missing or broken one, and so never replaced.
bool WellFormedButNotRead() { return LastFailure().cause == FailureCause::kUsesDtdEntities; }

}  // namespace

DataDocument::DataDocument() = default;
DataDocument::~DataDocument() = default;

DocState& DataDocument::State() const { return *Access::Doc(doc_); }

DataFileSession::DataFileSession(const std::wstring& path, DataFileLock::Mode mode, FileMust must, int waitMs)
    : linkRefused_(mode == DataFileLock::Mode::kExclusive && RefuseLink(DataDocumentLock::LockPath(path))),
      lock_(linkRefused_ ? std::wstring() : path, mode,
            must == FileMust::kBeLockedOrNew ? DataFileLock::IfMissing::kCreateEmpty
            : must == FileMust::kBeDataFileOrNew || must == FileMust::kBeXmlOrNew ? DataFileLock::IfMissing::kSaveMakesIt
                                                                                 : DataFileLock::IfMissing::kLockNothing,
            waitMs) {
    if (linkRefused_ || !lock_.Held()) return;
    switch (must) {
        case FileMust::kBeLocked:
        case FileMust::kBeLockedOrNew: open_ = true; break;
        case FileMust::kBeDataFile: open_ = loaded_ = document_.Open(path, L"", 0) != 0; break;
        case FileMust::kBeDataFileOrNew: open_ = document_.Open(path, L"", 1) != 0; break;
        case FileMust::kBeXml: open_ = loaded_ = document_.Load(path) != 0; break;
        case FileMust::kBeXmlOrNew:
            loaded_ = document_.Load(path) != 0;
            open_ = loaded_ || !WellFormedButNotRead();
            break;
    }
}

bool StartFileCall(const std::wstring& path) {
    ClearFailure();
    if (!path.empty()) return true;
    SetFailure(FailureCause::kPathRefused, {}, 0, "no path given");
    return false;
}

int RefuseStale(const std::wstring& path) {
    SetFailure(FailureCause::kChangedSinceRead, ToUtf8Lossy(path));
    return 0;
}

int RefuseNotDataFile(const std::wstring& path, const std::string& detail) {
    SetFailure(FailureCause::kNotDataFile, ToUtf8Lossy(path), 0, detail);
    return 0;
}

int RefuseTooManyDrawings(const std::wstring& path) {
    SetFailure(FailureCause::kTooManyDrawings, ToUtf8Lossy(path));
    return 0;
}

bool HasTitleAndGuid(const std::wstring& path, const std::wstring& title, const std::wstring& guid, bool needTitle,
                     bool needGuid) {
    const bool noTitle = needTitle && title.empty(), noGuid = needGuid && guid.empty();
    if (!noTitle && !noGuid) return true;
    SetFailure(FailureCause::kIncompleteRecord, ToUtf8Lossy(path), 0,
               noTitle && noGuid ? "no drawing title and no file GUID" : noTitle ? "no drawing title" : "no file GUID");
    return false;
}

int RefuseNoFolio(const std::wstring& path, const char* detail) {
    SetFailure(FailureCause::kNoFolio, ToUtf8Lossy(path), 0, detail);
    return 0;
}

int NoSuchRecordUnlessRecorded(int result, const std::wstring& path, const char* what) {
    if (!result) SetFailure(FailureCause::kNoSuchRecord, ToUtf8Lossy(path), 0, what);
    return result;
}

int DataDocument::Load(const std::wstring& path) {
    sgt_ = {};
    indexes_ = {};
    return LoadDocument(Access::Doc(doc_), path);
}

Element DataDocument::NewRoot(const char* name) {
    ClearFailure();  // whatever kept the file from loading is overcome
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
    state.KnowDepth(1);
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
    fromFile_ = loaded != 0;
    if (!loaded && (!create || WellFormedButNotRead())) return 0;
    Element root = loaded ? Root() : NewRoot("VORLA");
    if (!loaded) root.Set("con_str", conStr);
    // A well-formed file of another kind is no data file: nothing is built into it.
    if (!root || std::string_view(root.Name()) != "VORLA") {
        SetFailure(FailureCause::kNotDataFile, ToUtf8Lossy(path), 0,
                   std::string("its root is ") + (root ? root.Name() : "missing"));
        return 0;
    }
    if (!create) {
        sgt_ = root.Find({"SGTS", "SGT"});
        if (!sgt_) SetFailure(FailureCause::kNotDataFile, ToUtf8Lossy(path), 0, "no SGTS/SGT under VORLA");
        return sgt_ ? 1 : 0;
    }
    sgt_ = root.ChildOrAppend("SGTS").ChildOrAppend("SGT");
    return 1;
}

BcStDomXmlNode DataDocument::Host(Element e) const { return BcStDomXmlNode(Access::Make(Access::Doc(doc_), e.Node()), 1); }

void DataDocument::Compact() {
    DocState& old = State();
    if (old.text.empty()) return;  // built here: nothing points into a loaded text
    // Where SGT stands, as child positions from the document down.
    std::vector<std::size_t> path;
    for (pugi::xml_node n = sgt_.Node(); n && n.parent(); n = n.parent()) {
        std::size_t at = 0;
        for (pugi::xml_node s = n.parent().first_child(); s != n; s = s.next_sibling())
            if (!old.IsHolder(s)) ++at;
        path.push_back(at);
    }
    auto fresh = std::make_shared<DocState>();
    // A copy into another document copies every name and value.
    old.ForEachVisibleChild([&](pugi::xml_node c) {
        if (!fresh->doc.append_copy(c)) RaiseXmlError(BcStXmlError::kOutOfMemory, "out of memory");
    });
    fresh->url = old.url;
    fresh->pendingBackup = old.pendingBackup;
    fresh->lastError = old.lastError;
    fresh->KnowDepth(old.DepthBound());
    pugi::xml_node n = fresh->doc;
    for (auto at = path.rbegin(); at != path.rend() && n; ++at) {
        n = n.first_child();
        for (std::size_t k = 0; k < *at && n; ++k) n = n.next_sibling();
    }
    Access::Doc(doc_) = std::move(fresh);
    indexes_ = {};
    sgt_ = n ? Element(State(), n) : Element();
}

void DataDocument::Discard(Element parent, Element child) {
    if (!child) return;
    indexes_.Forget(child);
    parent.Remove(child);
    State().Sweep();  // nothing but the host's handles keeps detached content alive
}

void ForgetIfRebound(PartSeen& seen, const std::wstring& oldPath, const std::wstring& path, const std::wstring& oldGuid,
                     const std::wstring& guid) {
    if (oldPath != path || !EqualsNoCase(oldGuid, guid)) seen = {};
}

bool DataDocument::StillAsSeen(const PartSeen& seen, std::uint64_t now) {
    if (!seen.known || seen.hash == now) return true;
    MarkStale("the part this write replaces changed since it was read");
    return false;
}

void DataDocument::MarkStale(const char* what) {
    if (!stale_) SetFailure(FailureCause::kChangedSinceRead, State().url, 0, what);
    stale_ = true;
}

void DataDocument::WillHaveSeen(PartSeen& seen, Element part) {
    // A record the host filled without reading keeps writing whatever the file holds.
    if (!seen.known) return;
    afterSave_.push_back([&seen, part] { seen = {true, part.ContentHash()}; });
}

// A stale operation saves nothing; a save that is done tells each record what it holds now.
int DataDocument::Save(const std::wstring& path) {
    if (stale_) return 0;
    const int saved = SaveDocument(Access::Doc(doc_), path);
    overtaken_ = !saved && LastSaveOvertaken();
    if (saved)
        for (const auto& learn : afterSave_) learn();
    afterSave_.clear();
    return saved;
}

}  // namespace kestrix::detail

// Checked without building the document, so that a large file takes little memory.
int IsXMLFileValid(const std::wstring& path) {
    static const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};
    using namespace kestrix::detail;
    if (!StartFileCall(path)) return 0;
    std::string utf8;
    if (!PathToUtf8(path, utf8)) {
        SetFailure(FailureCause::kPathRefused, ToUtf8Lossy(path), 0, "no file can have that name");
        return 0;
    }
    // Waits for a writer, so that an in-place save is never seen half done.
    DataFileSession session(path, DataFileLock::Mode::kShared, FileMust::kBeLocked);
    if (!session.Open()) return 0;
    if (XmlFileHolds(utf8, kSection)) return 1;
    SetFailure(FailureCause::kNotDataFile, utf8, 0, "no VORLA/SGTS/SGT");  // unless the file failed before
    return 0;
}

int BcStSetLockWait(int milliseconds) {
    if (milliseconds < 0) return kestrix::detail::LockWaitMilliseconds();
    return kestrix::detail::SetLockWaitMilliseconds(milliseconds);
}

struct BcStDataFileLock::Impl {
    explicit Impl(const std::wstring& path)
        : session(path, kestrix::detail::DataFileLock::Mode::kExclusive, kestrix::detail::FileMust::kBeLockedOrNew) {}
    kestrix::detail::DataFileSession session;
};

BcStDataFileLock::BcStDataFileLock(const std::wstring& dataFilePath)
    : impl_((kestrix::detail::ClearFailure(), std::make_unique<Impl>(dataFilePath))) {}
BcStDataFileLock::~BcStDataFileLock() = default;
int BcStDataFileLock::IsLocked() const { return impl_->session.Lock().Held() ? 1 : 0; }
int BcStDataFileLock::MadeFile() const { return impl_->session.Lock().Created() ? 1 : 0; }
