/// @file
/// Kestrix XML access: the document and node wrappers every record uses, the node handles
/// they pass around, the data-file check IsXMLFileValid, and BcStDataFileLock, which holds a
/// data file's lock across a host's read, change and write.
///
/// Handles are cheap to copy and keep their document alive. A created element, or one that
/// was removed or replaced, stays valid while a handle holds it; it is never saved and no
/// path or sibling walk sees it. Paths are element names joined by "/" (no predicates,
/// attributes or wildcards). A document and the handles into it belong to one thread at a
/// time.
#pragma once

#include <kestrix/base.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrix::detail {
class DocState;
class ListState;
struct Access;
}  // namespace kestrix::detail

/// Opaque reference to one node of a document; empty stands for "none".
///
/// Copies refer to the same node. A handle keeps its document alive, so it stays valid after
/// the document wrapper that made it is gone. Never throws.
class KESTRIX_API BcStDomNodeRef {
public:
    /// An empty handle (none).
    BcStDomNodeRef() noexcept;
    /// A second handle to other's node.
    BcStDomNodeRef(const BcStDomNodeRef& other) noexcept;
    /// Takes over other's node; other is left empty.
    BcStDomNodeRef(BcStDomNodeRef&& other) noexcept;
    /// Refers to other's node from now on.
    BcStDomNodeRef& operator=(const BcStDomNodeRef& other) noexcept;
    /// Takes over other's node; other is left empty.
    BcStDomNodeRef& operator=(BcStDomNodeRef&& other) noexcept;
    /// Lets go of the node (the document goes with its last handle).
    ~BcStDomNodeRef();

    /// True when this handle refers to no node.
    bool IsNull() const noexcept { return node_ == nullptr; }
    /// True when this handle refers to a node.
    explicit operator bool() const noexcept { return node_ != nullptr; }
    /// True when both refer to the same node (or both to none).
    friend bool operator==(const BcStDomNodeRef& a, const BcStDomNodeRef& b) noexcept {
        return a.node_ == b.node_;
    }

private:
    friend struct kestrix::detail::Access;
    friend class kestrix::detail::DocState;
    void link() noexcept;
    void unlink() noexcept;

    std::shared_ptr<kestrix::detail::DocState> doc_;
    void* node_ = nullptr;
    BcStDomNodeRef* prev_ = nullptr;
    BcStDomNodeRef* next_ = nullptr;
};

/// The nodes a path selected, in document order; empty stands for "no list".
///
/// The list is fixed when it is made: removing its nodes from the tree neither shortens nor
/// reorders it. Copies share the list.
class KESTRIX_API BcStDomNodeList {
public:
    /// No list.
    BcStDomNodeList() noexcept;
    /// Lets go of the list.
    ~BcStDomNodeList();
    /// Shares the source's list.
    BcStDomNodeList(const BcStDomNodeList&) noexcept;
    /// Shares the source's list from now on.
    BcStDomNodeList& operator=(const BcStDomNodeList&) noexcept;

    /// True when there is no list at all.
    bool IsNull() const noexcept { return state_ == nullptr; }
    /// True when there is a list (possibly of no nodes).
    explicit operator bool() const noexcept { return state_ != nullptr; }
    /// Number of nodes; throws BcStXmlError (0x80004003) when there is no list.
    int length() const;
    /// Node at 0-based index i, none past the end (or for a negative i); throws BcStXmlError
    /// (0x80004003) when there is no list.
    BcStDomNodeRef item(int i) const;

private:
    friend struct kestrix::detail::Access;
    std::shared_ptr<kestrix::detail::ListState> state_;
};

/// Where and why the last Load of a document failed.
struct BcStXmlParseError {
    std::uint32_t errorCode = 0;  ///< result code of the failure (as BcStXmlError::code()), 0 after a successful load
    int line = 0;                 ///< line of the failure, 1-based; 0 when unknown
    int linePos = 0;              ///< column of the failure in characters, 1-based; 0 when unknown
    std::wstring reason;          ///< what is wrong, in plain words; empty after success
};

/// Owns one XML document: load, save, create nodes, select by path.
///
/// "Raises" below means the operation throws BcStXmlError with the code given; an operation
/// on a wrapper without a document raises 0x80004003 unless it says otherwise.
class KESTRIX_API BcStDomXmlDocument {
public:
    /// Creates an empty document.
    BcStDomXmlDocument();
    /// A wrapper that holds no document, as when creating one failed.
    explicit BcStDomXmlDocument(std::nullptr_t) noexcept;
    /// Not copyable: a document has one owner.
    BcStDomXmlDocument(const BcStDomXmlDocument&) = delete;
    /// Not copyable: a document has one owner.
    BcStDomXmlDocument& operator=(const BcStDomXmlDocument&) = delete;
    /// Lets go of the document; nodes still held by handles stay valid.
    virtual ~BcStDomXmlDocument();

    /// 1 when a document is held, else 0.
    int IsValid() const;
    /// Loads the file at path, replacing the document's content. 1 on success; 0 when the
    /// file is missing, unreadable or not well-formed (the document is then empty and usable,
    /// and GetParseError and BcStGetLastError say why); 0 without a document. Reads no other file: no external
    /// entity or document type is fetched. Files in legacy encodings are decoded; the
    /// document holds Unicode text.
    int Load(const std::wstring& path);
    /// Saves the document as UTF-8 to path, or to the loaded path when path is empty; 1 on
    /// success, 0 on any failure (nothing is shown or thrown; BcStGetLastError says why:
    /// kDiskRefused, kNotWritable, kPathRefused, ...). The file is replaced whole or
    /// not at all: a failure before the new file is in place leaves the target's bytes; a
    /// failed flush of the folder after that gives 0 with the new bytes in place (they may
    /// not survive a crash). The document is not changed. Saving over the file this document
    /// failed to load keeps its bytes beside it first ("<name>.unreadable-<time>"); after that
    /// 1, BcStGetLastError holds the notice kReplacedUnreadable naming the copy.
    ///
    /// Exception: where this user may write the file but may not create files in its folder,
    /// the file is written in place (written over, cut to length, flushed), which is not
    /// crash-atomic: a crash or a failed write in the middle can leave it torn. A file without
    /// any write permission bit, or one this user may not write, is never written. A document
    /// without a root element (one the loader would refuse) gives 0, writing nothing. Load and
    /// Save take no lock themselves (see BcStDataFileLock).
    int Save(const std::wstring& path);
    /// The root element, or none. Raises 0x80004003 without a document.
    BcStDomNodeRef GetDocumentElement();
    /// Appends node as the document's last child (moving it from where it was) and returns
    /// it. Raises without a document or for a node this document cannot take.
    BcStDomNodeRef AppendChild(const BcStDomNodeRef& node);
    /// A new element, not yet in the tree. Raises 0x80070057 for a name XML cannot carry
    /// (not an XML name, a colon, "xmlns").
    BcStDomNodeRef CreateElement(const std::wstring& name);
    /// A new processing instruction, not yet in the tree; target "xml" makes the XML
    /// declaration. Raises 0x80070057 for a target or data XML cannot carry, and for an XML
    /// declaration the loader would refuse (a version other than 1.x, an unknown or repeated
    /// pseudo-attribute).
    BcStDomNodeRef CreateProcessingInstruction(const std::wstring& target, const std::wstring& data);
    /// First match of a path of element names joined by "/", the first naming the root;
    /// none when nothing matches. Raises 0x80004005 for a malformed path.
    BcStDomNodeRef SelectSingleNode(const std::wstring& path);
    /// Where and why the last Load failed (all zero and empty after a successful one).
    BcStXmlParseError GetParseError() const;

private:
    friend struct kestrix::detail::Access;
    std::shared_ptr<kestrix::detail::DocState> doc_;
};

/// Holds one node of a document (or none) and works on it.
///
/// "Raises" below means the operation throws BcStXmlError with the code given; 0x80004003
/// when the wrapper holds no node.
class KESTRIX_API BcStDomXmlNode {
public:
    /// Holds none; release flag 1.
    BcStDomXmlNode() noexcept;
    /// Holds node; release is unused (kept as given, nothing is freed by it: the node lives as
    /// long as any wrapper or its document holds it). Pass 1.
    BcStDomXmlNode(const BcStDomNodeRef& node, int release);
    /// Shares other's node and copies its release flag.
    BcStDomXmlNode(const BcStDomXmlNode& other);
    /// Copies the release flag and shares the node.
    BcStDomXmlNode& operator=(const BcStDomXmlNode& other);
    /// Lets go of the node.
    virtual ~BcStDomXmlNode();

    /// 1 when a node is held, else 0.
    int IsValid() const;
    /// The held node, or none.
    BcStDomNodeRef GetNode() const;
    /// Takes over node (none empties the wrapper).
    void Attach(const BcStDomNodeRef& node);
    /// Holds node from now on (none empties the wrapper).
    void SetNode(const BcStDomNodeRef& node);
    /// First match of a path of child element names joined by "/"; none when nothing
    /// matches, the path is malformed or nothing is held. Never raises.
    BcStDomNodeRef SelectSingleNode(const std::wstring& path) const;
    /// All matches of a child path in document order; no list when the path is malformed or
    /// nothing is held, an empty list when nothing matches. Never raises.
    BcStDomNodeList SelectNodes(const std::wstring& path) const;
    /// Appends child as the last child (moving it from where it was) and returns it. Raises
    /// without a node, or for a child this node cannot take.
    BcStDomNodeRef AppendChild(const BcStDomNodeRef& child);
    /// Removes child from this node (it stays valid while a handle holds it); nothing happens
    /// without a node. Raises 0x80070057 when child is not one of this node's children.
    void RemoveChild(const BcStDomNodeRef& child);
    /// Puts newChild in oldChild's place among the children (moving it from where it was)
    /// and removes oldChild (it stays valid while a handle holds it); nothing happens without
    /// a node. Raises 0x80070057 when oldChild is not one of this node's children, 0x80004005
    /// when newChild is this node or one of its ancestors.
    void ReplaceChild(const BcStDomNodeRef& oldChild, const BcStDomNodeRef& newChild);
    /// Removes every node the path selects from its parent; nothing happens without a node.
    /// A removal that fails is shown in the message box (BcStMessageBox) and the others go on.
    void RemoveNodes(const std::wstring& path);
    /// Text of the named attribute, empty when absent or nothing is held.
    /// Raises 0x80004003 when the node is not an element.
    std::wstring GetAttribute(const std::wstring& name) const;
    /// Creates or overwrites the attribute (an element never carries a name twice); nothing
    /// happens on a node that is not an element. Raises without a node, or 0x80070057 for a
    /// name or value XML cannot carry (nothing is changed then).
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    /// Number of attributes; 0 when the node has none or nothing is held.
    int GetAttributeCount() const;
    /// Name of the attribute at 0-based index, in document order; empty past the end or when
    /// nothing is held.
    std::wstring GetAttributeName(int index) const;
    /// Value of the attribute at 0-based index; empty past the end or when nothing is held.
    std::wstring GetAttributeValue(int index) const;

private:
    [[maybe_unused]] int release_ = 1;  // kept as given; this ownership model frees nothing by it
    BcStDomNodeRef node_;
};

/// 1 when path names a loadable file holding VORLA/SGTS/SGT (a data file), else 0 (also for
/// an empty path), BcStGetLastError saying why (kNotDataFile for well-formed XML of another
/// kind, kNotWellFormed with line and column, ...). The file is not changed. Exported under
/// its plain name, so a host can look it up by name in the shared library.
extern "C" KESTRIX_API int IsXMLFileValid(const std::wstring& path);

/// Sets how long every later operation of this process waits for a data file that another
/// program or thread holds locked, in milliseconds (0: try once; default 30000), reads
/// included, and returns the wait it replaces. A negative value changes nothing. Safe to call
/// from any thread; operations already waiting keep the wait they started with.
KESTRIX_API int BcStSetLockWait(int milliseconds);

/// Holds the exclusive lock on a data file for as long as it lives, so that a host's read,
/// change and write form one step that no other process comes between.
///
/// Sharing a data file: every record operation that reads a data file holds a shared lock on
/// it, and every one that loads and saves it an exclusive lock from its load to its save, so
/// that processes on this and other machines (where the share carries locks) never save over
/// each other's changes; threads of one process exclude each other the same way. A lock ends
/// with its process. An operation that finds the file locked waits for it at most 30 seconds
/// (BcStSetLockWait changes that), then answers 0 and changes nothing (BcStGetLastError: kLocked). Programs that lock the
/// whole file with flock or with record locks are kept out too, and keep these out.
///
/// Record operations of the same thread on that file inside a BcStDataFileLock use this lock;
/// other threads and processes wait for it. Keep it no longer than the step takes.
class KESTRIX_API BcStDataFileLock {
public:
    /// Takes the exclusive lock on the data file at dataFilePath, waiting at most the lock
    /// wait (30 seconds unless BcStSetLockWait changed it; IsLocked says whether it was had; when not, BcStGetLastError says kLocked).
    explicit BcStDataFileLock(const std::wstring& dataFilePath);
    /// Ends the lock (removing a file MadeFile made when nothing was saved into it).
    ~BcStDataFileLock();
    /// Not copyable: a lock has one holder.
    BcStDataFileLock(const BcStDataFileLock&) = delete;
    /// Not copyable: a lock has one holder.
    BcStDataFileLock& operator=(const BcStDataFileLock&) = delete;

    /// 0 when another process or thread kept the file locked for longer than the wait (the
    /// step must then not be made); 1 otherwise, also when there is nothing to lock (a
    /// missing file in a folder where none can be made, a path that cannot name a file). A path
    /// with no folder part ("d.xml") names a file in the current working folder.
    int IsLocked() const;
    /// 1 when the file did not exist and was made, empty, to hold the lock; it is removed
    /// again when the lock ends unless something was saved into it.
    int MadeFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
