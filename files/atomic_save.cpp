// The atomic save, written once over the steps each system gives (system.h), and the
// following of links that decides which file a save writes.
//
// A save never writes into the file it replaces: a crash at any moment leaves either the
// old file or the new one under the name. Every system call of a save that can be made to
// fail goes through CurrentFileOps(), so that tests can make each one fail.
#include "files/atomic_save.h"

#include "files/file_io.h"
#include "files/held_locks.h"
#include "files/keep_errno.h"
#include "files/last_failure.h"
#include "files/own_changes.h"
#include "files/save_content.h"
#include "files/system.h"
#include "files/temp_names.h"

#include <cerrno>

namespace kestrix::detail {
namespace {

thread_local bool tOvertaken = false;

// The save found the name holding another file than the one this thread locked and loaded:
// nothing is published, and the caller may load again and redo its change.
bool Overtaken(const std::string& target) {
    tOvertaken = true;
    SetFailure(FailureCause::kChangedSinceRead, target, 0, "another program replaced the file while this write ran");
    errno = EAGAIN;
    return false;
}

// Whether the file at path is the one held was taken on, holding what was loaded under it (the
// empty file made for the lock, when nothing was).
bool AsLoaded(const std::string& path, const HeldLock& held) {
    os::FileIdentity id;
    if (!os::IdentityOfPath(path, id) || id.device != held.device || id.file != held.file) return false;
    const FileVersion expected = held.version.known ? held.version : held.created ? VersionOf({}) : FileVersion{};
    if (!expected.known) return true;  // nothing was read under the lock: its file is what counts
    FileVersion now;
    return os::VersionOfPath(path, now) && now == expected;
}

bool Unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

enum class Published { kDone, kFailed, kOvertaken };

// Whether the file at path is the open file carrier.
bool IsOurs(const std::string& path, long long carrier) {
    os::FileIdentity named, ours;
    return os::IdentityOfPath(path, named) && os::IdentityOfOpen(carrier, ours) && named.device == ours.device &&
           named.file == ours.file;
}

// Gives the written temporary the name target. Under a lock on the file loaded, only while the
// name still holds that file: by exchange where the system has one (what comes out must be the
// loaded file, else it goes back), else by a check just before the rename. For a name that held
// no file, only while it still holds none: by a second name or a rename that replaces nothing,
// which fail when it is taken.

Published Publish(const FileOps& ops, const std::string& temp, const std::string& target, HeldLock* held,
                  long long carrier) {
    if (!held) return os::MoveOver(ops, temp, target, held) ? Published::kDone : Published::kFailed;
    if (held->absent) {
        if (ops.link(temp.c_str(), target.c_str()) == 0) {
            ops.unlink(temp.c_str());  // a name left here is a stray that a later save removes
            return Published::kDone;
        }
        // Without second names (Windows), a rename that replaces no file made meanwhile.
        if (Unsupported(errno) && ops.renameNew(temp.c_str(), target.c_str()) == 0) return Published::kDone;
        os::FileIdentity id;
        if (errno == EEXIST || ((Unsupported(errno) || errno == EPERM) && os::IdentityOfPath(target, id))) {
            ops.unlink(temp.c_str());
            return Published::kOvertaken;
        }
        if (!Unsupported(errno) && errno != EPERM) return Published::kFailed;
        return os::MoveOver(ops, temp, target, nullptr) ? Published::kDone : Published::kFailed;
    }
    // A file put there already is seen without the exchange, which would show ours in its
    // place for a moment.
    os::FileIdentity now;
    if (!os::IdentityOfPath(target, now) || now.device != held->device || now.file != held->file) {
        ops.unlink(temp.c_str());
        return Published::kOvertaken;
    }
    if (ops.exchange(temp.c_str(), target.c_str()) == 0) {
        if (AsLoaded(temp, *held)) {
            ops.unlink(temp.c_str());  // the old file; left, it is a stray a later save removes
            return Published::kDone;
        }
        // Someone put another file under the name: it goes back, and ours is dropped (unless a
        // third writer's file took its place meanwhile: that one is left as it is).
        if (ops.exchange(temp.c_str(), target.c_str()) == 0 && IsOurs(temp, carrier)) ops.unlink(temp.c_str());
        return Published::kOvertaken;
    }
    if (!Unsupported(errno)) return Published::kFailed;
    if (!AsLoaded(target, *held)) {
        ops.unlink(temp.c_str());
        return Published::kOvertaken;
    }
    return os::MoveOver(ops, temp, target, held) ? Published::kDone : Published::kFailed;
}

}  // namespace

bool LastSaveOvertaken() { return tOvertaken; }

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
namespace {
bool SaveAtomically(const std::string& utf8Path, const SaveContent& content) {
    const FileOps& ops = CurrentFileOps();
    std::string target;
    tOvertaken = false;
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
    if (!held) {
        // Locked by name, but the name holds another file now (or one where it held none).
        held = FindHeldLockByName(target);
        if (held && !(held->absent && !old.exists)) return Overtaken(target);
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
    switch (Publish(ops, temp, target, held, carrier)) {
        case Published::kDone: break;
        case Published::kFailed: return fail(false);
        case Published::kOvertaken:
            os::CloseLock(carrier);
            return Overtaken(target);
    }
    if (held) {
        os::CloseLock(held->handle);  // whoever waits on the old file looks again
        held->handle = carrier;
        held->absent = false;
        os::IdentifyMoved(carrier, target, *held);
        RecordOwnSave(target, held->version, saved);
    }
    // The new content is in place now; a failed folder flush still reports false, as the
    // rename may not survive a crash.
    return os::FlushFolder(ops, dir);
}

}  // namespace

bool SaveFileAtomically(const std::string& utf8Path, const SaveContent& content) {
    if (SaveAtomically(utf8Path, content)) return true;
    // Told here, where errno still holds the step that failed; a cause a step already
    // recorded (a refused link, a file replaced meanwhile) stays the one told.
    KeepErrno keep;
    SetSystemFailure(utf8Path, errno, true);
    return false;
}

bool SaveFileAtomically(const std::string& utf8Path, std::string_view bytes) {
    return SaveFileAtomically(utf8Path, [bytes](SaveOutput& out) {
        out.Write(bytes.data(), bytes.size());
        return true;
    });
}

}  // namespace kestrix::detail
