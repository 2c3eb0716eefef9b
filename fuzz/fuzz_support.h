// What every fuzz target needs: a scratch folder of its own on a memory file system where
// there is one, saves without the flushes (they only cost time here), a silent message
// box, and a check that stops the run with a message when a rule is broken.
#pragma once

#include "files/file_io.h"
#include "dom/cpu_vectors.h"

#include <kestrix/base.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>
#include <unistd.h>

namespace kestrix::fuzz {

[[noreturn]] inline void Broken(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, rule);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::kestrix::fuzz::Broken(#cond, __FILE__, __LINE__))

// A run may choose the vector path of the passes over bytes (KESTRIX_VECTORS=none|avx2|avx512,
// as fuzz/run sets it for each path the processor has); one it cannot take ends the run.
inline const bool kVectorsChosen = [] {
    const char* name = std::getenv("KESTRIX_VECTORS");
    if (!name || !*name) return false;
    std::string why;
    if (kestrix::detail::ChooseVectors(name, why)) return true;
    std::fprintf(stderr, "KESTRIX_VECTORS=%s: %s\n", name, why.c_str());
    std::exit(2);
}();

class Scratch {
public:
    Scratch() {
        // fuzz/run names a folder it removes afterwards, also when a target crashed.
        std::error_code ec;
        const char* given = std::getenv("KESTRIX_FUZZ_SCRATCH");
        std::string base = given && *given ? given
                           : std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm"
                                                                          : std::filesystem::temp_directory_path().string();
        std::string templ = base + "/kestrix-fuzz-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) Broken("a scratch folder can be made", __FILE__, __LINE__);
        dir_ = templ;
        kestrix::detail::CurrentFileOps().fsync = [](int) { return 0; };
        BcStSetMessageBox([](const std::wstring&) {});
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::wstring WPath(const std::string& name) const { return kestrix::FromUtf8(Path(name)); }

    // Empties the folder, then writes bytes to name in it.
    void Reset(const std::string& name, std::string_view bytes) const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(e.path(), ec);
        Write(name, bytes);
    }

    void Write(const std::string& name, std::string_view bytes) const {
        std::FILE* f = std::fopen(Path(name).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            Broken("the scratch file can be written", __FILE__, __LINE__);
    }

    std::string Read(const std::string& name) const {
        std::string out;
        int err = 0;
        if (!kestrix::detail::ReadWholeFile(Path(name), out, err)) return "<missing>";
        return out;
    }

    // Names in the folder other than those given.
    std::vector<std::string> Others(std::initializer_list<std::string> known) const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
            std::string n = e.path().filename().string();
            bool isKnown = false;
            for (const std::string& k : known) isKnown = isKnown || n == k;
            if (!isKnown) found.push_back(n);
        }
        return found;
    }

private:
    std::string dir_;
};

}  // namespace kestrix::fuzz
