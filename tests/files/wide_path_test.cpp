// Paths the file layer must take whatever the system: names outside ASCII, and paths
// longer than Windows' classic limit of 260 characters. On Windows also the file
// attributes and access rules a save keeps.
#include "files/atomic_save.h"
#include "files/file_io.h"
#include "files/data_file_lock.h"

#include "support/test_support.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#endif

using kestrix::detail::DataFileLock;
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

// The data-file lock takes the paths the save takes, also one longer than 260 characters: the
// file is locked (another thread cannot have it), the lock sees what is read and moves with
// the save, and a missing file made to be locked goes again when nothing was saved into it.
TEST(WidePaths, ALockOnALongPathHoldsTheFileAndMovesWithTheSave) {
    struct Case {
        const char* name;
        bool existing;
        bool save;
    } cases[] = {
        {"an existing file, saved through the lock", true, true},
        {"a missing file made to be locked, saved through the lock", false, true},
        {"a missing file made to be locked, nothing saved", false, false},
    };
    // Whether a lock on path could be had now in another thread, at once.
    auto freeElsewhere = [](const std::string& path) {
        bool held = false;
        std::thread([&] { held = DataFileLock(path, DataFileLock::Mode::kExclusive, DataFileLock::IfMissing::kLockNothing, 0).Held(); }).join();
        return held;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = LongFolder(dir) + "/d.xml";
        ASSERT_GT(path.size(), 260u);
        if (c.existing) {
            ASSERT_TRUE(SaveFileAtomically(path, "<r>old</r>"));
        }
        {
            DataFileLock lock(path, DataFileLock::Mode::kExclusive, DataFileLock::IfMissing::kCreateEmpty);
            ASSERT_TRUE(lock.Held());
            EXPECT_EQ(lock.Created(), !c.existing);
            EXPECT_FALSE(freeElsewhere(path)) << "the file is locked";
            if (c.existing) {
                std::string bytes;
                int err = -1;
                ASSERT_TRUE(ReadWholeFile(path, bytes, err));
                EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf("<r>old</r>")) << "the lock sees what is read";
            }
            if (c.save) {
                ASSERT_TRUE(SaveFileAtomically(path, "<r>new</r>"));
                EXPECT_EQ(lock.Version(), kestrix::detail::VersionOf("<r>new</r>")) << "the lock saw the save";
                EXPECT_FALSE(freeElsewhere(path)) << "the lock moved to the new file";
            }
        }
        if (c.save) {
            EXPECT_TRUE(freeElsewhere(path)) << "the lock ended with its holder";
            std::string bytes;
            int err = -1;
            EXPECT_TRUE(ReadWholeFile(path, bytes, err));
            EXPECT_EQ(bytes, "<r>new</r>");
        } else {
            EXPECT_FALSE(IsRegularFile(path)) << "the file made to be locked went again";
        }
    }
}

// A save keeps the attributes of the file it replaces; a new file gets none of ours.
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

#if defined(_WIN32)
namespace {

// The rules of a file: whether they are its own only (not taken from its folder), and
// whether one of its own lets sid read it. False when they cannot be read.
bool ReadRules(const std::wstring& path, PSID sid, bool& isProtected, bool& ownRuleForSid) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    isProtected = ::GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED);
    ownRuleForSid = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && !(allowed->Header.AceFlags & INHERITED_ACE) &&
            ::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), sid))
            ownRuleForSid = true;
    }
    ::LocalFree(sd);
    return true;
}

// Gives the file a rule of its own that lets sid read it, keeping its other rules.
bool AddReadRule(const std::wstring& path, PSID sid, bool makeProtected) {
    PACL dacl = nullptr, next = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW rule{};
    rule.grfAccessPermissions = GENERIC_READ;
    rule.grfAccessMode = GRANT_ACCESS;
    rule.grfInheritance = NO_INHERITANCE;
    rule.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    rule.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    rule.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    bool ok = ::SetEntriesInAclW(1, &rule, dacl, &next) == ERROR_SUCCESS &&
              ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | (makeProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                      nullptr, nullptr, next, nullptr) == ERROR_SUCCESS;
    ::LocalFree(next);
    ::LocalFree(sd);
    return ok;
}

}  // namespace
#endif

// A save keeps the access rules a data file has of its own, also when they are its own
// only; the rules it takes from its folder the new file takes anyway.
TEST(WidePaths, ASaveKeepsTheFilesOwnAccessRules) {
#if !defined(_WIN32)
    GTEST_SKIP() << "POSIX files have mode bits, which a save keeps: tested in FileIo";
#else
    PSID guests = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-546", &guests));
    for (bool makeProtected : {false, true}) {
        SCOPED_TRACE(makeProtected ? "rules of its own only" : "rules of its own beside the folder's");
        TempDir dir;
        const std::string path = dir.path("d.xml");
        ASSERT_TRUE(SaveFileAtomically(path, "old"));
        const std::wstring wide = FsPath(path).wstring();
        bool isProtected = false, rule = false;
        if (!AddReadRule(wide, guests, makeProtected) || !ReadRules(wide, guests, isProtected, rule) || !rule ||
            isProtected != makeProtected) {
            ::LocalFree(guests);
            GTEST_SKIP() << "this system keeps no access rules on files";
        }
        ASSERT_TRUE(SaveFileAtomically(path, "new"));
        EXPECT_EQ(ReadFile(path), "new");
        ASSERT_TRUE(ReadRules(wide, guests, isProtected, rule));
        EXPECT_TRUE(rule);
        EXPECT_EQ(isProtected, makeProtected);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
    }
    ::LocalFree(guests);
#endif
}

#if defined(_WIN32)
// True when this system renames a file over one that is open with delete sharing in one
// step (Windows 10 1607 on, on NTFS); wine and older systems do not.
bool RenamesOverOpenFiles(const TempDir& dir) {
    const std::string from = dir.path("probe-from"), to = dir.path("probe-to");
    kestrix::test::WriteFile(from, "a");
    kestrix::test::WriteFile(to, "b");
    const std::wstring target = L"\\??\\" + std::filesystem::absolute(FsPath(to)).wstring();
    HANDLE held = ::CreateFileW(FsPath(to).wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE h = ::CreateFileW(FsPath(from).wstring().c_str(), DELETE | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.c_str(), info->FileNameLength);
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    ::SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), info,
                                                 static_cast<DWORD>(buffer.size()));
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    std::filesystem::remove(FsPath(from));
    std::filesystem::remove(FsPath(to));
    return ok;
}
#endif

// Another program has the file open while it is saved. On POSIX the rename always works and
// the other program keeps reading the old file. On Windows a handle that lets others delete
// the file (as the library's own reads do) does not stop the save where the system renames
// over open files in one step; elsewhere, and for a handle that does not let others delete
// the file, the save fails after a few short waits, with the old file left as it was.
TEST(WidePaths, AFileHeldOpenElsewhere) {
    TempDir dir;
    const std::string path = dir.path("d.xml");
    ASSERT_TRUE(SaveFileAtomically(path, "old"));
#if defined(_WIN32)
    TempDir probe;
    const bool overOpenFiles = RenamesOverOpenFiles(probe);
    std::printf("[ system   ] renames over open files in one step: %s\n", overOpenFiles ? "yes" : "no");
    const std::wstring wide = FsPath(path).wstring();
    for (bool shareDelete : {true, false}) {
        SCOPED_TRACE(shareDelete ? "open with delete sharing" : "open without delete sharing");
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const bool saved = SaveFileAtomically(path, "new");
        ::CloseHandle(h);
        const bool replaces = shareDelete && overOpenFiles;
        EXPECT_EQ(saved, replaces);
        EXPECT_EQ(ReadFile(path), replaces ? "new" : "old");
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

// A wide path that no file can have (a NUL inside, a lone surrogate) is a file that cannot be
// opened for every operation: never cut at the NUL, never thrown out of the call.
TEST(WidePaths, APathNoFileCanHaveIsAFileThatCannotBeOpened) {
    TempDir dir;
    ASSERT_TRUE(SaveFileAtomically(dir.path("a.xml"), "<VORLA><SGTS><SGT/></SGTS></VORLA>"));
    const std::wstring a = kestrix::FromUtf8(dir.path("a.xml"));
    const std::wstring b = kestrix::FromUtf8(dir.path("b.xml"));
    struct Case {
        const char* name;
        std::wstring path;
    } cases[] = {
        {"a NUL after the name of a file that is there", a + std::wstring(1, L'\0') + L"x"},
        {"a NUL between two names", b + std::wstring(1, L'\0') + L"c.xml"},
        {"a lone high surrogate", kestrix::FromUtf8(dir.path("s")) + std::wstring(1, static_cast<wchar_t>(0xD800)) + L".xml"},
        {"a lone low surrogate", kestrix::FromUtf8(dir.path("s")) + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L".xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStDomXmlDocument doc;
        EXPECT_EQ(doc.Load(c.path), 0);
        EXPECT_EQ(IsXMLFileValid(c.path), 0);
        BcStDomXmlDocument loaded;
        ASSERT_EQ(loaded.Load(a), 1);
        EXPECT_EQ(loaded.Save(c.path), 0);
        BcStTtInfo folio;
        folio.Init(c.path, L"");
        EXPECT_NO_THROW(folio.WriteDataToFile());
        EXPECT_EQ(folio.GetDataFromFile(), 0);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.xml"}) << "nothing was written under a cut name";
    EXPECT_EQ(ReadFile(dir.path("a.xml")), "<VORLA><SGTS><SGT/></SGTS></VORLA>");
}
