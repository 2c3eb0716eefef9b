// Helpers shared by the test programs: a scratch folder, whole-file reads and writes,
// the fixture folder, and a message box that records what it was shown.
#pragma once

#include <kestrix/base.h>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::test {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Path of name inside the folder (UTF-8).
    std::string path(const std::string& name = "") const;
    // The same as a wide string, as the library takes paths.
    std::wstring wpath(const std::string& name = "") const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> list() const;

private:
    std::string dir_;
};

// A UTF-8 path as std::filesystem takes it (on Windows a plain string would be read in the
// ANSI code page).
std::filesystem::path FsPath(const std::string& utf8);

// Path of a fixture under tests/data.
std::string DataPath(const std::string& relative);
std::wstring WDataPath(const std::string& relative);

// Writes the empty data-file envelope (VORLA/SGTS/SGT) as the library saves it; its path.
std::wstring MakeEnvelopeFile(const TempDir& dir, const std::string& name = "data.xml");

// Expects fn to raise BcStXmlError with exactly code (a test failure otherwise).
void ExpectRaises(std::uint32_t code, const std::function<void()>& fn);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// This process's id, and one that no running process has (as a save's temporary names hold them).
int CurrentProcessId();
int DeadProcessId();

// Records every text the library shows while it lives; restores the previous handler.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    const std::vector<std::wstring>& shown() const { return shown_; }

private:
    std::vector<std::wstring> shown_;
    BcStMessageBoxHandler previous_;
};

#if !defined(_WIN32)
// A page of memory the program may read right before one it may not: a text whose terminator
// is the readable page's last byte shows whether a reader stops at the terminator.
class GuardedPage {
public:
    GuardedPage();  // a test failure when the pages cannot be had
    ~GuardedPage();
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    // Puts text and its terminator at the end of the readable page; where the text starts.
    char* PutAtEnd(std::string_view text);

private:
    char* mem_ = nullptr;
    std::size_t page_ = 0;
};
#endif

}  // namespace kestrix::test
