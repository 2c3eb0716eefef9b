// Kestrix XML access: the document and node wrappers every record uses, the node
// handles they pass around, and the data-file check IsXMLFileValid.
//
// Handles are cheap to copy and keep their document alive. A created element, or one
// that was removed or replaced, stays valid while a handle holds it; it is never saved
// and no path or sibling walk sees it.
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

// Opaque reference to one node of a document; empty stands for "none".
class KESTRIX_API BcStDomNodeRef {
public:
    BcStDomNodeRef() noexcept;
    BcStDomNodeRef(const BcStDomNodeRef& other) noexcept;
    BcStDomNodeRef(BcStDomNodeRef&& other) noexcept;
    BcStDomNodeRef& operator=(const BcStDomNodeRef& other) noexcept;
    BcStDomNodeRef& operator=(BcStDomNodeRef&& other) noexcept;
    ~BcStDomNodeRef();

    // True when this handle refers to no node.
    bool IsNull() const noexcept { return node_ == nullptr; }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    // True when both refer to the same node (or both to none).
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

// The nodes a path selected, in document order; empty stands for "no list".
class KESTRIX_API BcStDomNodeList {
public:
    BcStDomNodeList() noexcept;
    ~BcStDomNodeList();
    BcStDomNodeList(const BcStDomNodeList&) noexcept;
    BcStDomNodeList& operator=(const BcStDomNodeList&) noexcept;

    // True when there is no list at all.
    bool IsNull() const noexcept { return state_ == nullptr; }
    explicit operator bool() const noexcept { return state_ != nullptr; }
    // Number of nodes; raises 0x80004003 when there is no list.
    int length() const;
    // Node at index i, none past the end; raises 0x80004003 when there is no list.
    BcStDomNodeRef item(int i) const;

private:
    friend struct kestrix::detail::Access;
    std::shared_ptr<kestrix::detail::ListState> state_;
};

// Where and why the last Load failed.
struct BcStXmlParseError {
    std::uint32_t errorCode = 0;  // 0 after a successful load
    int line = 0;                 // 1-based, 0 when unknown
    int linePos = 0;              // 1-based column in characters, 0 when unknown
    std::wstring reason;          // plain words, empty after success
};

// Owns one XML document.
class KESTRIX_API BcStDomXmlDocument {
public:
    // Creates an empty document.
    BcStDomXmlDocument();
    // A wrapper that holds no document, as when creating one failed.
    explicit BcStDomXmlDocument(std::nullptr_t) noexcept;
    BcStDomXmlDocument(const BcStDomXmlDocument&) = delete;
    BcStDomXmlDocument& operator=(const BcStDomXmlDocument&) = delete;
    virtual ~BcStDomXmlDocument();

    // 1 when a document is held, else 0.
    int IsValid() const;
    // Loads the file; 1 on success, 0 when it is missing, unreadable or not well-formed
    // (the document is then empty and usable). 0 without a document.
    int Load(const std::wstring& path);
    // Saves to path, or to the loaded path when path is empty; 1 on success, 0 on any
    // failure. The file is replaced whole or not at all: a failure before the new file is
    // in place leaves the target's bytes; a failed flush of the folder after that gives 0
    // with the new bytes in place (they may not survive a crash). The document is not changed.
    // A document without a root element (one the loader would refuse) gives 0, writing nothing.
    // Exception: where this user may write the file but may not create files in its folder,
    // the file is written in place (written over, cut to length, flushed), which is not
    // crash-atomic: a crash or a failed write in the middle can leave it torn. A file without
    // any write permission bit, or one this user may not write, is never written.
    // Load and Save take no lock themselves (see BcStDataFileLock).
    int Save(const std::wstring& path);
    // The root element, or none. Raises 0x80004003 without a document.
    BcStDomNodeRef GetDocumentElement();
    // Appends node as a child of the document and returns it. Raises on failure.
    BcStDomNodeRef AppendChild(const BcStDomNodeRef& node);
    // A new element, not yet in the tree. Raises 0x80070057 for a name XML cannot carry.
    BcStDomNodeRef CreateElement(const std::wstring& name);
    // A new processing instruction; target "xml" makes the XML declaration.
    BcStDomNodeRef CreateProcessingInstruction(const std::wstring& target, const std::wstring& data);
    // First match of a path of element names joined by "/", the first naming the root;
    // none when nothing matches. Raises 0x80004005 for a malformed path.
    BcStDomNodeRef SelectSingleNode(const std::wstring& path);
    // Why the last Load failed.
    BcStXmlParseError GetParseError() const;

private:
    friend struct kestrix::detail::Access;
    std::shared_ptr<kestrix::detail::DocState> doc_;
};

// Holds one node of a document (or none).
class KESTRIX_API BcStDomXmlNode {
public:
    // Holds none; release flag 1.
    BcStDomXmlNode() noexcept;
    // Holds node; release is the release flag.
    BcStDomXmlNode(const BcStDomNodeRef& node, int release);
    BcStDomXmlNode(const BcStDomXmlNode& other);
    // Copies the release flag and shares the node.
    BcStDomXmlNode& operator=(const BcStDomXmlNode& other);
    virtual ~BcStDomXmlNode();

    // 1 when a node is held, else 0.
    int IsValid() const;
    // The held node, or none.
    BcStDomNodeRef GetNode() const;
    // Takes over node (none empties the wrapper).
    void Attach(const BcStDomNodeRef& node);
    // Holds node.
    void SetNode(const BcStDomNodeRef& node);
    // First child-path match; none when nothing matches, the path is malformed or nothing is held.
    BcStDomNodeRef SelectSingleNode(const std::wstring& path) const;
    // All child-path matches in document order; no list when the path is malformed or nothing is held.
    BcStDomNodeList SelectNodes(const std::wstring& path) const;
    // Appends child (moving it from where it was) and returns it. Raises without a node.
    BcStDomNodeRef AppendChild(const BcStDomNodeRef& child);
    // Removes child from this node; nothing happens without a node.
    void RemoveChild(const BcStDomNodeRef& child);
    // Puts newChild in oldChild's place; nothing happens without a node.
    void ReplaceChild(const BcStDomNodeRef& oldChild, const BcStDomNodeRef& newChild);
    // Removes every node the path selects; a failed removal is shown in the message box.
    void RemoveNodes(const std::wstring& path);
    // Text of the named attribute, empty when absent or nothing is held.
    // Raises 0x80004003 when the node is not an element.
    std::wstring GetAttribute(const std::wstring& name) const;
    // Creates or overwrites the attribute. Raises without a node, or 0x80070057 for a
    // name or value XML cannot carry.
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    // Number of attributes; 0 when the node has none or nothing is held.
    int GetAttributeCount() const;
    // Name of the attribute at index, empty past the end.
    std::wstring GetAttributeName(int index) const;
    // Value of the attribute at index, empty past the end.
    std::wstring GetAttributeValue(int index) const;

private:
    [[maybe_unused]] int release_ = 1;  // kept as given; this ownership model frees nothing by it
    BcStDomNodeRef node_;
};

// 1 when path names a loadable file holding VORLA/SGTS/SGT, else 0. The file is not changed.
extern "C" KESTRIX_API int IsXMLFileValid(const std::wstring& path);

// Sharing a data file. Every record operation that reads a data file holds a shared lock on
// it, and every one that loads and saves it an exclusive lock from its load to its save, so
// that processes on this and other machines (where the share carries locks) never save over
// each other's changes; threads of one process exclude each other the same way. A lock ends
// with its process. An operation that finds the file locked waits for it at most 30 seconds,
// then answers 0 and changes nothing.
//
// BcStDataFileLock holds the exclusive lock on a data file for as long as it lives, so that a
// host's read, change and write form one step that no other process comes between. Record
// operations of the same thread on that file inside it use this lock; other threads and
// processes wait for it. Keep it no longer than the step takes.
class KESTRIX_API BcStDataFileLock {
public:
    explicit BcStDataFileLock(const std::wstring& dataFilePath);
    ~BcStDataFileLock();
    BcStDataFileLock(const BcStDataFileLock&) = delete;
    BcStDataFileLock& operator=(const BcStDataFileLock&) = delete;

    // 0 when another process or thread kept the file locked for longer than the wait (the
    // step must then not be made); 1 otherwise, also when there is nothing to lock (a
    // missing file in a folder where none can be made, a path that cannot name a file).
    int IsLocked() const;
    // 1 when the file did not exist and was made, empty, to hold the lock; it is removed
    // again when the lock ends unless something was saved into it.
    int MadeFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
