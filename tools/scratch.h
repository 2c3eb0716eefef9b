// A folder of the tool's own in the system's temporary folder, for files the library or the
// workbook writer can only take by name (a workbook being made, a data file read from
// standard input). It goes with its object; one left by a killed run is removed by a later one.
#pragma once

#include <filesystem>

namespace kestrix::tool {

class ScratchFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
#ifndef _WIN32
    int lock_ = -1;
#endif
};

}  // namespace kestrix::tool
