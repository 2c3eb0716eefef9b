/*
 * Puts an error code into the exception twice, as a number for callers and as text after the
 * message, for example "(0x80004005)".
 */
#include "xml/errors.h"

#include <cstdio>

BcStXmlError::BcStXmlError(std::uint32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
BcStXmlError::~BcStXmlError() = default;

namespace kestrix::detail {

void RaiseXmlError(std::uint32_t code, const std::string& what) {
    // "0x", eight digits and the closing zero need 11 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    throw BcStXmlError(code, what + " (" + hex + ")");
}

void RaiseInvalidPointer(const char* operation) {
    RaiseXmlError(BcStXmlError::kInvalidPointer, std::string(operation) + ": no document or node to work on");
}

}  // namespace kestrix::detail
