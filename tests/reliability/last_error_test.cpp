// Why a call answered 0: each cause made for real (a missing file, another program's lock, a
// file this user may not read, a broken file, a file of another kind, a full disk, a refused
// path, a stale read), asked for with BcStGetLastError after the call.
#include "reliability/reliability.h"

#include "files/data_file_lock.h"

#include <kestrix/folio.h>
#include <kestrix/lists.h>
#include <kestrix/selection.h>
#include <kestrix/titleblock.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kestrix::test;

namespace {

const std::string kBroken = "<?xml version=\"1.0\"?>\n<VORLA>\n <SGTS>\xE4\xB8\xAD\x01</SGTS>\n</VORLA>\n";

// What a case needs while its call runs; its members go when the case ends.
struct Scene {
    // Declared first so that it is destroyed last, after the lock, the other user and the fault
    // that work on files in it.
    TempDir dir;
    std::wstring path;            // the file the call is given
    std::string skip;             // why the case cannot be made here
    // Held until the scene ends, so the lock is still there for the whole of the call.
    std::unique_ptr<ForeignLock> holder;
    std::unique_ptr<WithoutRoot> user;
    std::unique_ptr<InjectedFaults> fault;
    std::string mounted;          // a small file system, unmounted at the end
    // The body runs before any member is destroyed, so the disk is off the folder before dir goes.
    // An empty name means that nothing was mounted. MNT_DETACH takes the mount away even if
    // something still has a file open on it.
    ~Scene() {
#if !defined(_WIN32)
        if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
#endif
    }
};

// A data file with a folio of n drawings at name in the scene's folder; its path.
std::wstring Folio(Scene& s, const std::string& name = "d.xml", int n = 2) {
    // Sets the scene's path as well as returning it, so a setup that calls this needs no more
    // unless it wants another file.
    s.path = s.dir.wpath(name);
    EXPECT_EQ(FolioA(s.path, n).WriteDataToFile(), 1);
    return s.path;
}

// The bytes go in as they are, not through the library, so a file can be made that the library
// would not write itself. Sets the scene's path too.
std::wstring File(Scene& s, const std::string& name, const std::string& bytes) {
    WriteFile(s.dir.path(name), bytes);
    return s.path = s.dir.wpath(name);
}

// The object is gone when this returns, yet the test asks for the cause afterwards: the record
// belongs to the thread, not to the object that failed.
int ReadFolioAt(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    return f.GetDataFromFile();
}

// Writes without reading first. A missing file is made new and one that is not well-formed is
// replaced, so for this call only a missing folder gives kNoSuchFile.
int WriteFolioAt(const std::wstring& path) { return FolioB(path, 3).WriteDataToFile(); }

// Unlike the folio write, this one needs a data file that is already there and can be read: a
// missing file or a broken one answers 0 here.
int WriteStampAt(const std::wstring& path) {
    BcStTc tc;
    tc.Init(path, L"平面布置图 1", L"{GUID-KX-1}");
    BcStTcValue v;
    v.item = L"设计";
    v.value = L"赵六";
    tc.Add(v);
    return tc.WriteDataToFile();
}

#if !defined(_WIN32)
// A small file system at "ro" in the scene's folder, holding a data file d.xml when withFile,
// then mounted again read-only.
void ReadOnlyDisk(Scene& s, bool withFile) {
    const std::string at = s.dir.path("ro");
    std::filesystem::create_directory(FsPath(at));
    // Mounted writable at first, since the data file has to be put on it before it is made
    // read-only.
    if (::mount("kestrix", at.c_str(), "tmpfs", 0, "size=1m") != 0) {
        s.skip = "cannot mount a small file system";
        return;
    }
    // Noted as soon as the mount is there, so that the scene unmounts it even when the second
    // mount fails.
    s.mounted = at;
    if (withFile) {
        EXPECT_EQ(FolioA(s.dir.wpath("ro/d.xml"), 2).WriteDataToFile(), 1);
    }
    if (::mount("kestrix", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        s.skip = "cannot mount it again read-only";
        return;
    }
    // Either the file just written or a name that does not exist yet: changing a file and making
    // one must both tell EROFS.
    s.path = s.dir.wpath(withFile ? "ro/d.xml" : "ro/new.xml");
}

// Saves through the document class alone, with just a root element, so the cause comes from Save
// and not from the folio or the stamp.
int SaveAsHost(const std::wstring& path) {
    BcStDomXmlDocument doc;
    doc.AppendChild(doc.CreateElement(L"VORLA"));
    return doc.Save(path);
}
#endif

// One row of the table: setup makes the cause and sets the scene's path, call gets that path, and
// the rest is what must come back.
struct Case {
    const char* name;
    std::function<void(Scene&)> setup;
    std::function<int(const std::wstring&)> call;
    int answer;
    BcStFailure failure;
    // An errno value, on Windows too; 0 where the cause lies in the file's content or in the path
    // itself and no system error stands behind it.
    int systemError;
    // Left at 0 by the causes that have no place in the file; only the rows with kBroken give one.
    long long line = 0, column = 0;
};

// The answer and the cause are checked apart, because a call that answers 1 may still tell
// something: the folio write over an unreadable file succeeds with kReplacedUnreadable.
const Case kCases[] = {
    {"a missing file, read", [](Scene& s) { s.path = s.dir.wpath("missing.xml"); }, ReadFolioAt, 0,
     BcStFailure::kNoSuchFile, ENOENT},
    {"a missing file, checked", [](Scene& s) { s.path = s.dir.wpath("missing.xml"); }, IsXMLFileValid, 0,
     BcStFailure::kNoSuchFile, ENOENT},
    {"a missing file, the stamp written", [](Scene& s) { s.path = s.dir.wpath("missing.xml"); }, WriteStampAt, 0,
     BcStFailure::kNoSuchFile, ENOENT},
    {"a missing folder, the folio written", [](Scene& s) { s.path = s.dir.wpath("no/d.xml"); }, WriteFolioAt, 0,
     BcStFailure::kNoSuchFile, ENOENT},
    {"a missing selection file",
     [](Scene& s) { s.path = s.dir.wpath("sel.xml"); },
     [](const std::wstring& p) { return BcStParaGet().ReadDeptSelInfo(p); }, 0, BcStFailure::kNoSuchFile, ENOENT},
    {"a folder as the data file",
     [](Scene& s) {
         // The name exists but is a folder, so this must not be told as a missing file.
         std::filesystem::create_directory(FsPath(s.dir.path("d.xml")));
         s.path = s.dir.wpath("d.xml");
     },
     ReadFolioAt, 0, BcStFailure::kNotReadable, EISDIR},
    {"a file this user may not read",
     [](Scene& s) {
         Folio(s);
#if defined(_WIN32)
         s.skip = "no permission bits to take away";
#else
         ::chmod(s.dir.path("d.xml").c_str(), 0);
         ::chmod(s.dir.path().c_str(), 0755);
         // Comes last, as the file and its mode are made before the rights are given up. The
         // folder is opened to 0755 so that the refusal comes from the file's own mode; a closed
         // folder would give EACCES as well and hide the difference.
         s.user = std::make_unique<WithoutRoot>();
         if (!s.user->ok()) s.skip = "cannot act as another user";
#endif
     },
     ReadFolioAt, 0, BcStFailure::kNotReadable, EACCES},
    {"a broken file, read", [](Scene& s) { File(s, "d.xml", kBroken); }, ReadFolioAt, 0,
     BcStFailure::kNotWellFormed, 0, 3, 9},
    {"a broken file, checked", [](Scene& s) { File(s, "d.xml", kBroken); }, IsXMLFileValid, 0,
     BcStFailure::kNotWellFormed, 0, 3, 9},
    {"a broken file, loaded by the host",
     [](Scene& s) { File(s, "d.xml", kBroken); },
     [](const std::wstring& p) { return BcStDomXmlDocument().Load(p); }, 0, BcStFailure::kNotWellFormed, 0, 3, 9},
    {"a broken file, the stamp written", [](Scene& s) { File(s, "d.xml", kBroken); }, WriteStampAt, 0,
     BcStFailure::kNotWellFormed, 0, 3, 9},
    {"another kind of XML, read", [](Scene& s) { File(s, "d.xml", "<other/>"); }, ReadFolioAt, 0,
     BcStFailure::kNotDataFile, 0},
    {"another kind of XML, checked", [](Scene& s) { File(s, "d.xml", "<other/>"); }, IsXMLFileValid, 0,
     BcStFailure::kNotDataFile, 0},
    {"another kind of XML, the folio written", [](Scene& s) { File(s, "d.xml", "<other/>"); }, WriteFolioAt, 0,
     BcStFailure::kNotDataFile, 0},
    {"an envelope without SGT", [](Scene& s) { File(s, "d.xml", "<VORLA><SGTS/></VORLA>"); }, WriteStampAt, 0,
     BcStFailure::kNotDataFile, 0},
    {"a data file as a selection file",
     [](Scene& s) { Folio(s); },
     [](const std::wstring& p) { return BcStParaGet().ReadDeptSelInfo(p); }, 0, BcStFailure::kNotDataFile, 0},
    {"a file with no write permission bit",
     [](Scene& s) {
         Folio(s);
         // No other user is needed here: the write is expected to refuse on the missing bit even
         // when the test runs as root, whom the system would let write.
         std::filesystem::permissions(FsPath(s.dir.path("d.xml")), std::filesystem::perms::owner_read);
     },
     WriteFolioAt, 0, BcStFailure::kNotWritable, EACCES},
    {"more drawings than a folio holds",
     [](Scene& s) {
         std::string bytes = "<VORLA><SGTS><SGT><folio name=\"n\" number=\"KX\"><properties/><files>";
         // With <= the loop makes one entry more than the limit; for a limit of 10 it would run
         // from 0 to 10 and add 11.
         for (int i = 0; i <= kestrix::kMaxFolioEntries; ++i) bytes += "<file/>";
         File(s, "d.xml", bytes + "</files></folio></SGT></SGTS></VORLA>");
     },
     ReadFolioAt, 0, BcStFailure::kTooManyDrawings, 0},
    {"an empty path", [](Scene& s) { s.path.clear(); }, ReadFolioAt, 0, BcStFailure::kPathRefused, 0},
    {"an empty path, checked", [](Scene& s) { s.path.clear(); }, IsXMLFileValid, 0, BcStFailure::kPathRefused, 0},
    {"a path holding a NUL", [](Scene& s) { s.path = s.dir.wpath("d") + std::wstring(1, L'\0') + L".xml"; },
     ReadFolioAt, 0, BcStFailure::kPathRefused, 0},
    {"a path holding a NUL, saved by the host",
     [](Scene& s) { s.path = s.dir.wpath("d") + std::wstring(1, L'\0') + L".xml"; },
     [](const std::wstring& p) {
         BcStDomXmlDocument doc;
         doc.AppendChild(doc.CreateElement(L"VORLA"));
         return doc.Save(p);
     },
     0, BcStFailure::kPathRefused, 0},
    {"a folder as the file the host saves",
     [](Scene& s) { s.path = s.dir.wpath(); },
     [](const std::wstring& p) {
         BcStDomXmlDocument doc;
         doc.AppendChild(doc.CreateElement(L"VORLA"));
         return doc.Save(p);
     },
     0, BcStFailure::kPathRefused, EISDIR},
#if !defined(_WIN32)
    {"a link loop",
     [](Scene& s) {
         // The targets are relative to the links' own folder, so a.xml leads to b.xml and back
         // without end.
         std::filesystem::create_symlink("b.xml", FsPath(s.dir.path("a.xml")));
         std::filesystem::create_symlink("a.xml", FsPath(s.dir.path("b.xml")));
         s.path = s.dir.wpath("a.xml");
     },
     WriteFolioAt, 0, BcStFailure::kPathRefused, ELOOP},
    {"a file another program holds with flock",
     [](Scene& s) {
         Folio(s);
         // Taken only after the folio is written, or the setup's own write would meet the lock.
         s.holder = std::make_unique<ForeignLock>(s.dir.path("d.xml"), ForeignLock::Kind::kFlock);
         if (!s.holder->ok()) s.skip = "flock failed";
     },
     WriteStampAt, 0, BcStFailure::kLocked, EWOULDBLOCK},
    {"a file another program holds with a record lock",
     [](Scene& s) {
         Folio(s);
         // On Linux a record lock and a flock do not see each other, so each kind needs a case of
         // its own.
         s.holder = std::make_unique<ForeignLock>(s.dir.path("d.xml"), ForeignLock::Kind::kRecord);
         if (!s.holder->ok()) s.skip = "fcntl failed";
     },
     ReadFolioAt, 0, BcStFailure::kLocked, EWOULDBLOCK},
    {"a full disk",
     [](Scene& s) {
         std::filesystem::create_directory(FsPath(s.dir.path("small")));
         if (::mount("kestrix", s.dir.path("small").c_str(), "tmpfs", 0, "size=64k") != 0) {
             s.skip = "cannot mount a small file system";
             return;
         }
         s.mounted = s.dir.path("small");
         s.path = s.dir.wpath("small/d.xml");
         // One drawing fits in the 64k, so the file exists; the 400 drawings of the call do not.
         EXPECT_EQ(FolioA(s.path, 1).WriteDataToFile(), 1);
     },
     [](const std::wstring& p) { return FolioB(p, 400).WriteDataToFile(); }, 0, BcStFailure::kDiskRefused, ENOSPC},
    // A read-only file system is told as itself, not as a permission this user lacks.
    {"a data file on a file system mounted read-only, the folio written", [](Scene& s) { ReadOnlyDisk(s, true); },
     WriteFolioAt, 0, BcStFailure::kReadOnlyFileSystem, EROFS},
    {"a data file on a file system mounted read-only, the stamp written", [](Scene& s) { ReadOnlyDisk(s, true); },
     WriteStampAt, 0, BcStFailure::kReadOnlyFileSystem, EROFS},
    {"a data file on a file system mounted read-only, saved by the host", [](Scene& s) { ReadOnlyDisk(s, true); },
     SaveAsHost, 0, BcStFailure::kReadOnlyFileSystem, EROFS},
    {"a data file on a file system mounted read-only, read", [](Scene& s) { ReadOnlyDisk(s, true); }, ReadFolioAt, 1,
     BcStFailure::kNone, 0},
    {"a new data file on a file system mounted read-only", [](Scene& s) { ReadOnlyDisk(s, false); }, WriteFolioAt, 0,
     BcStFailure::kReadOnlyFileSystem, EROFS},
    {"a new file on a file system mounted read-only, saved by the host", [](Scene& s) { ReadOnlyDisk(s, false); },
     SaveAsHost, 0, BcStFailure::kReadOnlyFileSystem, EROFS},
#endif
    {"a disk that fails a write",
     [](Scene& s) {
         Folio(s);
         // Made after the folio is written, so that the setup's calls are not counted; the second
         // call counted from here fails with EIO.
         s.fault = std::make_unique<InjectedFaults>(2, InjectedFaults::Mode::kError);
     },
     WriteStampAt, 0, BcStFailure::kDiskRefused, EIO},
    {"a folio read before a program that does not lock changed the file",
     [](Scene& s) { Folio(s); },
     [](const std::wstring& p) {
         BcStTtInfo f;
         f.Init(p, L"ctx");
         EXPECT_EQ(f.GetDataFromFile(), 1);
         // An editor's save of a change to the folio's own properties: a changed copy renamed
         // over the file.
         const std::string file = kestrix::ToUtf8(p);
         std::string bytes = ReadFile(file);
         // The tag <properties> is 12 characters long, so the new property goes in right after it,
         // as the first child. This relies on the writer putting out that plain start tag.
         bytes.insert(bytes.find("<properties>") + 12, "<property key=\"dmsEdited\" value=\"1\" />");
         WriteFile(file + ".new", bytes);
         std::filesystem::rename(FsPath(file + ".new"), FsPath(file));
         // A change of its own, so that the write has something to save and would lose the other
         // program's edit if it went through.
         f.projectName = L"mine";
         return f.WriteDataToFile();
     },
     0, BcStFailure::kChangedSinceRead, 0},
    {"an unreadable file the folio write replaces", [](Scene& s) { File(s, "d.xml", kBroken); }, WriteFolioAt, 1,
     BcStFailure::kReplacedUnreadable, 0},
    {"a read after a failed one", [](Scene& s) { Folio(s); },
     [](const std::wstring& p) {
         // The failure is on another name, so the good read after it must clear the record rather
         // than leave the old cause standing.
         EXPECT_EQ(ReadFolioAt(p + L".missing"), 0);
         return ReadFolioAt(p);
     },
     1, BcStFailure::kNone, 0},
};

}  // namespace

TEST(LastError, EachCauseIsToldWithItsPlaceAfterTheCallThatMetIt) {
    constexpr int kWaitMs = 200;
    // Lives across all the cases, so that a call meeting a lock gives up after about 200 ms and
    // the test stays short.
    LockWait wait(kWaitMs);
    int skipped = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.setup(s);
        // Checked before the call, as a setup that gave up may have left the path empty and the
        // cause unmade.
        if (!s.skip.empty()) {
            std::printf("[ skipped  ] %s: %s\n", c.name, s.skip.c_str());
            ++skipped;
            continue;
        }
        // A cause left by an earlier call is not told for this one.
        EXPECT_EQ(ReadFolioAt(s.dir.wpath("earlier.xml")), 0);
        // Proves that an old cause is on record before the call, without which the kNone rows
        // would show nothing. This read runs with the scene's user and fault already in force, so
        // the folder must stay open to that user, and a call counted here would shift the one that
        // fails.
        ASSERT_EQ(BcStGetLastError().failure, BcStFailure::kNoSuchFile);

        const int answer = c.call(s.path);
        // The fault and the other user end right after the call, so that they touch neither the
        // checks nor the unmounting, which needs root's rights.
        s.fault.reset();
        s.user.reset();
        const BcStLastError e = BcStGetLastError();
        EXPECT_EQ(answer, c.answer);
        // Compared as numbers so that a mismatch prints readable values.
        EXPECT_EQ(static_cast<int>(e.failure), static_cast<int>(c.failure)) << kestrix::ToUtf8(e.message);
        EXPECT_EQ(e.systemError, c.systemError) << kestrix::ToUtf8(e.message);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.column, c.column);
        // Success without a remark leaves the whole record blank, so the checks on the text and
        // path below do not apply.
        if (c.failure == BcStFailure::kNone) {
            EXPECT_EQ(e.message, L"");
            EXPECT_EQ(e.path, L"");
            continue;
        }
        EXPECT_FALSE(e.message.empty());
        // Only a lock makes a call wait; any other cause must be told at once, with no waiting
        // time.
        if (c.failure == BcStFailure::kLocked) EXPECT_GE(e.waitedMilliseconds, kWaitMs);
        else EXPECT_EQ(e.waitedMilliseconds, 0);
        // The path as the call was given it (one holding a NUL shows it as U+FFFD).
        if (s.path.find(L'\0') == std::wstring::npos) EXPECT_EQ(e.path, s.path);
        else EXPECT_EQ(e.path.find(L'\0'), std::wstring::npos);
    }
    // A skipped case does not fail the test, so the count goes into the report, where it can be
    // noticed.
    RecordProperty("causes_skipped", skipped);
}

TEST(LastError, TheMessageSaysTheCauseThePlaceAndTheWait) {
    TempDir dir;
    WriteFile(dir.path("d.xml"), kBroken);
    EXPECT_EQ(IsXMLFileValid(dir.wpath("d.xml")), 0);
    EXPECT_EQ(BcStGetLastError().message,
              L"not well-formed XML at line 3, column 9: character U+0001 is not allowed in XML");
#if !defined(_WIN32)
    ASSERT_EQ(FolioA(dir.wpath("e.xml"), 1).WriteDataToFile(), 1);
    LockWait wait(50);
    ForeignLock holder(dir.path("e.xml"), ForeignLock::Kind::kFlock);
    ASSERT_TRUE(holder.ok());
    EXPECT_EQ(FolioB(dir.wpath("e.xml"), 1).WriteDataToFile(), 0);
    const BcStLastError e = BcStGetLastError();
    // The number is taken from the record itself, since the true wait can run past the 50 ms asked
    // for: a wait of 53 must read "waited 53 ms".
    EXPECT_EQ(e.message, L"locked by another program (waited " + std::to_wstring(e.waitedMilliseconds) + L" ms)");
#endif
}

TEST(LastError, EachThreadHasItsOwnRecord) {
    TempDir dir;
    EXPECT_EQ(ReadFolioAt(dir.wpath("missing.xml")), 0);
    // Starts at a value that is not expected, so the check fails if the thread never sets it.
    BcStFailure other = BcStFailure::kOther;
    std::thread([&] { other = BcStGetLastError().failure; }).join();
    EXPECT_EQ(other, BcStFailure::kNone);
    // Neither the other thread nor its asking has cleared this thread's record.
    EXPECT_EQ(BcStGetLastError().failure, BcStFailure::kNoSuchFile);
}
