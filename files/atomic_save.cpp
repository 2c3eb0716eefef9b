// The atomic save, written once over the steps each system gives (system.h), and the
// following of links that decides which file a save writes.
//
// A save never writes into the file it replaces: a crash at any moment leaves either the
// old file or the new one under the name. Every system call of a save that can be made to
// fail goes through CurrentFileOps(), so that tests can make each one fail.
#include "file_io.h"
#include "held_locks.h"
#include "keep_errno.h"
#include "last_failure.h"
#include "own_changes.h"
#include "save_content.h"
#include "system.h"
#include "temp_names.h"

#include <cerrno>

namespace kestrix::detail {

bool ResolveLinks(const std::string& path, std::string& out) {
    bool refused = false;
    return os::Resolve(path, out, refused);
}

bool LinkRefused(const std::string& utf8Path) {
    std::string target;
    bool refused = false;
    return !utf8Path.empty() && !os::Resolve(utf8Path, target, refused) && refused;
}

namespace {
void RecordRefusedLink(const std::string& utf8Path) {
    SetFailure(FailureCause::kPathRefused, utf8Path, EACCES, "a link that another user made in a shared folder is not followed");
    errno = EACCES;
}
}  // namespace

bool RefuseLink(const std::string& utf8Path) {
    if (!LinkRefused(utf8Path)) return false;
    RecordRefusedLink(utf8Path);
    return true;
}

// Hard links: the rename gives the path a new file, so other names of the old file keep
// the old content. Writing into the shared file instead would tear it on a crash, and a
// data file is not expected to have several names.
bool SaveFileAtomically(const std::string& utf8Path, const SaveContent& content) {
    const FileOps& ops = CurrentFileOps();
    std::string target;
    if (utf8Path.empty()) return false;
    if (bool refused = false; !os::Resolve(utf8Path, target, refused)) {
        if (refused) RecordRefusedLink(utf8Path);
        return false;
    }
    const std::string dir = os::DirName(target);
    const std::string name = os::BaseName(target);
    if (name.empty() || name == "." || name == "..") return (errno = EISDIR, false);

    os::SaveTarget old;
    if (!os::ExamineTarget(target, old)) return false;
    // A lock this thread holds on the file moves to the new file with the rename.
    HeldLock* held = old.identified ? FindHeldLock(old.device, old.file) : nullptr;
    if (!held && FindHeldLockByName(target)) {
        errno = EBUSY;
        return false;
    }
    if (held && !held->exclusive) held = nullptr;

    const std::string prefix = TempPrefix(name);
    os::RemoveStrayTemporaries(ops, dir, prefix);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = os::Join(dir, TempName(prefix, ThisProcess(), os::RandomValue()));
        fd = os::OpenTemporary(ops, temp, old.exists);
        if (fd < 0 && errno != EEXIST) {
            // A folder where this user may not create files, holding a file he may write.
            if (old.exists && (errno == EACCES || errno == EPERM))
                return os::WriteInPlace(ops, target, content, held);
            return false;
        }
        if (fd >= 0 && !os::ClaimTemporary(fd, temp)) {
            ops.close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    long long carrier = -1;

    auto fail = [&](bool open) {
        KeepErrno keep;
        if (open) ops.close(fd);
        os::CloseLock(carrier);
        ops.unlink(temp.c_str());
        return false;
    };

    FileVersion saved;
    if (!WriteTemporary(ops, fd, content, held ? &saved : nullptr, fail)) return fail(true);
    if (!os::KeepMetadata(fd, old)) return fail(true);
    if (ops.fsync(fd) != 0) return fail(true);
    if (held && !os::CarryLock(fd, temp, carrier)) return fail(true);
    if (ops.close(fd) != 0) return fail(false);
    if (!os::MoveOver(ops, temp, target, held)) return fail(false);
    if (held) {
        os::CloseLock(held->handle);  // whoever waits on the old file looks again
        held->handle = carrier;
        os::IdentifyMoved(carrier, target, *held);
        RecordOwnSave(target, held->version, saved);
    }
    // The new content is in place now; a failed folder flush still reports false, as the
    // rename may not survive a crash.
    return os::FlushFolder(ops, dir);
}

bool SaveFileAtomically(const std::string& utf8Path, std::string_view bytes) {
    return SaveFileAtomically(utf8Path, [bytes](SaveOutput& out) {
        out.Write(bytes.data(), bytes.size());
        return true;
    });
}

}  // namespace kestrix::detail
