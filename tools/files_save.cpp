// Writing the tool's outputs and data files with the library's save and lock, the same
// routine on every system.
#include "commands.h"
#include "files.h"
#include "folio_model.h"

#include "file_io.h"

#include <kestrix/kestrix.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace kestrix::tool {
namespace {

// The folder a path's file would go in exists.
bool FolderExists(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    if (parent.empty()) return true;
    std::u8string folder = parent.u8string();
    return KindOf(std::string(folder.begin(), folder.end())) == PathKind::kFolder;
}

// A link the system's protection of links in shared folders would not follow is not written
// through, nor is anything made where it points.
void RefusePlantedLink(const std::string& path) {
    if (kestrix::detail::LinkRefused(path))
        throw ToolError(path, "is a link that another user made in a shared folder; not followed, nothing written");
}

}  // namespace

void WriteOutput(const std::string& path, const std::string& bytes) {
    if (path.empty() || path == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw ToolError("-", "cannot write standard output");
        return;
    }
    RefusePlantedLink(path);
    PathKind kind = KindOf(path);
    if (kind == PathKind::kFolder) throw ToolError(path, "is a folder, not a file");
    // A device or a pipe (/dev/stdout, a named pipe) cannot be replaced: write into it.
    if (kind == PathKind::kFile && IsDevice(path)) return WriteDevice(path, bytes);
    if (!kestrix::detail::MayReplace(path)) throw ToolError(path, "the file is read-only for you; left as it is");
    if (!kestrix::detail::SaveFileAtomically(path, bytes)) throw ToolError(path, "cannot write: " + SystemError());
}

void WriteFolioFile(BcStTtInfo& folio, const std::string& path) {
    std::wstring wpath;
    try {
        wpath = kestrix::FromUtf8(path);
    } catch (const BcStXmlError&) {
        throw ToolError(path, "the path is not valid UTF-8");
    }
    RefusePlantedLink(path);
    if (KindOf(path) == PathKind::kFolder) throw ToolError(path, "is a folder, not a file");
    if (KindOf(path) == PathKind::kMissing && !FolderExists(path)) throw ToolError(path, "its folder does not exist");
    if (!kestrix::detail::MayReplace(path)) throw ToolError(path, "the data file is read-only for you; left as it is");

    BcStDataFileLock lock(wpath);
    if (!lock.IsLocked())
        throw ToolError(path, "another program kept the data file locked; left as it is, try again later");
    const bool exists = !lock.MadeFile() && KindOf(path) == PathKind::kFile;
    std::string old;
    if (exists) {
        std::string why = DiagnoseDataFile(path);
        if (!why.empty()) throw ToolError(path, why + "; left as it is");
        old = ReadInput(path);
    }
    folio.Init(wpath, L"");
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(path, e.what());
    }
    if (!written || !HoldsFolio(wpath, folio)) {
        // Still under the lock: what was there goes back, a new file goes.
        if (exists) {
            kestrix::detail::SaveFileAtomically(path, old);
        } else {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
        }
        throw ToolError(path, "the data file could not be written; left as it was");
    }
}

}  // namespace kestrix::tool
