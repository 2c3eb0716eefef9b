// Kestrix base types: export macros, the growable array every record collection
// is built on, the error raised for XML failures, the replaceable message box,
// and the text and number helpers shared by the whole library.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Ordered, index-addressed growable array holding its elements by value.
// Sizes and indexes are int; misuse throws std::invalid_argument.
template <class T>
class BcStArray {
public:
    BcStArray() = default;
    BcStArray(const BcStArray&) = default;
    BcStArray(BcStArray&&) noexcept = default;
    BcStArray& operator=(const BcStArray&) = default;
    BcStArray& operator=(BcStArray&&) noexcept = default;
    virtual ~BcStArray() = default;

    // Number of elements.
    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return items_.empty(); }
    // Last valid index, -1 when empty.
    int GetUpperBound() const { return GetSize() - 1; }

    // Resizes to n (new elements default-constructed); growBy >= 0 sets the growth step.
    void SetSize(int n, int growBy = -1) {
        if (n < 0) throw std::invalid_argument("BcStArray::SetSize: negative length");
        if (growBy >= 0) growBy_ = growBy;
        if (growBy_ > 0 && static_cast<std::size_t>(n) > items_.capacity())
            items_.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(growBy_));
        items_.resize(static_cast<std::size_t>(n));
    }
    // Releases memory beyond the current size.
    void FreeExtra() { items_.shrink_to_fit(); }
    void RemoveAll() { items_.clear(); }

    // Element access; an index outside 0..GetUpperBound() throws.
    const T& GetAt(int i) const { return items_[check(i)]; }
    T& GetAt(int i) { return items_[check(i)]; }
    void SetAt(int i, const T& v) { items_[check(i)] = v; }
    T& ElementAt(int i) { return items_[check(i)]; }
    const T& ElementAt(int i) const { return items_[check(i)]; }
    T& operator[](int i) { return items_[check(i)]; }
    const T& operator[](int i) const { return items_[check(i)]; }
    // Pointer to the first element, nullptr when empty.
    T* GetData() { return items_.empty() ? nullptr : items_.data(); }
    const T* GetData() const { return items_.empty() ? nullptr : items_.data(); }

    // Sets element i, growing the array first when i is past the end.
    void SetAtGrow(int i, const T& v) {
        if (i < 0) throw std::invalid_argument("BcStArray::SetAtGrow: negative index");
        if (i >= GetSize()) SetSize(i + 1);
        items_[static_cast<std::size_t>(i)] = v;
    }
    // Appends v; returns its index.
    int Add(const T& v) {
        items_.push_back(v);
        return GetSize() - 1;
    }
    int Add(T&& v) {
        items_.push_back(std::move(v));
        return GetSize() - 1;
    }
    // Appends every element of src; returns the index of the first appended one.
    int Append(const BcStArray& src) {
        if (&src == this) throw std::invalid_argument("BcStArray::Append: array appended to itself");
        int first = GetSize();
        items_.insert(items_.end(), src.items_.begin(), src.items_.end());
        return first;
    }
    // Makes this array a copy of src.
    void Copy(const BcStArray& src) {
        if (&src != this) items_ = src.items_;
    }
    // Inserts count copies of v before index i; i past the end grows the array first.
    void InsertAt(int i, const T& v, int count = 1) {
        if (i < 0 || count <= 0) throw std::invalid_argument("BcStArray::InsertAt: bad index or count");
        if (i > GetSize()) SetSize(i);
        items_.insert(items_.begin() + i, static_cast<std::size_t>(count), v);
    }
    // Inserts all elements of src before index i.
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
    // Removes count elements starting at index i.
    void RemoveAt(int i, int count = 1) {
        if (i < 0 || count < 0 || i > GetSize() - count)
            throw std::invalid_argument("BcStArray::RemoveAt: range outside the array");
        items_.erase(items_.begin() + i, items_.begin() + i + count);
    }

    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::size_t check(int i) const {
        if (i < 0 || i >= GetSize()) throw std::invalid_argument("BcStArray: index out of range");
        return static_cast<std::size_t>(i);
    }

    std::vector<T> items_;
    int growBy_ = 0;
};

// Ordered array of texts.
using BcStStringArray = BcStArray<std::wstring>;

// An XML failure that leaves a library operation; code() is the 32-bit result code:
// 0x80004003 invalid pointer, 0x8007000E out of memory, 0x80070057 a name or text
// XML cannot carry, 0x80004005 any other parser failure.
class KESTRIX_API BcStXmlError : public std::runtime_error {
public:
    BcStXmlError(std::uint32_t code, const std::string& what);
    ~BcStXmlError() override;
    // The result code.
    std::uint32_t code() const noexcept { return code_; }

    static constexpr std::uint32_t kInvalidPointer = 0x80004003u;
    static constexpr std::uint32_t kOutOfMemory = 0x8007000Eu;
    static constexpr std::uint32_t kInvalidArgument = 0x80070057u;
    static constexpr std::uint32_t kFail = 0x80004005u;

private:
    std::uint32_t code_;
};

// The modal message box: a handler that shows one text and returns when it was seen.
using BcStMessageBoxHandler = std::function<void(const std::wstring&)>;

// Installs fn as the message box and returns the previous one. An empty fn restores
// the default, which writes the text as one UTF-8 line to standard error.
KESTRIX_API BcStMessageBoxHandler BcStSetMessageBox(BcStMessageBoxHandler fn);

// Shows text through the installed message box.
KESTRIX_API void BcStMessageBox(const std::wstring& text);

// Text and number helpers. Every part of the library (and the kestrix tool) uses these,
// so that conversions, comparisons and number texts behave the same everywhere.
namespace kestrix {

// UTF-8 form of a wide string; throws BcStXmlError(0x80070057) when s is not valid Unicode.
KESTRIX_API std::string ToUtf8(std::wstring_view s);
// Wide form of UTF-8 bytes; throws BcStXmlError(0x80070057) when they are not valid UTF-8.
KESTRIX_API std::wstring FromUtf8(std::string_view s);
// True when s is valid Unicode (no lone surrogate, nothing above U+10FFFF).
KESTRIX_API bool IsValidUnicode(std::wstring_view s);

// Compares ignoring letter case (simple case mapping over all of Unicode, no locale).
KESTRIX_API bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// <0, 0, >0 as a is before, equal to or after b, ignoring letter case.
KESTRIX_API int CompareNoCase(std::wstring_view a, std::wstring_view b);
// Case fold of one character (simple mapping).
KESTRIX_API wchar_t FoldCase(wchar_t c);
// Case fold of a text: two texts are equal ignoring case exactly when their folds are equal.
KESTRIX_API std::wstring FoldCase(std::wstring_view s);

// "%d" of v, without any locale.
KESTRIX_API std::wstring FormatInt(long long v);
// "%f" of v (fixed, six decimals), without any locale. NaN is written as 0 and an infinity
// as the largest finite number of its sign (so are they in FormatG4).
KESTRIX_API std::wstring FormatFixed(double v);
// "%.4g" of v, without any locale; never a text that reads back as an infinity.
KESTRIX_API std::wstring FormatG4(double v);
// The C library's atol rules: leading blanks, sign, longest digit prefix, 0 when none.
KESTRIX_API long ParseLong(std::wstring_view s);
// The longest leading decimal number (blanks, sign, digits, point, exponent), 0 when none;
// no hexadecimal, infinity or NaN, and beyond a double's range its largest finite value.
KESTRIX_API double ParseDouble(std::wstring_view s);

}  // namespace kestrix
