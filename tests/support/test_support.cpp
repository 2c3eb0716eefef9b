/*
 * Gives the tests scratch folders, whole-file reads and writes, process ids, a message box
 * recorder and, outside Windows, a guarded memory page. Paths travel as UTF-8 strings and become
 * filesystem paths through FsPath where they are used. TempDir, MessageBoxRecorder and GuardedPage
 * take their resource in the constructor and give it back in the destructor, so their effect lasts
 * as long as the object. During static initialization the vector path named in the environment is
 * chosen, before the tests run.
 */
#include "support/test_support.h"

#include "dom/cpu_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A run of the tests may choose the vector path of the passes over bytes
// (KESTRIX_VECTORS=none|avx2|avx512); one the processor lacks ends the run, so that no path
// passes for tested without being run.
[[maybe_unused]] const bool kVectorsChosen = [] {
    const char* name = std::getenv("KESTRIX_VECTORS");
    // Unset or empty leaves the choice of vectors alone.
    if (!name || !*name) return false;
    std::string why;
    if (kestrix::detail::ChooseVectors(name, why)) return true;
    std::fprintf(stderr, "KESTRIX_VECTORS=%s: %s\n", name, why.c_str());
    std::exit(2);
}();

}  // namespace

namespace kestrix::test {
// The char8_t string makes the path read the bytes as UTF-8 on every platform; from a plain
// std::string, Windows would decode them in its narrow code page.
fs::path FsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

namespace {

fs::path PathOf(const std::string& utf8) { return FsPath(utf8); }

std::string Utf8Of(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

TempDir::TempDir() {
#if defined(_WIN32)
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "kestrix-test-%08x", static_cast<unsigned>(random()));
        fs::path p = fs::temp_directory_path() / name;
        std::error_code ec;
        // create_directory returns false when the name is already there, so an existing folder is
        // not adopted and the loop draws another name. A filled dir_ ends the loop.
        if (fs::create_directory(p, ec)) dir_ = Utf8Of(p);
    }
    if (dir_.empty()) throw std::runtime_error("cannot make a scratch folder");
#else
    std::string templ = (fs::temp_directory_path() / "kestrix-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so templ must be writable and afterwards holds the
    // real folder name.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
#endif
}

TempDir::~TempDir() {
    // The error_code overloads keep filesystem errors from throwing out of the destructor.
    std::error_code ec;
    // Tests make files read-only; give write access back so the folder can go.
    for (auto it = fs::recursive_directory_iterator(PathOf(dir_), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Rights are given before increment steps into the entry, so a folder without read
        // permission can still be entered.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(PathOf(dir_), ec);
}

std::string TempDir::path(const std::string& name) const { return name.empty() ? dir_ : dir_ + "/" + name; }

std::wstring TempDir::wpath(const std::string& name) const { return kestrix::FromUtf8(path(name)); }

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(PathOf(dir_))) names.push_back(Utf8Of(e.path().filename()));
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string DataPath(const std::string& relative) { return std::string(KESTRIX_TEST_DATA) + "/" + relative; }

std::wstring WDataPath(const std::string& relative) { return kestrix::FromUtf8(DataPath(relative)); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    // For an empty file this sets the failbit of ss, but str() still returns an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as existing. A
    // status that cannot be read gives false.
    return fs::exists(fs::symlink_status(PathOf(path), ec));
}

#if defined(_WIN32)
int CurrentProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

// Ids are multiples of four; counting down from the top soon finds one that is free.
int DeadProcessId() {
    for (DWORD pid = 0x7FFFFFFC; pid > 4; pid -= 4) {
        HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (h) {
            ::CloseHandle(h);
            continue;
        }
        // Windows reports this error for an id without a process. Others, such as access denied,
        // can mean that the process exists, so the search goes on.
        if (::GetLastError() == ERROR_INVALID_PARAMETER) return static_cast<int>(pid);
    }
    throw std::runtime_error("no free process id");
}
#else
int CurrentProcessId() { return static_cast<int>(::getpid()); }

// A child that has been reaped.
int DeadProcessId() {
    pid_t child = ::fork();
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // would print their text twice.
    if (child == 0) ::_exit(0);
    if (child < 0) throw std::runtime_error("fork failed");
    // Until waitpid collects it, the ended child keeps its id as a zombie. Afterwards the system
    // may hand the id out again, so use it soon.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<int>(child);
}
#endif

MessageBoxRecorder::MessageBoxRecorder() {
    // The handler captures this, so the recorder must stay at its address while installed.
    previous_ = BcStSetMessageBox([this](const std::wstring& text) { shown_.push_back(text); });
}

// Nested recorders must end in reverse order: if the outer one went first, the inner one would put
// back a handler pointing to a destroyed object.
MessageBoxRecorder::~MessageBoxRecorder() { BcStSetMessageBox(previous_); }

std::wstring MakeEnvelopeFile(const TempDir& dir, const std::string& name) {
    WriteFile(dir.path(name), "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n");
    return dir.wpath(name);
}

void ExpectRaises(std::uint32_t code, const std::function<void()>& fn) {
    try {
        fn();
        // Reached only when fn returns normally. Exceptions other than BcStXmlError pass through
        // to the caller.
        ADD_FAILURE() << "nothing was raised";
    } catch (const BcStXmlError& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

#if !defined(_WIN32)
GuardedPage::GuardedPage() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    void* mem = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        ADD_FAILURE() << "no pages to guard";
        return;
    }
    mem_ = static_cast<char*>(mem);
    // Only the second page loses access, so the first byte past page_ faults when touched.
    if (::mprotect(mem_ + page_, page_, PROT_NONE) != 0) ADD_FAILURE() << "the guard page cannot be made";
}

GuardedPage::~GuardedPage() {
    if (mem_) ::munmap(mem_, 2 * page_);
}

char* GuardedPage::PutAtEnd(std::string_view text) {
    // The terminator takes the last accessible byte. With a page of 4096 and five characters, the
    // text starts at 4090, the terminator is at 4095 and 4096 is guarded. The text must be shorter
    // than a page, and each call overwrites the end of the same page.
    char* at = mem_ + page_ - text.size() - 1;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    return at;
}
#endif

}  // namespace kestrix::test
