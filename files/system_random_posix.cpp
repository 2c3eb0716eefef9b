// Random bytes from the kernel.
#include "files/process_key.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

namespace kestrix::detail {

// Fills out with n random bytes, by getrandom on Linux first, then from /dev/urandom for whatever
// is still lacking. got runs on across both loops, so bytes already delivered are kept.
bool SystemRandomBytes(unsigned char* out, std::size_t n) {
    std::size_t got = 0;
#if defined(__linux__)
    while (got < n) {
        // A call may deliver fewer bytes than asked, or be interrupted by a signal, hence the
        // loop.
        const ssize_t r = ::getrandom(out + got, n - got, 0);
        if (r > 0) got += static_cast<std::size_t>(r);
        else if (r < 0 && errno == EINTR) continue;
        else break;
    }
    if (got == n) return true;
#endif
    // Kernels without getrandom, and other systems.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r > 0) got += static_cast<std::size_t>(r);
        else if (r < 0 && errno == EINTR) continue;
        else break;
    }
    ::close(fd);
    return got == n;
}

}  // namespace kestrix::detail
