// Named encodings through the C library's iconv.
#include "dom/transcode.h"

#include <cerrno>
#include <iconv.h>

namespace kestrix::detail {

bool TranscodeToUtf8(std::string_view b, const char* from, std::string& out, bool& known) {
    iconv_t cd = iconv_open("UTF-8", from);
    known = cd != reinterpret_cast<iconv_t>(-1);
    out.clear();
    if (!known) return false;
    out.resize(b.size() + b.size() / 2 + 16);
    char* in = const_cast<char*>(b.data());  // iconv does not write through it
    std::size_t inLeft = b.size();
    std::size_t used = 0;
    bool ok = true;
    // The bytes, then (null input) the end of a shift state for encodings that have one.
    for (bool flush = false;;) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = flush ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ: a byte the encoding does not allow; EINVAL: a sequence cut short at the end.
            ok = false;
            break;
        }
        if (flush) break;
        flush = true;
    }
    iconv_close(cd);
    out.resize(used);
    return ok;
}

bool TranscodeCp936ToUtf8(std::string_view b, std::string& out) {
    out.clear();
    iconv_t page = iconv_open("UTF-8", "CP936");
    iconv_t gb = iconv_open("UTF-8", "GB18030");
    const auto none = reinterpret_cast<iconv_t>(-1);
    if (page == none || gb == none) {
        if (page != none) iconv_close(page);
        if (gb != none) iconv_close(gb);
        bool known = false;
        return TranscodeToUtf8(b, "GB18030", out, known);
    }
    out.resize(b.size() + b.size() / 2 + 16);
    char* in = const_cast<char*>(b.data());  // iconv does not write through it
    std::size_t inLeft = b.size();
    std::size_t used = 0;
    bool ok = true;
    while (inLeft > 0) {
        if (out.size() - used < 16) out.resize(out.size() * 2);
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = iconv(page, &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A sequence code page 936 does not define: one GB18030 character (four bytes when
        // the second is a digit, else two, or the single byte), or the end of the valid part.
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
        std::size_t length = 1;
        if (at(0) >= 0x81 && at(0) <= 0xFE && inLeft >= 2) length = at(1) >= 0x30 && at(1) <= 0x39 ? 4 : 2;
        if (length > inLeft) length = inLeft;
        std::size_t part = length;
        if (out.size() - used < 16) out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
        r = iconv(gb, &in, &part, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r == static_cast<std::size_t>(-1) || part != 0) {
            ok = false;
            break;
        }
        inLeft -= length;
    }
    iconv_close(page);
    iconv_close(gb);
    out.resize(used);
    return ok;
}

bool DecodesAllOfGb18030() { return true; }

}  // namespace kestrix::detail
