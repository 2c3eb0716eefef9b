// Paths the file layer must take whatever the system: names outside ASCII, and paths
// longer than Windows' classic limit of 260 characters. On Windows also the file
// attributes a save keeps.
#include "xml/file_io.h"

#include "support/test_support.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

using kestrix::detail::IsRegularFile;
using kestrix::detail::ReadWholeFile;
using kestrix::detail::SaveFileAtomically;
using kestrix::test::FsPath;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;

namespace {

// A folder path below dir that is longer than 260 characters, made on disk.
std::string LongFolder(const TempDir& dir) {
    std::string path = dir.path();
    for (int i = 0; i < 6; ++i) {
        path += "/" + std::string(50, static_cast<char>('a' + i));
#if defined(_WIN32)
        // The plain form of CreateDirectoryW stops at MAX_PATH; the "\\?\" form does not.
        std::wstring wide = std::filesystem::absolute(FsPath(path)).make_preferred().wstring();
        EXPECT_TRUE(::CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr)) << path;
#else
        EXPECT_TRUE(std::filesystem::create_directory(FsPath(path))) << path;
#endif
    }
    return path;
}

}  // namespace

TEST(WidePaths, FilesBehindNamesOutsideAsciiAndLongPathsAreSavedAndRead) {
    TempDir dir;
    std::filesystem::create_directory(FsPath(dir.path("图纸 目录")));
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"Chinese with spaces", dir.path("图纸 目录/数据 文件.xml")},
        {"Latin, Greek, Cyrillic", dir.path("Zeichnung-ÄÖÜ-Σχέδιο-Чертёж.xml")},
        {"a character above U+FFFF", dir.path("\xF0\xA0\x80\x80.xml")},
        {"longer than 260 characters", LongFolder(dir) + "/d.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SaveFileAtomically(c.path, "<r>old</r>"));
        ASSERT_TRUE(SaveFileAtomically(c.path, "<r>new</r>")) << "an existing file is replaced";
        EXPECT_TRUE(IsRegularFile(c.path));
        std::string bytes;
        int err = -1;
        EXPECT_TRUE(ReadWholeFile(c.path, bytes, err));
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bytes, "<r>new</r>");

        // The same through the public document, which takes the path as a wide string.
        BcStDomXmlDocument doc;
        const std::wstring wide = kestrix::FromUtf8(c.path);
        ASSERT_EQ(doc.Load(wide), 1);
        EXPECT_EQ(doc.Save(wide), 1);
    }
    // The names on disk are the ones asked for, and no temporary is left.
    std::vector<std::string> names = {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Zeichnung-ÄÖÜ-Σχέδιο-Чертёж.xml",
                                      "图纸 目录", "\xF0\xA0\x80\x80.xml"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.list(), names);
    EXPECT_EQ(ReadFile(dir.path("图纸 目录/数据 文件.xml")).rfind("<r>new</r>", 0), 0u);
}

// ReplaceFileW keeps the attributes of the file it replaces; a new file gets none of ours.
TEST(WidePaths, ASaveKeepsTheFileAttributes) {
#if !defined(_WIN32)
    GTEST_SKIP() << "POSIX files have no attributes; the mode bits a save keeps are tested in FileIo";
#else
    TempDir dir;
    const std::string path = dir.path("d.xml");
    ASSERT_TRUE(SaveFileAtomically(path, "old"));
    const std::wstring wide = FsPath(path).wstring();
    EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SaveFileAtomically(path, "new"));
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#endif
}

// Another program has the file open while it is saved. On POSIX the rename always works and
// the other program keeps reading the old file. On Windows a handle that lets others delete
// the file (as the library's own reads do) does not stop the save either; one that does not
// makes it fail after a few short waits, with the old file left as it was.
TEST(WidePaths, AFileHeldOpenElsewhere) {
    TempDir dir;
    const std::string path = dir.path("d.xml");
    ASSERT_TRUE(SaveFileAtomically(path, "old"));
#if defined(_WIN32)
    const std::wstring wide = FsPath(path).wstring();
    for (bool shareDelete : {true, false}) {
        SCOPED_TRACE(shareDelete ? "open with delete sharing" : "open without delete sharing");
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const bool saved = SaveFileAtomically(path, "new");
        ::CloseHandle(h);
        EXPECT_EQ(saved, shareDelete);
        EXPECT_EQ(ReadFile(path), shareDelete ? "new" : "old");
        EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"}) << "no temporary is left";
        ASSERT_TRUE(SaveFileAtomically(path, "old"));
    }
#else
    std::ifstream held(FsPath(path), std::ios::binary);
    ASSERT_TRUE(held.good());
    EXPECT_TRUE(SaveFileAtomically(path, "new"));
    std::string seen((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old") << "the other program still reads the file it opened";
    EXPECT_EQ(ReadFile(path), "new");
#endif
}
