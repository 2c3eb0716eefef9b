// The handles' lifetimes, the thread's last failure and the text crossing the border.
#include "c_api/handles.h"
#include "base/text.h"

#include <kestrix/version.h>

#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>

namespace kestrix::capi {

namespace {

// The cause codes below 100 are the library's own, with the same numbers.
static_assert(KX_CAUSE_NONE == static_cast<int>(BcStFailure::kNone));
// TakeLibraryCause casts the library's failure straight to a cause code, so a number changed on
// one side alone has to stop the build.
static_assert(KX_CAUSE_NO_SUCH_FILE == static_cast<int>(BcStFailure::kNoSuchFile));
static_assert(KX_CAUSE_LOCKED == static_cast<int>(BcStFailure::kLocked));
static_assert(KX_CAUSE_NOT_READABLE == static_cast<int>(BcStFailure::kNotReadable));
static_assert(KX_CAUSE_NOT_WELL_FORMED == static_cast<int>(BcStFailure::kNotWellFormed));
static_assert(KX_CAUSE_NOT_DATA_FILE == static_cast<int>(BcStFailure::kNotDataFile));
static_assert(KX_CAUSE_CHANGED_SINCE_READ == static_cast<int>(BcStFailure::kChangedSinceRead));
static_assert(KX_CAUSE_DISK_REFUSED == static_cast<int>(BcStFailure::kDiskRefused));
static_assert(KX_CAUSE_PATH_REFUSED == static_cast<int>(BcStFailure::kPathRefused));
static_assert(KX_CAUSE_TOO_MANY_DRAWINGS == static_cast<int>(BcStFailure::kTooManyDrawings));
static_assert(KX_CAUSE_NOT_WRITABLE == static_cast<int>(BcStFailure::kNotWritable));
static_assert(KX_CAUSE_OTHER == static_cast<int>(BcStFailure::kOther));
static_assert(KX_CAUSE_USES_DTD_ENTITIES == static_cast<int>(BcStFailure::kUsesDtdEntities));
static_assert(KX_CAUSE_REPLACED_UNREADABLE == static_cast<int>(BcStFailure::kReplacedUnreadable));
static_assert(KX_CAUSE_DUPLICATE_GUID == static_cast<int>(BcStFailure::kDuplicateGuid));
static_assert(KX_CAUSE_NO_FOLIO == static_cast<int>(BcStFailure::kNoFolio));
static_assert(KX_CAUSE_INCOMPLETE_RECORD == static_cast<int>(BcStFailure::kIncompleteRecord));
static_assert(KX_CAUSE_NO_SUCH_RECORD == static_cast<int>(BcStFailure::kNoSuchRecord));
static_assert(KX_CAUSE_READ_ONLY_FILE_SYSTEM == static_cast<int>(BcStFailure::kReadOnlyFileSystem));

// error holds plain pointers into message and path, so Publish has to run after either string
// changes; an assignment may move its characters.
struct ThreadError {
    kx_error error{};
    std::string message;
    std::string path;
};

ThreadError& Error() {
    thread_local ThreadError e;
    return e;
}

// One buffer per thread, shared by Out and Texts: a list of values handed out replaces the single
// text handed out before it, and the reverse.
std::string& Text() {
    thread_local std::string text;
    return text;
}

void Publish(ThreadError& e) {
    e.error.message = e.message.c_str();
    e.error.path = e.path.c_str();
}

}  // namespace

// Guard calls this first, so a call that succeeds doesn't show the cause of an earlier one.
// Publish then turns the nulled pointers into empty texts.
void ClearError() {
    ThreadError& e = Error();
    e.error = {};
    e.message.clear();
    e.path.clear();
    Publish(e);
}

// Clears the whole record first, so no system error, line or XML code of an earlier failure stays
// beside the new cause. It returns KX_ERROR to let callers fail in one statement.
int Fail(int cause, const std::string& message) {
    ThreadError& e = Error();
    e.error = {};
    e.error.cause = cause;
    e.message = message;
    e.path.clear();
    Publish(e);
    return KX_ERROR;
}

void TakeLibraryCause() {
    const BcStLastError last = BcStGetLastError();
    ThreadError& e = Error();
    e.error = {};
    e.error.cause = static_cast<int>(last.failure);
    e.error.system_error = last.systemError;
    e.error.line = last.line;
    e.error.column = last.column;
    e.error.waited_milliseconds = last.waitedMilliseconds;
    // The numbers are already stored, so if the conversion throws, the cause survives and just its
    // texts are replaced.
    try {
        e.message = ToUtf8(last.message);
        e.path = ToUtf8(last.path);
    } catch (...) {
        e.message = "the cause could not be given as UTF-8";
        e.path.clear();
    }
    Publish(e);
}

// To be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and would end the program if there were none. The specific handlers stand
// before std::exception, which would otherwise take them.
int CatchCurrent() noexcept {
    try {
        try {
            throw;
        } catch (const BcStXmlError& x) {
            Fail(KX_CAUSE_XML, x.what());
            // After Fail, which resets xml_code with the rest of the record.
            Error().error.xml_code = x.code();
        } catch (const std::bad_alloc&) {
            Fail(KX_CAUSE_OTHER, "out of memory");
        } catch (const std::invalid_argument& x) {
            Fail(KX_CAUSE_ARGUMENT, x.what());
        } catch (const std::exception& x) {
            Fail(KX_CAUSE_OTHER, x.what());
        } catch (...) {
            Fail(KX_CAUSE_OTHER, "an unknown failure");
        }
    } catch (...) {
        // Not even the message could be kept: the cause alone.
        ThreadError& e = Error();
        // Literals need no allocation, so nothing here can throw out of this noexcept function.
        e.error = {};
        e.error.cause = KX_CAUSE_OTHER;
        e.error.message = "";
        e.error.path = "";
    }
    return KX_ERROR;
}

// Compares the generation noted at lending with the parent's present one, up to the root. If a
// drawing was lent at generation 2 and Moved raises its folio to 3, the drawing and all handles
// lent below it are stale.
bool Current(const kx_record* h) {
    for (; h->parent != nullptr; h = h->parent)
        if (h->parentGeneration != h->parent->generation) return false;
    return true;
}

kx_record* Lend(kx_record* parent, void* object, int type) {
    Root& root = *parent->root;
    // The type is part of the key because a record and its first member can have the same address.
    const auto key = std::make_pair(static_cast<const void*>(object), type);
    auto at = root.byObject.find(key);
    // An address alone proves nothing, as a new record may occupy the place of one that is gone;
    // parent and generation must match too.
    if (at != root.byObject.end() && at->second->parent == parent &&
        at->second->parentGeneration == parent->generation)
        return at->second;
    // A deque leaves its elements in place as it grows at the end, so handles given out earlier
    // stay valid. Stale ones remain until the root is freed, which lets Current still examine
    // them.
    kx_record& h = root.lent.emplace_back();
    h.type = type;
    h.object = object;
    h.parent = parent;
    h.parentGeneration = parent->generation;
    h.root = &root;
    root.byObject[key] = &h;
    return &h;
}

void* Need(const kx_record* h, int type) {
    if (h == nullptr) {
        Fail(KX_CAUSE_ARGUMENT, "the handle is NULL");
        return nullptr;
    }
    if (!Current(h)) {
        Fail(KX_CAUSE_STALE_HANDLE,
             "the handle's record is gone (its parent was read again or its array changed length): fetch it again");
        return nullptr;
    }
    // The template Need casts the result from void* unchecked, so a wrong type has to stop here.
    if (h->type != type) {
        Fail(KX_CAUSE_ARGUMENT, "the handle is a record of another type");
        return nullptr;
    }
    return h->object;
}

bool In(const char* utf8, std::wstring& out, bool nullIsEmpty) {
    if (utf8 == nullptr) {
        if (nullIsEmpty) {
            out.clear();
            return true;
        }
        Fail(KX_CAUSE_ARGUMENT, "the text is NULL");
        return false;
    }
    // Bad UTF-8 is reported as a wrong argument instead of the XML cause CatchCurrent would give
    // it. Other exceptions pass on to Guard.
    try {
        out = FromUtf8(utf8);
    } catch (const BcStXmlError&) {
        Fail(KX_CAUSE_ARGUMENT, "the text is not valid UTF-8");
        return false;
    }
    return true;
}

// length leaves out the final NUL, so a text with a NUL inside can still be read whole.
const char* Out(const std::wstring& text, size_t* length) {
    std::string& t = Text();
    t = ToUtf8(text);
    if (length != nullptr) *length = t.size();
    return t.c_str();
}

// Clears the thread's text, so calling the free function Out while a Texts is being filled would
// overwrite its values.
Texts::Texts() : buffer_(Text()) { buffer_.clear(); }

bool Texts::Add(const std::wstring& text) {
    if (text.find(L'\0') != std::wstring::npos) {
        Fail(KX_CAUSE_ARGUMENT, "a value holds a NUL character, which cannot be told from the end of a text");
        return false;
    }
    thread_local std::string utf8;  // kept, so that many texts need no allocation each
    detail::ToUtf8Into(text, utf8);
    buffer_ += utf8;
    buffer_ += '\0';
    return true;
}

// 24 characters are enough: the longest 64-bit number, -9223372036854775808, takes 20. to_chars
// writes no NUL, so it is added.
void Texts::AddNumber(long long n) {
    char text[24];
    buffer_.append(text, std::to_chars(text, text + sizeof text, n).ptr);
    buffer_ += '\0';
}

void Texts::AddReal(double value) {
    // The shortest text that reads back as the same double.
    char text[64];
    // Written by hand because to_chars may add a sign or a detail to a NaN.
    if (std::isnan(value)) {
        buffer_ += "nan";
    } else {
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        buffer_.append(text, end);
    }
    buffer_ += '\0';
}

// The length counts the NUL of each value: 12 and ab make 12, NUL, ab, NUL, a length of 6.
const char* Texts::Out(size_t* length) const {
    if (length != nullptr) *length = buffer_.size();
    return buffer_.c_str();
}

}  // namespace kestrix::capi

using namespace kestrix::capi;

extern "C" {

const char* kx_version(void) { return KestrixVersionString(); }

int kx_abi_version(void) { return KX_ABI_VERSION; }

// Runs outside Guard, which would clear the very failure being asked for.
const kx_error* kx_last_error(void) {
    ThreadError& e = Error();
    Publish(e);
    return &e.error;
}

int kx_last_error_cause(void) { return Error().error.cause; }

const char* kx_last_error_message(void) { return kx_last_error()->message; }

int kx_record_get_type(const kx_record* record) {
    return Guard([&] {
        if (record == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the handle is NULL");
        // For a stale handle Need is called to record the cause; it returns nullptr, so the result
        // is KX_ERROR.
        if (!Current(record)) return Need(record, record->type) ? record->type : KX_ERROR;
        return record->type;
    });
}

void kx_record_free(kx_record* record) {
    // A lent handle belongs to its root and is left alone.
    if (record == nullptr || record->parent != nullptr) return;
    // Takes the record itself with it, as self is a member of Root, and all handles lent below.
    // owned remembers how to destroy the real type behind its void pointer.
    delete record->root;
}

}  // extern "C"
