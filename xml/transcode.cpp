// Named encodings through the C library's iconv.
#include "xml/transcode.h"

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

bool DecodesAllOfGb18030() { return true; }

}  // namespace kestrix::detail
