// Encodings of XML files: a byte-order mark decides, else the declaration's
// "encoding"; everything is turned into UTF-8 before pugixml sees it.
#pragma once

#include <string>
#include <string_view>

namespace kestrix::detail {

// Converts a file's bytes to UTF-8 (without BOM). On failure returns false and says why
// in reason (an unknown encoding, or bytes not valid in the encoding). GB2312 and GBK are
// decoded as GB18030. Bytes that end up as UTF-8 are checked to be valid UTF-8.
// On failure out holds the text decoded before the fault, so that the caller can say
// where it is.
bool DecodeToUtf8(std::string_view bytes, std::string& out, std::string& reason);

// The same where the bytes are, for the loader: a file in UTF-8 is not copied (a UTF-8
// byte-order mark is taken off), one in another encoding is replaced by its UTF-8 form.
// What ends up as UTF-8 is not checked to be valid: the caller does that (the
// well-formedness check does it in its pass) and says invalid bytes are not valid in from.
// On failure text holds what DecodeToUtf8's out would.
bool DecodeToUtf8InPlace(std::string& text, std::string& from, std::string& reason);

}  // namespace kestrix::detail
