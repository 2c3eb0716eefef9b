/// @file
/// Kestrix base types: export macros, the growable array every record collection is built
/// on, the error raised for XML failures, the replaceable message box, and the text and
/// number helpers shared by the whole library.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// @def KESTRIX_API
/// Marks a class or function the kestrix library exports (and a host imports on Windows).
#if defined(_WIN32)
#  if defined(KESTRIX_STATIC)
#    define KESTRIX_API
#  elif defined(KESTRIX_BUILD)
#    define KESTRIX_API __declspec(dllexport)
#  else
#    define KESTRIX_API __declspec(dllimport)
#  endif
#else
#  define KESTRIX_API __attribute__((visibility("default")))
#endif

/// Ordered, index-addressed growable array holding its elements by value.
///
/// Sizes and indexes are int. Misuse (a negative length or index, an index out of range,
/// appending an array to itself) throws std::invalid_argument and leaves the array as it
/// was. Growing default-constructs new elements, shrinking destroys the removed ones; copies
/// copy element by element. Nothing here touches a file.
/// @tparam T the element type, copied and assigned by value.
template <class T>
class BcStArray {
public:
    /// An empty array.
    BcStArray() = default;
    /// A copy of every element of the source.
    BcStArray(const BcStArray&) = default;
    /// Takes over the source's elements; the source is left empty.
    BcStArray(BcStArray&&) noexcept = default;
    /// Makes this array a copy of the source, element by element.
    BcStArray& operator=(const BcStArray&) = default;
    /// Takes over the source's elements; the source is left empty.
    BcStArray& operator=(BcStArray&&) noexcept = default;
    /// Destroys every element.
    virtual ~BcStArray() = default;

    /// Number of elements.
    int GetSize() const { return static_cast<int>(items_.size()); }
    /// Number of elements (the same as GetSize).
    int GetCount() const { return GetSize(); }
    /// True when the array holds no element.
    bool IsEmpty() const { return items_.empty(); }
    /// Last valid index, -1 when empty.
    int GetUpperBound() const { return GetSize() - 1; }

    /// Resizes to n elements: new ones are default-constructed, those past n destroyed.
    /// @param n the new length; negative throws std::invalid_argument.
    /// @param growBy when 0 or more, the growth step: room for that many more elements is
    ///        reserved whenever the array grows past its capacity (-1 keeps the step).
    void SetSize(int n, int growBy = -1) {
        if (n < 0) throw std::invalid_argument("BcStArray::SetSize: negative length");
        if (growBy >= 0) growBy_ = growBy;
        if (growBy_ > 0 && static_cast<std::size_t>(n) > items_.capacity())
            items_.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(growBy_));
        items_.resize(static_cast<std::size_t>(n));
    }
    /// Releases memory beyond the current size; the elements stay.
    void FreeExtra() { items_.shrink_to_fit(); }
    /// Removes (destroys) every element.
    void RemoveAll() { items_.clear(); }

    /// Element i, by reference into the array: valid until the array changes its length.
    /// An index outside 0..GetUpperBound() throws std::invalid_argument.
    const T& GetAt(int i) const { return items_[check(i)]; }
    /// Element i, changeable, as GetAt(int) const.
    T& GetAt(int i) { return items_[check(i)]; }
    /// Element i, changeable, as GetAt(int) const.
    T& ElementAt(int i) { return items_[check(i)]; }
    /// Element i, as GetAt(int) const.
    const T& ElementAt(int i) const { return items_[check(i)]; }
    /// Element i, changeable, as GetAt(int) const.
    T& operator[](int i) { return items_[check(i)]; }
    /// Element i, as GetAt(int) const.
    const T& operator[](int i) const { return items_[check(i)]; }
    /// Assigns v to element i; an index outside 0..GetUpperBound() throws std::invalid_argument.
    void SetAt(int i, const T& v) { items_[check(i)] = v; }
    /// Pointer to the first element (the others follow it), nullptr when empty; valid until
    /// the array changes its length.
    T* GetData() { return items_.empty() ? nullptr : items_.data(); }
    /// Pointer to the first element, read-only, as GetData().
    const T* GetData() const { return items_.empty() ? nullptr : items_.data(); }

    /// Assigns v to element i, first growing the array to i + 1 elements when i is past the
    /// end; a negative i throws std::invalid_argument.
    void SetAtGrow(int i, const T& v) {
        if (i < 0) throw std::invalid_argument("BcStArray::SetAtGrow: negative index");
        if (i >= GetSize()) SetSize(i + 1);
        items_[static_cast<std::size_t>(i)] = v;
    }
    /// Appends a copy of v; answers the new element's index.
    int Add(const T& v) {
        items_.push_back(v);
        return GetSize() - 1;
    }
    /// Appends v, moved in; answers the new element's index.
    int Add(T&& v) {
        items_.push_back(std::move(v));
        return GetSize() - 1;
    }
    /// Appends a copy of every element of src; answers the index of the first appended one
    /// (the old size). Appending the array to itself throws std::invalid_argument.
    int Append(const BcStArray& src) {
        if (&src == this) throw std::invalid_argument("BcStArray::Append: array appended to itself");
        int first = GetSize();
        items_.insert(items_.end(), src.items_.begin(), src.items_.end());
        return first;
    }
    /// Makes this array a copy of src (element by element); copying itself changes nothing.
    void Copy(const BcStArray& src) {
        if (&src != this) items_ = src.items_;
    }
    /// Inserts count copies of v before index i; an i past the end first grows the array to
    /// i elements. A negative i or a count of 0 or less throws std::invalid_argument.
    void InsertAt(int i, const T& v, int count = 1) {
        if (i < 0 || count <= 0) throw std::invalid_argument("BcStArray::InsertAt: bad index or count");
        if (i > GetSize()) SetSize(i);
        items_.insert(items_.begin() + i, static_cast<std::size_t>(count), v);
    }
    /// Inserts copies of all elements of src before index i (src may be this array); an i past
    /// the end first grows the array to i elements. A null src or a negative i throws
    /// std::invalid_argument; an empty src changes nothing.
    void InsertAt(int i, const BcStArray* src) {
        if (src == nullptr || i < 0) throw std::invalid_argument("BcStArray::InsertAt: bad index or array");
        if (src->IsEmpty()) return;
        if (src == this) {
            BcStArray copy(*src);
            InsertAt(i, &copy);
            return;
        }
        if (i > GetSize()) SetSize(i);
        items_.insert(items_.begin() + i, src->items_.begin(), src->items_.end());
    }
    /// Removes count elements starting at index i; later elements move forward. A range that
    /// does not lie inside the array throws std::invalid_argument, and nothing is removed.
    void RemoveAt(int i, int count = 1) {
        if (i < 0 || count < 0 || i > GetSize() - count)
            throw std::invalid_argument("BcStArray::RemoveAt: range outside the array");
        items_.erase(items_.begin() + i, items_.begin() + i + count);
    }

    /// Iterator to the first element, for range-for over the elements in index order;
    /// iterators are valid until the array changes its length.
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    /// Iterator past the last element.
    typename std::vector<T>::iterator end() { return items_.end(); }
    /// Read-only iterator to the first element.
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    /// Read-only iterator past the last element.
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::size_t check(int i) const {
        if (i < 0 || i >= GetSize()) throw std::invalid_argument("BcStArray: index out of range");
        return static_cast<std::size_t>(i);
    }

    std::vector<T> items_;
    int growBy_ = 0;
};

/// Ordered array of texts.
using BcStStringArray = BcStArray<std::wstring>;

/// An XML failure that leaves a library operation.
///
/// code() is the 32-bit result code: 0x80004003 invalid pointer (an operation that needs a
/// document or node got a wrapper holding none), 0x8007000E out of memory, 0x80070057 a
/// name or text XML cannot carry (refused before anything is saved), 0x80004005 any other
/// parser failure. what() says in plain words what failed and ends with the code in hex.
/// No record catches it: it leaves the exported operation that was running.
class KESTRIX_API BcStXmlError : public std::runtime_error {
public:
    /// An error with the result code code and the text what.
    BcStXmlError(std::uint32_t code, const std::string& what);
    /// Destroys the error.
    ~BcStXmlError() override;
    /// The result code, one of the k* constants below.
    std::uint32_t code() const noexcept { return code_; }

    /// An operation that needs a document or a node got a wrapper that holds none.
    static constexpr std::uint32_t kInvalidPointer = 0x80004003u;
    /// Memory ran out while copying a path or text, or while loading.
    static constexpr std::uint32_t kOutOfMemory = 0x8007000Eu;
    /// A name or text XML cannot carry (also text that is not valid Unicode or UTF-8).
    static constexpr std::uint32_t kInvalidArgument = 0x80070057u;
    /// Any other failure of the XML layer.
    static constexpr std::uint32_t kFail = 0x80004005u;

private:
    std::uint32_t code_;
};

/// The modal message box: a handler that shows one text and returns when it was seen.
using BcStMessageBoxHandler = std::function<void(const std::wstring&)>;

/// Installs fn as the message box and returns the previous one, never an empty handler (while
/// the default is installed, the default itself: installing what was returned puts it back).
/// An empty fn restores the default, which writes the text as one UTF-8 line to standard error
/// (on Windows a real message box when a user can see it). The handler is process-wide;
/// install it before other threads use the library.
KESTRIX_API BcStMessageBoxHandler BcStSetMessageBox(BcStMessageBoxHandler fn);

/// Shows text through the installed message box and returns once the handler returns. The
/// library calls it for the table export's row count and for a failed node removal.
KESTRIX_API void BcStMessageBox(const std::wstring& text);

/// Why a call answered 0 (or IsXMLFileValid answered 0, a query -1, FileChangedSinceRead -1):
/// the causes BcStGetLastError tells. Every such answer of a call that opens a file leaves one
/// of them; after a 1 the record holds kNone, or the notice kReplacedUnreadable.
enum class BcStFailure : int {
    kNone = 0,           ///< nothing recorded: the call did not fail
    kNoSuchFile,         ///< the file (or its folder) is not there
    kLocked,             ///< another program (or thread) held the file locked for longer than the wait (on FUSE mounts also its lock file; message names the holder)
    kNotReadable,        ///< the file could not be read (permission, a folder, an I/O error, an unknown encoding)
    kNotWellFormed,      ///< the file is not well-formed XML (line and column say where)
    kNotDataFile,        ///< well-formed XML, but no VORLA/SGTS/SGT (or another root than the record's)
    kChangedSinceRead,   ///< the part of the file the write would replace changed since the record's read, or another program kept replacing the file while the write ran
    kDiskRefused,        ///< the disk refused the write (full, over a quota or size limit, an I/O error)
    kPathRefused,        ///< the path is refused (empty, a folder, a link loop, too long, a name no file can have)
    kTooManyDrawings,    ///< the folio holds more drawings than the library reads or writes (kMaxFolioEntries, 50,000)
    kNotWritable,        ///< the file may not be written (no write permission, a read-only file)
    kOther,              ///< another failure (out of memory, for one); message says which
    kReplacedUnreadable, ///< a notice after a write that answered 1: the file was no XML the library reads and was replaced; message names the copy that keeps its bytes
    kDuplicateGuid,      ///< the folio already holds a drawing with this GUID (ignoring case)
    kNoFolio,            ///< a data file without the folio element (or its files element) the call needs
    kIncompleteRecord,   ///< the record lacks what the call needs: a GUID or a drawing title (message says which)
    kNoSuchRecord,       ///< the file (or the folio) holds no such record: no drawing of that GUID or number, no title frame, stamp or list of the drawing
    kUsesDtdEntities,    ///< well-formed XML that refers to entities its document type declaration declares, which the library does not read (line and column say where); a write leaves such a file as it is
    kReadOnlyFileSystem, ///< the file (or its folder) is on a file system mounted read-only (or a write-protected disk)
};

/// What BcStGetLastError answers.
struct BcStLastError {
    BcStFailure failure = BcStFailure::kNone;  ///< the cause
    int systemError = 0;                 ///< the system's error as an errno number (also on Windows), 0 for none
    long long waitedMilliseconds = 0;    ///< with kLocked: how long the lock was waited for
    long long line = 0;                  ///< with kNotWellFormed: the line of the fault, from 1 (0 unknown)
    long long column = 0;                ///< with kNotWellFormed: the column in characters, from 1 (0 unknown)
    std::wstring path;                   ///< the file concerned, as the call was given it
    std::wstring message;                ///< the cause in plain words, one line (English)
};

/// Why the last call of this thread that opens a file answered 0, as the system's last-error
/// call tells it: one record per thread. Every such call (the records' GetDataFromFile and
/// WriteDataToFile, InsFt, DelFtByNumber, the folio queries, FileChangedSinceRead,
/// IsXMLFileValid, BcStDomXmlDocument::Load and Save, the selection readers) clears it when
/// it starts and, when it fails, leaves the first cause it met; one that succeeds leaves kNone.
/// Calls that open no file leave it as it was. Never fails.
/// What keeps writers apart depends on the file system (the host guide has the table): on a
/// local disk the lock on the data file, and a save that swaps its new file in only while the
/// name holds the file it loaded; on NFS and SMB the lock the server carries; on FUSE mounts
/// such as sshfs, whose locks stay on each machine, also a lock file ".<name>.kxlock" beside
/// the data file, whose holder a kLocked message names.
KESTRIX_API BcStLastError BcStGetLastError();

/// @cond internal
namespace kestrix {
namespace detail {
struct RecordAccess;
}
/// What a record saw of its part of the data file when it last read or wrote it (a hash of
/// that part), so that its next write can tell whether someone changed the part meanwhile.
struct PartSeen {
    bool known = false;
    std::uint64_t hash = 0;
};
}  // namespace kestrix
/// @endcond

/// Text and number helpers. Every part of the library (and the kestrix tool) uses these, so
/// that conversions, comparisons and number texts behave the same everywhere. None of them
/// depends on the process's locale.
namespace kestrix {

/// UTF-8 form of a wide string; throws BcStXmlError (0x80070057) when s is not valid Unicode.
KESTRIX_API std::string ToUtf8(std::wstring_view s);
/// Wide form of UTF-8 bytes; throws BcStXmlError(0x80070057) when they are not valid UTF-8.
KESTRIX_API std::wstring FromUtf8(std::string_view s);
/// True when s is valid Unicode (no lone surrogate, nothing above U+10FFFF).
KESTRIX_API bool IsValidUnicode(std::wstring_view s);

/// True when a and b are equal ignoring letter case (simple case mapping over all of Unicode,
/// no locale).
KESTRIX_API bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
/// <0, 0, >0 as a is before, equal to or after b, ignoring letter case.
KESTRIX_API int CompareNoCase(std::wstring_view a, std::wstring_view b);
/// Case fold of one character (simple mapping).
KESTRIX_API wchar_t FoldCase(wchar_t c);
/// Case fold of a text: two texts are equal ignoring case exactly when their folds are equal.
KESTRIX_API std::wstring FoldCase(std::wstring_view s);

/// "%d" of v, without any locale.
KESTRIX_API std::wstring FormatInt(long long v);
/// "%f" of v (fixed, six decimals), without any locale. NaN is written as 0 and an infinity
/// as the largest finite number of its sign (so are they in FormatG4).
KESTRIX_API std::wstring FormatFixed(double v);
/// "%.4g" of v (at most four significant digits, no trailing zeros), without any locale;
/// never a text that reads back as an infinity.
KESTRIX_API std::wstring FormatG4(double v);
/// The number at the start of s by the C library's atol rules: leading blanks, a sign, the
/// longest digit prefix; 0 when there is none, the nearest long when it does not fit.
KESTRIX_API long ParseLong(std::wstring_view s);
/// The longest leading decimal number of s (leading blanks, sign, digits, point, exponent),
/// without any locale; 0 when there is none. No hexadecimal, infinity or NaN; beyond a double's
/// range its largest finite value.
KESTRIX_API double ParseDouble(std::wstring_view s);

}  // namespace kestrix
