/*
 * Raises the library's XML errors, words result codes, and turns the file layer's last recorded
 * failure into the public error record. Both raising functions end in one throw, so a message from
 * either carries its code in hex. The last-failure path shares state with the file layer: it reads
 * the record kept there and builds a new value from it, relying on compile-time checks that the
 * two cause enums agree in number.
 */
#include "base/errors.h"

#include "files/last_failure.h"

#include <kestrix/folio.h>

#include <cstdio>
#include <cwchar>
#include <string>

BcStXmlError::BcStXmlError(std::uint32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
BcStXmlError::~BcStXmlError() = default;

namespace kestrix::detail {

void RaiseXmlError(std::uint32_t code, const std::string& what) {
    // Ten characters and the terminator are needed: code 5 gives "0x00000005".
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    throw BcStXmlError(code, what + " (" + hex + ")");
}

void RaiseInvalidPointer(const char* operation) {
    RaiseXmlError(BcStXmlError::kInvalidPointer, std::string(operation) + ": no document or node to work on");
}

std::wstring ErrorText(std::uint32_t code) {
    switch (code) {
        case BcStXmlError::kInvalidPointer: return L"Invalid pointer";
        case BcStXmlError::kOutOfMemory: return L"Not enough memory resources are available to complete this operation.";
        case BcStXmlError::kInvalidArgument: return L"The parameter is incorrect.";
        case BcStXmlError::kFail: return L"Unspecified error";
        default: break;
    }
    wchar_t buf[64];
    // Codes in this range show their offset from 0x80040200, so 0x80040205 reads "IDispatch error
    // #5"; 0x80040200 itself falls to the hex form.
    if (code >= 0x80040201u && code <= 0x8004FFFFu)
        std::swprintf(buf, 64, L"IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    else
        std::swprintf(buf, 64, L"Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return buf;
}

}  // namespace kestrix::detail

namespace {

// The file layer records causes without the public header; each of its causes is the public
// one of the same number.
constexpr bool Same(kestrix::detail::FailureCause a, BcStFailure b) {
    return static_cast<int>(a) == static_cast<int>(b);
}
// These checks are what lets BcStGetLastError convert a cause with a plain cast. A cause added to
// both enums needs its own line below, as an unlisted one is not compared.
#define KESTRIX_SAME_CAUSE(name) static_assert(Same(kestrix::detail::FailureCause::name, BcStFailure::name))
KESTRIX_SAME_CAUSE(kNone);
KESTRIX_SAME_CAUSE(kNoSuchFile);
KESTRIX_SAME_CAUSE(kLocked);
KESTRIX_SAME_CAUSE(kNotReadable);
KESTRIX_SAME_CAUSE(kNotWellFormed);
KESTRIX_SAME_CAUSE(kNotDataFile);
KESTRIX_SAME_CAUSE(kChangedSinceRead);
KESTRIX_SAME_CAUSE(kDiskRefused);
KESTRIX_SAME_CAUSE(kPathRefused);
KESTRIX_SAME_CAUSE(kTooManyDrawings);
KESTRIX_SAME_CAUSE(kNotWritable);
KESTRIX_SAME_CAUSE(kOther);
KESTRIX_SAME_CAUSE(kReplacedUnreadable);
KESTRIX_SAME_CAUSE(kDuplicateGuid);
KESTRIX_SAME_CAUSE(kNoFolio);
KESTRIX_SAME_CAUSE(kIncompleteRecord);
KESTRIX_SAME_CAUSE(kNoSuchRecord);
KESTRIX_SAME_CAUSE(kUsesDtdEntities);
KESTRIX_SAME_CAUSE(kReadOnlyFileSystem);
#undef KESTRIX_SAME_CAUSE

static_assert(kestrix::detail::kMostFolioEntries == kestrix::kMaxFolioEntries,
              "the limit the words name is the folio's");

std::wstring Wide(const std::string& utf8) {
    try {
        return kestrix::FromUtf8(utf8);
    } catch (const BcStXmlError&) {
        // FromUtf8 raises on malformed bytes; widening them one by one instead keeps the report of
        // a failure from failing over its own text.
        return std::wstring(utf8.begin(), utf8.end());
    }
}

}  // namespace

BcStLastError BcStGetLastError() {
    const kestrix::detail::Failure& f = kestrix::detail::LastFailure();
    BcStLastError e;
    e.failure = static_cast<BcStFailure>(f.cause);
    e.systemError = f.systemError;
    e.waitedMilliseconds = f.waitedMs;
    e.line = f.line;
    e.column = f.column;
    e.path = Wide(f.path);
    std::string words = kestrix::detail::CauseWords(f.cause);
    if (f.cause == kestrix::detail::FailureCause::kLocked)
        words += " (waited " + std::to_string(f.waitedMs) + " ms)";
    if (f.line > 0) words += " at line " + std::to_string(f.line) + ", column " + std::to_string(f.column);
    // Without words for the cause, the detail stands alone, with no leading colon.
    if (!f.detail.empty()) words += words.empty() ? f.detail : ": " + f.detail;
    e.message = Wide(words);
    return e;
}
