#include "tools/scratch.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrix::tool {
namespace {

namespace fs = std::filesystem;

// The name has stayed what it was when only workbooks used the folder, so that folders left
// by earlier versions are cleared too.
constexpr std::string_view kScratchPrefix = "kestrix-xlsx-";

#ifndef _WIN32
// A run holds a lock on its scratch folder for as long as it lives; the lock ends with the
// process, so a folder nobody holds a lock on is left by a run that was killed.
int LockFolder(const fs::path& folder, bool wait) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the scratch folders of this user's killed runs. A folder younger than a minute is
// left alone: its run may not have taken its lock yet.
void RemoveDeadScratchFolders(const fs::path& base) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (folder.filename().string().rfind(kScratchPrefix, 0) != 0) continue;
        struct stat st{};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(folder, timeError);
        if (timeError || now - written < std::chrono::minutes(1)) continue;
        const int fd = LockFolder(folder, false);
        if (fd < 0) continue;  // a live run holds it
        std::error_code removeError;
        fs::remove_all(folder, removeError);
        ::close(fd);
    }
}
#endif

}  // namespace

ScratchFolder::ScratchFolder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
#ifndef _WIN32
    RemoveDeadScratchFolders(base);
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x", kScratchPrefix.data(), static_cast<unsigned>(random()));
        std::error_code ec;
        if (fs::create_directory(base / name, ec)) {
            path_ = base / name;
            fs::permissions(path_, fs::perms::owner_all, ec);
#ifndef _WIN32
            lock_ = LockFolder(path_, true);
#endif
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder in " + base.string());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
#ifndef _WIN32
    if (lock_ >= 0) ::close(lock_);
#endif
}

}  // namespace kestrix::tool
