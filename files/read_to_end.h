// Reading an open file whole into a string, with room made first: what the reads of each
// system share.
#pragma once

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>

namespace kestrix::detail {

// Reads an open file into out, at most limit bytes (the size it had when opened), with room
// for them made first:
// readChunk(buffer, size, got) reads at most size bytes, setting got (0 at the end), and
// returns false with err set on a failure. On any failure (ENOMEM when out cannot grow) out
// is freed and false returned; closing the file is the caller's.
template <class ReadChunk>
bool ReadToEnd(std::string& out, std::size_t limit, int& err, ReadChunk&& readChunk) {
    err = 0;
    try {
        // Read straight into the string, sized for the whole file, in pieces of at most 1 MiB.
        // Bytes appended while the file is read are left out: the file is read as it was opened.
        constexpr std::size_t kPiece = 1 << 20;
        out.resize(limit);
        std::size_t have = 0;
        for (std::size_t got = 0; have < limit; have += got) {
            const std::size_t want = limit - have < kPiece ? limit - have : kPiece;
            if (!readChunk(out.data() + have, want, got) || got == 0) break;
        }
        out.resize(have);
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    if (err == 0) return true;
    std::string().swap(out);
    return false;
}

}  // namespace kestrix::detail
