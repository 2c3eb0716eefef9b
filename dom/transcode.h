// Decoding of a named encoding into UTF-8: the one piece of encoding work that is the
// operating system's (iconv on POSIX, the code pages on Windows).
#pragma once

#include <string>
#include <string_view>

namespace kestrix::detail {

// Decodes bytes from the encoding called from (a name as XML writes it, or one of
// UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE) into UTF-8. known is false when this system has
// no such encoding. Returns false when the bytes are not valid in it (lone surrogates and
// values above U+10FFFF included); out then holds the text decoded before the fault.
bool TranscodeToUtf8(std::string_view bytes, const char* from, std::string& out, bool& known);

// Decodes bytes as code page 936 where it defines a byte sequence (0x80 is the euro sign)
// and as GB18030 beyond it, into UTF-8. Returns false as TranscodeToUtf8 does.
bool TranscodeCp936ToUtf8(std::string_view bytes, std::string& out);

// False where GB18030 can be decoded only as far as its two-byte part (GBK): a Windows
// without code page 54936, as wine is. Its four-byte characters are then refused.
bool DecodesAllOfGb18030();

}  // namespace kestrix::detail
