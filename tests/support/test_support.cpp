#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kestrix::test {

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "kestrix-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make files read-only; give write access back so the folder can go.
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
}

std::string TempDir::path(const std::string& name) const { return name.empty() ? dir_ : dir_ + "/" + name; }

std::wstring TempDir::wpath(const std::string& name) const { return kestrix::FromUtf8(path(name)); }

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string DataPath(const std::string& relative) { return std::string(KESTRIX_TEST_DATA) + "/" + relative; }

std::wstring WDataPath(const std::string& relative) { return kestrix::FromUtf8(DataPath(relative)); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = BcStSetMessageBox([this](const std::wstring& text) { shown_.push_back(text); });
}

MessageBoxRecorder::~MessageBoxRecorder() { BcStSetMessageBox(previous_); }

std::wstring MakeEnvelopeFile(const TempDir& dir, const std::string& name) {
    WriteFile(dir.path(name), "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT />\n\t</SGTS>\n</VORLA>\n");
    return dir.wpath(name);
}

void ExpectRaises(std::uint32_t code, const std::function<void()>& fn) {
    try {
        fn();
        ADD_FAILURE() << "nothing was raised";
    } catch (const BcStXmlError& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

}  // namespace kestrix::test
