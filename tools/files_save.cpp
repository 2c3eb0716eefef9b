// Writing the tool's outputs and data files with the library's save and lock, the same
// routine on every system.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/scratch.h"
#include "tools/wait_notice.h"

#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/file_version.h"

#include <kestrix/kestrix.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <variant>

namespace kestrix::tool {
namespace {

// Goes through u8string because a path made from a plain std::string is read in the system's own
// narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

// The folder a path's file would go in exists.
bool FolderExists(const std::string& path) {
    std::filesystem::path parent = FsPath(path).parent_path();
    // A bare name such as "data.xml" has no parent and goes into the current folder.
    if (parent.empty()) return true;
    std::u8string folder = parent.u8string();
    // For "out/data.xml" this looks at "out": a missing "out", or a file of that name, gives
    // false.
    return KindOf(std::string(folder.begin(), folder.end())) == PathKind::kFolder;
}

// A link the system's protection of links in shared folders would not follow is not written
// through, nor is anything made where it points.
void RefusePlantedLink(const std::string& path) {
    if (kestrix::detail::LinkRefused(path))
        throw ToolError(path, "is a link that another user made in a shared folder; not followed, nothing written");
}

std::string Utf8Of(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The same folio: one GUID (letter case aside), or one number where neither has a GUID.
bool SameFolio(const BcStTtInfo& stored, const std::wstring& guid, const std::wstring& number) {
    // One GUID on either side is enough to decide by GUID alone: a stored folio without one and a
    // JSON with one are two folios, even when both have number 7.
    if (!stored.fileGuid.empty() || !guid.empty()) return kestrix::EqualsNoCase(stored.fileGuid, guid);
    return kestrix::EqualsNoCase(stored.number, number);
}

// The folio as the replacement says, written through the record that read the file: a folio
// never read keeps the drawings already in the file, and this write replaces them; what no
// field holds (another program's properties) stays.
void TakeContent(BcStTtInfo& read, const BcStTtInfo& replacement) {
    // FolioFields leaves ztSelText out and knows nothing of the drawings, so the three lines after
    // the loop copy the rest by hand. A member added outside the field table needs its own line
    // here, or the stored value survives the replacement.
    for (const Field<BcStTtInfo>& f : FolioFields()) CopyField(f, replacement, read);
    read.withZtSel = replacement.withZtSel;
    read.ztSelText = replacement.ztSelText;
    read.files = replacement.files;
}

std::string FolioName(const BcStTtInfo& folio) {
    return U8(folio.number) + (folio.name.empty() ? "" : " (" + U8(folio.name) + ")");
}

// Milliseconds by the steady clock, so that setting the system time during a wait does not change
// the result.
long long Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct InputFile::Scratch {
    ScratchFolder folder;
};

InputFile::InputFile(const std::string& path) : local_(path) {
    // For a named file scratch_ stays null and path() gives back the name as it came.
    if (path != "-") return;
    // Standard input can be read only once; the copy lets callers open and read it by name as
    // often as they need. It is read before the folder is made, so a failed read leaves no folder
    // to clear away.
    std::string bytes = ReadInput("-");
    // Held by a member, so the folder object is destroyed even when the save below throws and
    // ~InputFile does not run.
    scratch_ = std::make_unique<Scratch>();
    local_ = Utf8Of(scratch_->folder.path() / "standard-input.xml");
    if (!kestrix::detail::SaveFileAtomically(local_, bytes))
        throw ToolError("-", "cannot keep standard input in a scratch file: " + SystemError());
}

// Defined here, where Scratch is complete: the unique_ptr cannot delete the type the header only
// declares.
InputFile::~InputFile() = default;

void WriteOutput(const std::string& path, const std::string& bytes, bool binary) {
    if (path.empty() || path == "-") {
        if (binary && IsTerminal(stdout))
            throw ToolError("-", "a workbook is no text for a terminal: give a file with -o, or send it into a pipe", 2);
        // The stream functions need not set errno when they fail. Zero still standing afterwards
        // selects the message without a system text, instead of one left by an earlier call.
        errno = 0;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        // The count from fwrite is not needed: a short write sets the stream's error mark, which
        // ferror reports. The flush brings out failures that show only when buffered bytes leave,
        // such as a full disk.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw ToolError("-", errno != 0 ? "cannot write standard output: " + SystemError() : "cannot write standard output");
        return;
    }
    RefusePlantedLink(path);
    PathKind kind = KindOf(path);
    // kMissing and kOther go on from here; a path that cannot be looked at is left to the save,
    // whose error then gives the reason.
    if (kind == PathKind::kFolder) throw ToolError(path, "is a folder, not a file");
    // A device or a pipe (/dev/stdout, a named pipe) cannot be replaced: write into it.
    if (kind == PathKind::kFile && IsDevice(path)) return WriteDevice(path, bytes);
    if (kind == PathKind::kMissing && !FolderExists(path)) throw ToolError(path, "its folder does not exist; nothing written");
    if (!kestrix::detail::MayReplace(path)) throw ToolError(path, "the file is read-only for you; left as it is");
    if (!kestrix::detail::SaveFileAtomically(path, bytes)) {
        // Kept because FolderProblem makes system calls of its own that may change errno; it is
        // put back before SystemError reads it.
        const int err = errno;
        std::string why = kind == PathKind::kMissing ? FolderProblem(path) : std::string();
        if (!why.empty()) throw ToolError(path, "cannot make a file in its folder: " + why + "; nothing written");
        errno = err;
        throw ToolError(path, "cannot write: " + SystemError() + "; left as it was");
    }
}

bool IsDataFileOutput(const std::string& path) {
    // Devices and pipes are turned away before the load, which would otherwise take bytes from
    // them or wait for some.
    if (path.empty() || path == "-" || KindOf(path) != PathKind::kFile || IsDevice(path)) return false;
    BcStDomXmlDocument doc;
    try {
        if (!doc.Load(kestrix::FromUtf8(path))) return false;
    } catch (const BcStXmlError&) {
        return false;
    }
    return BcStDomXmlNode(doc.SelectSingleNode(L"VORLA"), 1).IsValid() != 0;
}

// The size in decimal, a colon and the hash as 16 hex digits: 1234 bytes with hash 0xabc give
// "1234:0000000000000abc". WriteFolioFile compares this text as it stands, so a change of form
// makes each JSON exported before look out of date. The longest result is 37 characters and the
// final zero.
std::string VersionText(const std::string& bytes) {
    const kestrix::detail::FileVersion v = kestrix::detail::VersionOf(bytes);
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%016" PRIx64, v.size, v.hash);
    return text;
}

BcStTtInfo ReadFolioWithVersion(const std::string& path, std::string& version) {
    if (path == "-") {
        // The scratch copy is this call's own, so one read of the folio and one of the bytes agree
        // without the loop below.
        InputFile in(path);
        BcStTtInfo folio = ReadFolioFile(in.path(), "-");
        version = VersionText(ReadInput(in.path()));
        return folio;
    }
    // A write between the reads would give the folio of one version and the bytes of another.
    for (int attempt = 0;; ++attempt) {
        const std::string before = VersionText(ReadInput(path));
        BcStTtInfo folio = ReadFolioFile(path);
        version = VersionText(ReadInput(path));
        if (version == before) return folio;
        // Attempts count from 0, so the fifth one that sees a change gives up.
        if (attempt == 4) throw ToolError(path, "changes all the time while it is read; try again when it holds still");
    }
}

// On return folio may be another record than the caller passed: where the file already held a
// folio, it is the stored one with the caller's content taken over.
void WriteFolioFile(BcStTtInfo& folio, const std::string& path, const FolioWriteChecks& checks) {
    if (path == "-") {
        // A new data file, made aside and then written to standard output.
        ScratchFolder scratch;
        const std::string made = Utf8Of(scratch.path() / "data.xml");
        try {
            // Goes one level deep only, since the scratch path is never "-".
            WriteFolioFile(folio, made, checks);
        } catch (const ToolError& e) {
            // Thrown again under "-", with its status kept, so that the error is not reported
            // against the scratch file.
            throw ToolError("-", e.what(), e.status());
        }
        // Reached only after a complete write, so a failure above sends nothing to standard
        // output.
        WriteOutput("-", ReadInput(made));
        return;
    }
    std::wstring wpath;
    try {
        wpath = kestrix::FromUtf8(path);
    } catch (const BcStXmlError&) {
        throw ToolError(path, "the path is not valid UTF-8");
    }
    RefusePlantedLink(path);
    const PathKind kind = KindOf(path);
    if (kind == PathKind::kFolder) throw ToolError(path, "is a folder, not a file");
    if (kind == PathKind::kMissing && !FolderExists(path)) throw ToolError(path, "its folder does not exist");
    // These checks stand before the lock because taking it may itself make the file.
    if (kind == PathKind::kMissing) {
        if (std::string why = FolderProblem(path); !why.empty())
            throw ToolError(path, "cannot make a file in its folder: " + why + "; nothing written");
    }
    if (!kestrix::detail::MayReplace(path)) throw ToolError(path, "the data file is read-only for you; left as it is");
    if (folio.files.GetSize() > kestrix::kMaxFolioEntries)
        throw ToolError(path, "the folio has " + std::to_string(folio.files.GetSize()) + " drawings, more than the " +
                                  TooManyDrawingsLimit() + " a data file holds; left as it is");

    // Declared outside the block so that the lock lasts until the function returns or throws,
    // while the notice ends with the wait.
    std::unique_ptr<BcStDataFileLock> lock;
    const auto start = std::chrono::steady_clock::now();
    {
        WaitNotice notice(path);
        lock = std::make_unique<BcStDataFileLock>(wpath);
    }
    if (!lock->IsLocked()) {
        std::string why = LibraryCause();
        if (why.empty()) why = LockedText(Since(start));
        throw ToolError(path, why + "; left as it is, try again when it is done");
    }
    // Looked at again, since another program may have made or removed the file during the wait. A
    // file the lock made itself counts as new and is removed on failure.
    const bool exists = !lock->MadeFile() && KindOf(path) == PathKind::kFile;
    std::string old;
    if (exists) {
        // Under this thread's lock the library waits for nobody: no notice needed.
        std::string why = DiagnoseDataFile(path, false);
        if (!why.empty()) throw ToolError(path, why + "; left as it is");
        // Read under the lock and used twice: for the version check, and to put the file back when
        // the write fails.
        old = ReadInput(path);
        BcStTtInfo stored;
        stored.Init(wpath, L"");
        // Zero means the file gave no folio; the checks are then passed over and the caller's
        // record is written as it is.
        if (stored.GetDataFromFile() != 0) {
            if (!checks.replaceFolio)
                throw ToolError(path, "already holds the folio " + FolioName(stored) + "; left as it is (--force replaces it)");
            const bool same = SameFolio(stored, checks.exportedGuid, checks.exportedNumber);
            if (checks.checkAsImport && !same)
                throw ToolError(path, "holds another folio, " + FolioName(stored) + ", not " + FolioName(folio) +
                                          " of this JSON; left as it is (import --force replaces it)");
            if (checks.checkAsImport && !checks.exportedVersion)
                throw ToolError(path, "holds this folio, and the JSON has no dataFileVersion, so whether the file "
                                      "changed since the export cannot be told; left as it is: export it again (and "
                                      "keep that key), or import with --force to write it all the same");
            if (checks.exportedVersion && same && VersionText(old) != *checks.exportedVersion)
                throw ToolError(path, "changed since the export that made this JSON (someone else wrote it meanwhile); "
                                      "left as it is: export it again and make the change there, or import with "
                                      "--force to write this JSON over that change");
            TakeContent(stored, folio);
            folio = std::move(stored);
        }
    }
    folio.Init(wpath, L"");
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(path, e.what());
    }
    std::string why;
    // Asked before the put-back below, which calls into the library again.
    if (!written) why = LibraryCause();
    // A write reported as done still has to read back as the same folio.
    if (!written || !HoldsFolio(wpath, folio)) {
        // Still under the lock: what was there goes back, a new file goes.
        if (exists) {
            kestrix::detail::SaveFileAtomically(path, old);
        } else {
            std::error_code ec;
            // The error_code form keeps a failed removal from throwing in place of the reason
            // given below.
            std::filesystem::remove(FsPath(path), ec);
        }
        if (why.empty() && !exists) {
            if (std::string folder = FolderProblem(path); !folder.empty()) why = "cannot make a file in its folder: " + folder;
        }
        if (why.empty()) why = "the data file could not be written";
        throw ToolError(path, why + "; left as it was");
    }
}

}  // namespace kestrix::tool
