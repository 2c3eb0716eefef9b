// BcStParaGet: which entries each reader takes, what it leaves alone, and bad input.
#include "selection/selection_fields.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

namespace {

using kestrix::test::DataPath;
using kestrix::test::FillSentinels;
using kestrix::test::ReadFile;
using kestrix::test::Row;
using kestrix::test::Rows;
using kestrix::test::RowsOf;
using kestrix::test::Snapshot;
using kestrix::test::TempDir;
using kestrix::test::WDataPath;
using kestrix::test::WriteFile;

using Reader = int (BcStParaGet::*)(const std::wstring&);

const Rows kThreeDepts = {{L"D01", L"Structures"}, {L"D02", L"Electrical"}, {L"D03", L"Piping"}};

TEST(ParaGetTest, StartsWithSevenEmptyLists) {
    BcStParaGet p;
    EXPECT_EQ(Snapshot(p), std::vector<Rows>(7));
}

TEST(ParaGetTest, ReadingTheSameFileTwiceReplacesTheList) {
    BcStParaGet p;
    EXPECT_EQ(p.ReadDeptSelInfo(WDataPath("selection/depts3.xml")), 3);
    EXPECT_EQ(RowsOf(p.deptItems), kThreeDepts);
    EXPECT_EQ(p.ReadDeptSelInfo(WDataPath("selection/depts3.xml")), 3);
    EXPECT_EQ(RowsOf(p.deptItems), kThreeDepts);
}

TEST(ParaGetTest, MissingCountReadsEmptyAndExtraAttributesAreIgnored) {
    BcStParaGet p;
    EXPECT_EQ(p.ReadEqpMSelInfo(WDataPath("selection/eqpm_count.xml")), 2);
    // COUNT stays the text of the file: no number is made of it.
    EXPECT_EQ(RowsOf(p.eqpMItems), (Rows{{L"{P-1}", L"{I-1}", L"PUMP-01", L"Feed pump", L""},
                                         {L"{P-1}", L"{I-2}", L"VLV-07", L"Gate valve", L"007.50"}}));
}

TEST(ParaGetTest, RootNameAndAttributeOrderDoNotMatter) {
    const Rows expected = {
        {L"T1", L"Main building", L"P100", L"North plant", L"North Plant EN", L"S1", L"Structure", L"D01",
         L"Structures", L"B1", L"Unit 1", L"DWG", L"Acme Power"},
        {L"T2", L"", L"P200", L"South plant", L"", L"", L"", L"", L"", L"", L"", L"", L""},
    };
    for (const char* file : {"selection/prjcode_plain.xml", "selection/prjcode_reordered.xml"}) {
        SCOPED_TRACE(file);
        BcStParaGet p;
        EXPECT_EQ(p.ReadPrjCodeSelInfo(WDataPath(file)), 2);
        EXPECT_EQ(RowsOf(p.prjCodeItems), expected);
        // "EPRJNAME" fills the fifth field.
        EXPECT_EQ(p.prjCodeItems[0].prjNameEn, L"North Plant EN");
    }
}

TEST(ParaGetTest, OnlyTheFirstSectionIsRead) {
    BcStParaGet p;
    EXPECT_EQ(p.ReadPBSSelInfo(WDataPath("selection/pbs_two_sections.xml")), 2);
    EXPECT_EQ(RowsOf(p.pbsItems), (Rows{{L"B1", L"Unit 1"}, {L"B2", L"Unit 2"}}));
}

TEST(ParaGetTest, MissingFileKeepsTheEarlierRecords) {
    TempDir dir;
    BcStParaGet p;
    ASSERT_EQ(p.ReadDeptSelInfo(WDataPath("selection/depts3.xml")), 3);
    EXPECT_EQ(p.ReadDeptSelInfo(dir.wpath("absent.xml")), 0);
    EXPECT_EQ(RowsOf(p.deptItems), kThreeDepts);
}

TEST(ParaGetTest, SectionWithoutEntriesEmptiesTheList) {
    BcStParaGet p;
    FillSentinels(p);
    ASSERT_EQ(p.ReadDeptSelInfo(WDataPath("selection/depts3.xml")), 3);
    std::vector<Rows> before = Snapshot(p);
    // The first DEPTSEL holds no ITEMSEL; the second one's entry is not taken.
    EXPECT_EQ(p.ReadDeptSelInfo(WDataPath("selection/empty_section.xml")), 0);
    before[6].clear();
    EXPECT_EQ(Snapshot(p), before);
}

// Every reader over one file that holds all seven sections, among entries that no reader
// takes (under the root, nested in an entry, lower-case names, a second section).
TEST(ParaGetTest, EachReaderTakesItsOwnSectionAndTouchesNoOtherList) {
    struct Case {
        const char* name;
        Reader read;
        std::size_t list;  // index in member order
        Rows expected;
    };
    const Case cases[] = {
        {"eqpm", &BcStParaGet::ReadEqpMSelInfo, 0,
         {{L"{P-1}", L"{I-1}", L"PUMP-01", L"Feed pump", L"2"},
          {L"{P-2}", L"{I-2}", L"TANK-3", L"Tank & cover", L" 1.5e3 "}}},
        {"person", &BcStParaGet::ReadPersonSelInfo, 1,
         {{L"u001", L"李镕", L"Li Rong"}, {L"", L"no code", L""}, {L"u003", L"Chen", L"Chen Li"}}},
        {"prjcode", &BcStParaGet::ReadPrjCodeSelInfo, 2,
         {{L"T1", L"Main building", L"P100", L"North plant", L"North Plant EN", L"S1", L"Structure", L"D01",
           L"Structures", L"B1", L"Unit 1", L"DWG", L"Acme Power"}}},
        {"doctype", &BcStParaGet::ReadDocTypeSelInfo, 3, {{L"DWG"}, {L"DOC"}, {L""}}},
        {"pbs", &BcStParaGet::ReadPBSSelInfo, 4, {{L"B1", L"Unit 1"}}},
        {"speciality", &BcStParaGet::ReadSpecSelInfo, 5,
         {{L"S1", L"Structure"}, {L"S2", L"Electrical"}, {L"S3", L"HVAC"}}},
        {"dept", &BcStParaGet::ReadDeptSelInfo, 6, {{L"D01", L"Structures"}, {L"D02", L"Electrical"}}},
    };
    const std::wstring file = WDataPath("selection/all_sections.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStParaGet p;
        FillSentinels(p);
        std::vector<Rows> expected = Snapshot(p);
        expected[c.list] = c.expected;
        EXPECT_EQ((p.*c.read)(file), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Snapshot(p), expected);
    }

    // All seven into one object, one after another.
    BcStParaGet all;
    for (const Case& c : cases) (all.*c.read)(file);
    std::vector<Rows> everything;
    for (const Case& c : cases) everything.push_back(c.expected);
    EXPECT_EQ(Snapshot(all), everything);
}

// One small file per encoding, with Chinese names (李镕: 镕 is GBK-only, in the GB2312 file
// too): every one gives the same records.
TEST(ParaGetTest, EveryEncodingGivesTheSameRecords) {
    const Rows people = {{L"u001", L"李镕", L"Li Rong"}, {L"u002", L"张晓燕", L"Zhang Xiaoyan"}};
    const Rows depts = {{L"D01", L"结构设计室"}, {L"D02", L"电气（二）室"}, {L"D03", L"给排水·暖通"}};
    const char* files[] = {
        "selection/encoded_utf8.xml",        "selection/encoded_utf8_bom.xml",    "selection/encoded_utf8_nodecl.xml",
        "selection/encoded_utf16le_bom.xml", "selection/encoded_utf16be_bom.xml", "selection/encoded_gb2312.xml",
        "selection/encoded_gbk.xml",         "selection/encoded_gb18030.xml",
    };
    // The GB2312 fixture really holds 镕 in its GBK code, not as UTF-8.
    ASSERT_NE(ReadFile(DataPath("selection/encoded_gb2312.xml")).find("\xE9\x46"), std::string::npos);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        BcStParaGet p;
        EXPECT_EQ(p.ReadPersonSelInfo(WDataPath(file)), 2);
        EXPECT_EQ(p.ReadDeptSelInfo(WDataPath(file)), 3);
        EXPECT_EQ(RowsOf(p.personItems), people);
        EXPECT_EQ(RowsOf(p.deptItems), depts);
    }
}

// UTF-16LE bytes with a BOM; units are taken as they are, so a lone surrogate can be written.
std::string Utf16Le(const std::u16string& units) {
    std::string out = "\xFF\xFE";
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Input that stops the read before the section: 0, and every list exactly as it was.
// Apart from the fault named, every file holds a DEPTSEL with an entry.
TEST(ParaGetTest, BadInputReturnsZeroAndChangesNoList) {
    const std::string body = "<SELPARA><DEPTSEL><ITEMSEL CODE=\"x\" NAME=\"@\"/></DEPTSEL></SELPARA>";
    auto with = [&](const std::string& decl, const std::string& name) {
        std::string s = decl + body;
        s.replace(s.find('@'), 1, name);
        return s;
    };
    const std::string gb2312 = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"only a declaration", "<?xml version=\"1.0\"?>\n"},
        {"only a comment", "<!-- " + with("", "n") + " -->"},
        {"plain text", "CODE=D01 NAME=Structures\n"},
        {"unclosed section", "<SELPARA><DEPTSEL><ITEMSEL CODE=\"x\"/></SELPARA>"},
        {"truncated", "<SELPARA><DEPTSEL><ITEMSEL CODE=\"x\"/></DEPTSEL>"},
        {"two roots", with("", "n") + "<SELPARA/>"},
        {"duplicate attribute", "<SELPARA><DEPTSEL><ITEMSEL CODE=\"x\" CODE=\"y\"/></DEPTSEL></SELPARA>"},
        {"control character", with("", "a\x01")},
        {"invalid UTF-8", with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\xC0\xAF")},
        {"undeclared, GBK bytes", with("", "\xE9\x46")},
        {"invalid GB2312", with(gb2312, "\x81\x20")},
        {"invalid GBK", with("<?xml version=\"1.0\" encoding=\"GBK\"?>", "\xFF\xFF")},
        {"invalid GB18030", with("<?xml version=\"1.0\" encoding=\"GB18030\"?>", "\x81\x30\x20\x30")},
        {"unknown encoding", with("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>", "n")},
        {"lone surrogate in UTF-16", Utf16Le(u"<SELPARA><DEPTSEL><ITEMSEL NAME=\"") + Utf16Le(std::u16string(1, 0xD800)).substr(2) +
                                         Utf16Le(u"\"/></DEPTSEL></SELPARA>").substr(2)},
        {"odd UTF-16 length", Utf16Le(u"<SELPARA><DEPTSEL><ITEMSEL NAME=\"n\"/></DEPTSEL></SELPARA>") + " "},
    };
    TempDir dir;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("case_" + std::to_string(k++) + ".xml");
        WriteFile(path, c.bytes);
        BcStParaGet p;
        FillSentinels(p);
        const std::vector<Rows> before = Snapshot(p);
        EXPECT_EQ(p.ReadDeptSelInfo(kestrix::FromUtf8(path)), 0);
        EXPECT_EQ(Snapshot(p), before);
    }

    // The same body, sound, is read: the faults above are what stopped the reads.
    const std::string path = dir.path("sound.xml");
    WriteFile(path, with(gb2312, "\xC0\xEE"));
    BcStParaGet p;
    EXPECT_EQ(p.ReadDeptSelInfo(kestrix::FromUtf8(path)), 1);
    EXPECT_EQ(RowsOf(p.deptItems), (Rows{{L"x", L"李"}}));
}

TEST(ParaGetTest, PathsThatNameNoReadableFileReturnZero) {
    TempDir dir;
#if defined(_WIN32)
    const std::wstring notAFile = L"NUL";  // a device
#else
    // A pipe nobody writes to: opening it for reading must not wait for a writer.
    ASSERT_EQ(mkfifo(dir.path("pipe.xml").c_str(), 0600), 0);
    const std::wstring notAFile = dir.wpath("pipe.xml");
#endif
    const std::wstring cases[] = {
        L"",
        dir.wpath("no/such/folder/depts.xml"),
        dir.wpath(),  // a folder
        notAFile,
        WDataPath("selection/no_section.xml"),  // no DEPTSEL among the root's children
    };
    for (const std::wstring& path : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(path));
        BcStParaGet p;
        ASSERT_EQ(p.ReadDeptSelInfo(WDataPath("selection/depts3.xml")), 3);
        const std::vector<Rows> before = Snapshot(p);
        EXPECT_EQ(p.ReadDeptSelInfo(path), 0);
        EXPECT_EQ(Snapshot(p), before);
    }
}

// On Windows the file is held open by a handle that shares nothing, as a program that locks it.
TEST(ParaGetTest, UnreadableFileReturnsZero) {
#if !defined(_WIN32)
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
#endif
    TempDir dir;
    const std::string path = dir.path("locked.xml");
    WriteFile(path, ReadFile(DataPath("selection/depts3.xml")));
#if defined(_WIN32)
    HANDLE lock = ::CreateFileW(kestrix::test::FsPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
#else
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
#endif
    BcStParaGet p;
    FillSentinels(p);
    const std::vector<Rows> before = Snapshot(p);
    EXPECT_EQ(p.ReadDeptSelInfo(kestrix::FromUtf8(path)), 0);
    EXPECT_EQ(Snapshot(p), before);
#if defined(_WIN32)
    ::CloseHandle(lock);
#endif
}

// A path that is not valid Unicode names no file: a file that cannot be opened, not mangled
// into another name.
TEST(ParaGetTest, PathThatIsNotUnicodeIsRefusedAndChangesNoList) {
    BcStParaGet p;
    FillSentinels(p);
    const std::vector<Rows> before = Snapshot(p);
    const std::wstring path = WDataPath("selection/depts3.xml") + wchar_t(0xD800);
    EXPECT_EQ(p.ReadDeptSelInfo(path), 0);
    EXPECT_EQ(Snapshot(p), before);
}

}  // namespace
