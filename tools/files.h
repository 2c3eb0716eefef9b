// Files of the tool: reading an input whole, writing an output so that a failure leaves the
// target as it was, and writing a folio into a data file the same way. Paths are UTF-8.
// Files are saved by the library's own save (files_save.cpp); files.cpp holds what is left
// for POSIX systems, files_win.cpp the same for Windows.
#pragma once

#include <kestrix/folio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kestrix::tool {

// What a path names; other for one that cannot be looked at.
enum class PathKind { kMissing, kFolder, kFile, kOther };
PathKind KindOf(const std::string& path);

// The bytes of path; "-" reads standard input. Throws ToolError when it cannot be read.
std::string ReadInput(const std::string& path);

// Writes bytes to standard output when path is empty or "-", into a device or pipe as it is;
// binary bytes (a workbook) are refused for a terminal;
// otherwise with the library's save (a temporary beside path renamed over it; an existing
// file keeps its permission bits, a symbolic link, also one to no file yet, keeps pointing at
// the file it names). A file this user may not write is never replaced. Throws ToolError;
// the target then keeps its bytes.
void WriteOutput(const std::string& path, const std::string& bytes, bool binary = false);

// True when output to path (empty or "-" for standard output) lands in a regular file, as
// opposed to a pipe, a terminal or another device.
bool OutputIsFile(const std::string& path);

// A data file to read by name: path itself, or for "-" a copy of standard input in a scratch
// folder of its own, which goes with the object.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // The name to read by.
    const std::string& path() const { return local_; }

private:
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
    std::string local_;
};

// What a write of the folio into a data file checks before it writes.
struct FolioWriteChecks {
    // The folio's GUID and number and the data file's version as an export saw them: an
    // existing file holding the same folio (same GUID, or same number where neither has one)
    // must still be at that version.
    std::optional<std::string> exportedVersion;
    std::wstring exportedGuid;
    std::wstring exportedNumber;
    // An existing data file that holds a folio is replaced only when set.
    bool replaceFolio = true;
    // What an import checks unless forced: the file holds no other folio, and a JSON without
    // exportedVersion is not written over a folio (whether it changed since cannot be told).
    bool checkAsImport = false;
};

// Writes folio into the data file at path through the library, holding the data file's lock
// from the check of the old file to the read-back of the new one, so that no other program
// comes between. A missing path is created ("-": a new data file written to standard output);
// an existing path must be a data file this user may write that passes checks (its other
// sections are kept). Throws ToolError, leaving path as it was.
void WriteFolioFile(BcStTtInfo& folio, const std::string& path, const FolioWriteChecks& checks = {});

// The version of a data file's bytes as export writes it into the JSON.
std::string VersionText(const std::string& bytes);

// The folio of the data file at path with the version of the bytes it was read from (read
// again until the file holds still across the read).
BcStTtInfo ReadFolioWithVersion(const std::string& path, std::string& version);

// What each system supplies to the above: the text of the last system error, whether path
// names a device or pipe, and a plain write into one.
std::string SystemError();
bool IsDevice(const std::string& path);
void WriteDevice(const std::string& path, const std::string& bytes);

// True when path names a file that loads as XML with the data files' root element, so that
// an output written there would replace a data file.
bool IsDataFileOutput(const std::string& path);

// True when a and b name the same file (through links or as two names of one file).
bool SameFile(const std::string& a, const std::string& b);

// True when another program (or another open of this one) holds a lock on the file at path
// that keeps a reader out now. Never waits.
bool HeldByAnother(const std::string& path);

// Why the file at path cannot be opened for reading ("permission denied"), or empty when it can.
std::string OpenProblem(const std::string& path);

// Why a new file cannot be made in the folder of path, or empty when it can (or the folder
// cannot be looked at).
std::string FolderProblem(const std::string& path);

// True when stream is a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace kestrix::tool
