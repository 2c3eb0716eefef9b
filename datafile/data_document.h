// The data file's envelope (VORLA/SGTS/SGT), the open data document every record operation
// works on and the lock an operation holds.
#pragma once

#include "files/data_file_lock.h"
#include "files/last_failure.h"
#include "datafile/guid_index.h"
#include "datafile/property_list.h"
#include "dom/element.h"

#include <kestrix/xml.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrix::detail {

// What a record saw of its part of the data file (its private bookkeeping).
struct RecordAccess {
    template <class Record>
    static PartSeen& Seen(const Record& r) {
        return r.seen_;
    }
    template <class Folio>
    static std::vector<std::string>& SeenDrawings(Folio& f) {
        return f.seenDrawings_;
    }
};

// A record bound to another file or drawing than before has seen nothing of its new part.
void ForgetIfRebound(PartSeen& seen, const std::wstring& oldPath, const std::wstring& path, const std::wstring& oldGuid,
                     const std::wstring& guid);

// The start of every public call that opens the file at path: forgets this thread's failure
// record (BcStGetLastError); false, recorded as a refused path, when path is empty.
bool StartFileCall(const std::wstring& path);
// Records that the part of the file at path a write would replace changed since the record's
// read, and answers 0: a stale write refused.
int RefuseStale(const std::wstring& path);
// Records that the file at path loads but is not the kind the call reads (detail says what
// it lacks), and answers 0.
int RefuseNotDataFile(const std::wstring& path, const std::string& detail);
// Records that the folio at path holds more than kMaxFolioEntries drawings, and answers 0.
int RefuseTooManyDrawings(const std::wstring& path);
// Whether a record has the drawing title and file GUID a call on path needs (needTitle,
// needGuid); when not, records which it lacks (kIncompleteRecord).
bool HasTitleAndGuid(const std::wstring& path, const std::wstring& title, const std::wstring& guid,
                     bool needTitle = true, bool needGuid = true);
// Records that the file at path has no folio element (or no folio/files), and answers 0.
int RefuseNoFolio(const std::wstring& path, const char* detail = "no folio element");
// Answers result; a 0 for which nothing else was recorded gets the cause kNoSuchRecord, what
// saying which record is missing.
int NoSuchRecordUnlessRecorded(int result, const std::wstring& path, const char* what);

// One operation's data document: the document, its section parent SGT, the index of the
// drawings' sections by GUID and whether the operation changed the document. The sections
// read and write through it; nothing here saves unless Save is called.
class DataDocument {
public:
    DataDocument();
    ~DataDocument();
    DataDocument(const DataDocument&) = delete;
    DataDocument& operator=(const DataDocument&) = delete;

    // Loads path. With create 0: 1 when the file loads and holds VORLA/SGTS/SGT, else 0 (the
    // failure record says why). With
    // create 1: builds whatever part of the envelope is missing in memory (a file that cannot
    // be parsed is treated as missing, and its bytes are kept beside it before the next save
    // replaces it) and returns 1; 0, building nothing, for a well-formed file whose root is
    // not VORLA or that refers to entities its document type declaration declares. Nothing
    // is saved.
    int Open(const std::wstring& path, const std::wstring& conStr, int create);
    // Loads path as any XML file, without looking for the envelope: 1 when it loads.
    int Load(const std::wstring& path);
    // Makes a document of an XML declaration and an empty root element named name, in place
    // of what was loaded (whose bytes, when it was there but unreadable, Save keeps). Forgets
    // why the load failed: the call goes on without it.
    Element NewRoot(const char* name);
    // As BcStDomXmlDocument::Save (Load and Save keep what the call recorded before them).
    int Save(const std::wstring& path);

    // Whether Open found the file's own document (not a new one built in memory).
    bool FromFile() const { return fromFile_; }
    // The document's root element, or nothing.
    Element Root() const;
    // The section parent SGT once Open succeeded.
    Element Sgt() const { return sgt_; }
    // One of its elements as the host's wrappers see it (for a look with the public calls).
    BcStDomXmlNode Host(Element e) const;

    // The GUID index of parent's children named childName (see GuidIndex).
    GuidIndex& Index(Element parent, const char* childName) { return indexes_.Of(parent, childName); }
    // The first child named childName of parent whose "fil_guid" equals guid ignoring case.
    Element FindByGuid(Element parent, const char* childName, const std::wstring& guid) {
        return parent ? Index(parent, childName).Find(guid) : Element();
    }

    // Moves what the document holds into fresh memory of its own and lets go of the loaded
    // file's text, which the parsed names and values point into: for a write that has
    // replaced most of the file, so that the old text is not held beside the new content.
    // Every Element and index of the document before is void; Sgt() is the same section.
    void Compact();

    // Takes child (with its indexes) out of parent and frees it at once: for a section that
    // was replaced as a whole, so that a folio write holds the old and the new one only
    // while it moves what it keeps.
    void Discard(Element parent, Element child);

    // Whether the operation changed the document (so that a caller saves it also when its
    // result is 0).
    bool touched = false;

    // ----- what a record saw of its part (the stale check) -----

    // After a record read part (nothing when the file has none): what it saw.
    static void Saw(PartSeen& seen, Element part) { seen = {true, part.ContentHash()}; }
    // Before a record write made from a read replaces part (nothing when the file has none):
    // true when part is what the record saw (or the record saw nothing, being filled by the
    // host); false, and the operation is stale, when someone changed it since.
    bool StillAsSeen(const PartSeen& seen, Element part) {
        return !seen.known || StillAsSeen(seen, part.ContentHash());
    }
    bool StillAsSeen(const PartSeen& seen, std::uint64_t now);
    // After the write of a record made from a read: once the save is done, the record has seen
    // what part then holds. (A record the host filled without reading stays so.)
    void WillHaveSeen(PartSeen& seen, Element part);
    // Anything else to learn once the save is done.
    void AfterSave(std::function<void()> learn) { afterSave_.push_back(std::move(learn)); }
    // A record write found its part changed by someone else: nothing may be saved.
    bool Stale() const { return stale_; }
    void MarkStale(const char* what);
    // The save found the file replaced behind this operation (by a program that takes no
    // lock) and published nothing: the operation may load again and redo its change.
    bool Overtaken() const { return overtaken_; }

private:
    DocState& State() const;

    BcStDomXmlDocument doc_;
    Element sgt_;
    GuidIndexes indexes_;
    bool stale_ = false;
    bool overtaken_ = false;
    bool fromFile_ = false;
    std::vector<std::function<void()>> afterSave_;
};

// The lock an operation on the data file at path holds from its load to its save (see
// DataFileLock). A path the system cannot name locks nothing; its load fails by itself.
class DataDocumentLock : public DataFileLock {
public:
    DataDocumentLock(const std::wstring& path, Mode mode, IfMissing ifMissing, int waitMs = -1)
        : DataFileLock(LockPath(path), mode, ifMissing, waitMs) {}

    // path as the file layer takes it; empty for one the system cannot name.
    static std::string LockPath(const std::wstring& path);
};

// What a call needs the file it opens to be.
enum class FileMust {
    kBeLocked,         // nothing is loaded: the call only locks the file, or reads it itself
    kBeLockedOrNew,    // the same, a missing file made (empty) to be locked
    kBeDataFile,       // it loads and holds VORLA/SGTS/SGT
    kBeDataFileOrNew,  // a data file; a missing or unreadable one is made in memory (the save creates it)
    kBeXml,            // any XML file that loads
    kBeXmlOrNew,       // any XML file; a missing or unreadable one is an empty document (Loaded says),
                       // but not a well-formed one the load does not read (its entities)
};

// The one door through which every public call opens a data file: the lock of mode (taken
// with the file made, empty, when must allows a new one; waiting waitMs, or the lock wait),
// then the document as must says, held until the session ends. Each failure on the way is
// recorded for BcStGetLastError where it is met. The stale check of the records that write
// through it lives in its document (DataDocument::StillAsSeen).
class DataFileSession {
public:
    DataFileSession(const std::wstring& path, DataFileLock::Mode mode, FileMust must, int waitMs = -1);
    DataFileSession(const DataFileSession&) = delete;
    DataFileSession& operator=(const DataFileSession&) = delete;

    // True when the lock is held and the file is what must asked for.
    bool Open() const { return open_; }
    // Whether a file was loaded (false for a new document).
    bool Loaded() const { return loaded_; }
    DataDocument& Document() { return document_; }
    const DataDocumentLock& Lock() const { return lock_; }

private:
    // A write through a link its save would refuse reads nothing, and locks nothing, through it.
    bool linkRefused_;
    DataDocumentLock lock_;
    DataDocument document_;
    bool open_ = false;
    bool loaded_ = false;
};

// How often a write whose save found the file replaced behind it loads again and redoes its change.
constexpr int kWriteRounds = 16;

// The door for a write: an exclusive session on path as must asks, in which write (int(DataFileSession&))
// runs and saves. When the save found the file replaced behind it by a program that takes no
// lock, the file is loaded again and write runs again on it: a record whose part is as it saw
// it makes its change again, one whose part changed refuses as stale. 0 after kWriteRounds such
// rounds, with kChangedSinceRead.
template <class Write>
int WriteDataFile(const std::wstring& path, FileMust must, Write&& write) {
    for (int round = 1;; ++round) {
        DataFileSession session(path, DataFileLock::Mode::kExclusive, must);
        if (!session.Open()) return 0;
        const int result = write(session);
        if (!session.Document().Overtaken() || round == kWriteRounds) return result;
        ClearFailure();
    }
}

// Opens the data file at path through the door (a data file, creating nothing) under a lock of
// mode held until section has run (and saved), and returns section(document); 0 when the file
// cannot be loaded, has no envelope or stayed locked by another process for longer than the wait.
template <class Section>
int OnDataDocument(const std::wstring& path, DataFileLock::Mode mode, Section&& section) {
    DataFileSession session(path, mode, FileMust::kBeDataFile);
    return session.Open() ? section(session.Document()) : 0;
}

// For an operation that writes: an exclusive lock, and the write made again on a file that
// was replaced behind it (see WriteDataFile).
template <class Section>
int WithDataDocument(const std::wstring& path, Section&& section) {
    return WriteDataFile(path, FileMust::kBeDataFile, [&](DataFileSession& s) { return section(s.Document()); });
}

// For an operation that only reads: a shared lock, so that it waits for a writer but not for
// other readers.
template <class Section>
int ReadDataDocument(const std::wstring& path, Section&& section) {
    return OnDataDocument(path, DataFileLock::Mode::kShared, section);
}

}  // namespace kestrix::detail
