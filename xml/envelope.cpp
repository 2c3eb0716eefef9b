// The data file's envelope and the routines that open a data file and rewrite a section.
#include "xml/envelope.h"

#include "xml/load.h"
#include "xml/row_writer.h"
#include "xml/text.h"

#include <kestrix/xml.h>

namespace kestrix::detail {

std::string DataDocumentLock::LockPath(const std::wstring& path) {
    // Passed on as a C string, such a path would end at its first zero and name a different file,
    // so it gets the same empty result as one that cannot be converted.
    if (path.find(L'\0') != std::wstring::npos) return {};
    try {
        return kestrix::ToUtf8(path);
    } catch (const BcStXmlError&) {
        return {};
    }
}

int OpenDataDocument(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const std::wstring& path,
                     const std::wstring& conStr, int create) {
    int loaded = doc.Load(path);
    if (!create) {
        if (!loaded) return 0;
        // When the load succeeds but the section is not there, sgt is still attached to the empty
        // result, so whatever it held before is gone although 0 is returned.
        sgt.Attach(doc.SelectSingleNode(L"VORLA/SGTS/SGT"));
        return sgt.IsValid();
    }
    if (!loaded) {
        // Missing or unreadable: a new envelope (an unreadable file's bytes are kept by Save).
        doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
        BcStDomXmlNode root(doc.CreateElement(L"VORLA"), 1);
        if (!root.IsValid()) return 0;
        // Only a new root receives conStr; a file that loads keeps the con_str it has, whatever
        // the caller passes.
        root.SetAttribute(L"con_str", conStr);
        doc.AppendChild(root.GetNode());
    }
    // Fetched from the document again, so that a root just built and a loaded one go through the
    // same steps below.
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    if (!root.IsValid()) return 0;
    // A well-formed file of another kind is no data file: nothing is built into it.
    if (doc.SelectSingleNode(L"VORLA").IsNull()) return 0;
    // Each level is looked up before it is made, so a repeated call adds no second SGTS or SGT. A
    // file holding just VORLA gains SGTS here and SGT inside it below.
    BcStDomXmlNode sgts(root.SelectSingleNode(L"SGTS"), 1);
    if (!sgts.IsValid()) {
        sgts.Attach(root.AppendChild(doc.CreateElement(L"SGTS")));
        if (!sgts.IsValid()) return 0;
    }
    BcStDomXmlNode section(sgts.SelectSingleNode(L"SGT"), 1);
    if (!section.IsValid()) {
        section.Attach(sgts.AppendChild(doc.CreateElement(L"SGT")));
        if (!section.IsValid()) return 0;
    }
    // Assigned last: with create set, a return of 0 leaves the caller's sgt as it was.
    sgt = section;
    return 1;
}

int ReplaceOrAppendChild(BcStDomXmlNode& out, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                         const std::wstring& name) {
    // Made before the old element is touched, so that a name that yields no element leaves parent
    // unchanged.
    BcStDomNodeRef fresh = doc.CreateElement(name);
    if (fresh.IsNull()) return 0;
    BcStDomNodeRef old = parent.SelectSingleNode(name);
    if (!old.IsNull()) {
        parent.ReplaceChild(old, fresh);
        // The new element took the place of the first match, so the same lookup now finds it.
        // Further children of that name stay where they are.
        out.Attach(parent.SelectSingleNode(name));
    } else {
        out.Attach(parent.AppendChild(fresh));
    }
    return out.IsValid();
}

int WritePropertyList(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const BcStStringArray& keys,
                      const BcStStringArray& values) {
    if (!doc.IsValid() || !parent.IsValid()) return 0;
    // The loop below indexes both arrays by the count of keys, so unequal lengths must be refused
    // before anything is appended.
    if (keys.GetSize() != values.GetSize() || keys.IsEmpty()) return 0;
    BcStDomXmlNode properties(doc.CreateElement(L"properties"), 1);
    if (!properties.IsValid()) return 0;
    properties.Attach(parent.AppendChild(properties.GetNode()));
    if (!properties.IsValid()) return 0;
    RowWriter writer(L"property", {L"key", L"value"});
    // Holds pointers, not copies, in the order of the writer's columns: key first, then value. The
    // two slots are reused for each row.
    std::vector<const std::wstring*> pair(2);
    for (int i = 0; i < keys.GetSize(); ++i) {
        pair[0] = &keys[i];
        pair[1] = &values[i];
        writer.Append(doc, properties, pair);
    }
    return 1;
}

int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, BcStDomXmlDocument& doc,
                     BcStDomXmlNode& parent) {
    keys.RemoveAll();
    values.RemoveAll();
    if (!doc.IsValid() || !parent.IsValid()) return 0;
    BcStDomXmlNode properties(parent.SelectSingleNode(L"properties"), 1);
    if (!properties.IsValid()) return 0;
    BcStDomNodeList list = properties.SelectNodes(L"property");
    int n = list.length();
    // Both arrays get their full size first, so that index i means the same property in each.
    keys.SetSize(n);
    values.SetSize(n);
    for (int i = 0; i < n; ++i) {
        BcStDomXmlNode property(list.item(i), 1);
        keys[i] = StoredValue(property.GetNode(), "key");
        values[i] = StoredValue(property.GetNode(), "value");
    }
    return 1;
}

}  // namespace kestrix::detail

// Checked without building the document, so that a large file takes little memory.
int IsXMLFileValid(const std::wstring& path) {
    static const std::vector<std::string> kSection{"VORLA", "SGTS", "SGT"};
    std::string utf8;
    // The conversion must succeed before the lock is tried, since utf8 is what the check at the
    // end reads.
    if (path.empty() || !kestrix::detail::PathToUtf8(path, utf8)) return 0;
    // Waits for a writer, so that an in-place save is never seen half done.
    kestrix::detail::DataDocumentLock lock(path, kestrix::detail::DataFileLock::Mode::kShared, false);
    // A result of 0 can therefore also mean that the lock was not obtained, not just that the
    // content is wrong.
    if (!lock.Held()) return 0;
    return kestrix::detail::XmlFileHolds(utf8, kSection) ? 1 : 0;
}

struct BcStDataFileLock::Impl {
    // Unlike the check above, this passes true for createMissing, so a data file that does not
    // exist yet can be locked too; MadeFile tells the caller whether that happened.
    explicit Impl(const std::wstring& path)
        : lock(path, kestrix::detail::DataFileLock::Mode::kExclusive, true) {}
    kestrix::detail::DataDocumentLock lock;
};

BcStDataFileLock::BcStDataFileLock(const std::wstring& dataFilePath) : impl_(std::make_unique<Impl>(dataFilePath)) {}
// Defined here because unique_ptr needs the complete Impl to delete it; the lock object lives
// exactly as long as this one.
BcStDataFileLock::~BcStDataFileLock() = default;
int BcStDataFileLock::IsLocked() const { return impl_->lock.Held() ? 1 : 0; }
int BcStDataFileLock::MadeFile() const { return impl_->lock.Created() ? 1 : 0; }
