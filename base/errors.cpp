/*
 * Turns result codes into exceptions or display text. RaiseInvalidPointer goes through
 * RaiseXmlError, which puts the code both in the message and in the exception object, while
 * ErrorText only builds a string for the caller to show.
 */
#include "base/errors.h"

#include <cstdio>
#include <cwchar>

BcStXmlError::BcStXmlError(std::uint32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
BcStXmlError::~BcStXmlError() = default;

namespace kestrix::detail {

void RaiseXmlError(std::uint32_t code, const std::string& what) {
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
    // Codes in this range show their decimal offset from 0x80040200, so 0x80040201 gives
    // "IDispatch error #1". The named codes are matched before this, and the rest appear in hex.
    if (code >= 0x80040201u && code <= 0x8004FFFFu)
        std::swprintf(buf, 64, L"IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    else
        std::swprintf(buf, 64, L"Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return buf;
}

}  // namespace kestrix::detail
