// The one place BcStXmlError is raised.
#pragma once

#include <kestrix/base.h>

#include <cstdint>
#include <string>

namespace kestrix::detail {

// Throws BcStXmlError with code and a plain-words description.
[[noreturn]] void RaiseXmlError(std::uint32_t code, const std::string& what);

// Throws the invalid-pointer error for an operation on an empty wrapper or list.
[[noreturn]] void RaiseInvalidPointer(const char* operation);

// The system's words for a result code, as a failed node removal shows them.
std::wstring ErrorText(std::uint32_t code);

}  // namespace kestrix::detail
