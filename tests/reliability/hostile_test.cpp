// Hostile and broken data files through the file check, the folio read, the folio write
// (which may create and replace) and a selection reader: each gives a clear result, reads
// no other file, and a write over a file that cannot be read keeps that file's bytes.
#include "reliability/reliability.h"

#include <kestrix/folio.h>
#include <kestrix/selection.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kestrix::test;

namespace {

using Names = std::vector<std::string>;

const std::wstring kName = L"示例图册";

std::string Fixture(const char* name) { return ReadFile(DataPath(std::string("reliability/") + name)); }

// good.xml with text put before the first occurrence of marker.
std::string Spoilt(const std::string& marker, const std::string& insert) {
    std::string s = Fixture("good.xml");
    std::size_t at = s.find(marker);
    if (at == std::string::npos) throw std::logic_error("no " + marker + " in good.xml");
    return s.insert(at, insert);
}

std::string Nested(int depth) {
    std::string s;
    s.reserve(7 * static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i) s += "<x>";
    for (int i = 0; i < depth; ++i) s += "</x>";
    return s;
}

// " a0='' a1='' ..." and, when again is set, the first name once more at the end.
std::string ManyAttributes(int count, bool again) {
    std::string s;
    for (int i = 0; i < count; ++i) s += " a" + std::to_string(i) + "=''";
    if (again) s += " a0=''";
    return s;
}

struct Hostile {
    const char* name;
    std::function<std::string()> bytes;
    int valid;                // IsXMLFileValid
    int read;                 // folio read
    std::wstring folioName;   // what the folio read gives as its name
    int selected;             // department entries read
    std::wstring entryName;   // the first entry's name
    bool kept = false;        // the folio write refuses it and leaves it as it was
    bool notRead = false;     // well-formed but not read (declared entities): never replaced
};

constexpr std::size_t kBigAttribute = 50u << 20;

const Hostile kHostile[] = {
    {"a good file (for comparison)", [] { return Fixture("good.xml"); }, 1, 1, kName, 1, kName},
    // Entities other than the five are never expanded: a reference to one refuses the file, so
    // that no reader takes it for text that other readers expand; a write leaves it.
    {"billion laughs", [] { return Fixture("billion_laughs.xml"); }, 0, 0, L"", 0, L"", false, true},
    {"external entity naming a local file", [] { return Fixture("external_entity.xml"); }, 0, 0, L"", 0, L""},
    {"external DTD", [] { return Fixture("external_dtd.xml"); }, 0, 0, L"", 0, L""},
    {"100,000-deep nesting", [] { return Spoilt("</SGT>", Nested(100000)); }, 0, 0, L"", 0, L""},
    {"a 50 MB attribute", [] { return Spoilt("/>", " big='" + std::string(kBigAttribute, 'x') + "'"); }, 1, 1, kName,
     1, kName},
    {"truncated file", [] { return Fixture("truncated.xml"); }, 0, 0, L"", 0, L""},
    {"UTF-16 without BOM", [] { return Fixture("utf16_no_bom.xml"); }, 0, 0, L"", 0, L""},
    {"bytes invalid in UTF-8", [] { return Fixture("bad_utf8.xml"); }, 0, 0, L"", 0, L""},
    {"bytes invalid in the declared GBK", [] { return Fixture("bad_gbk.xml"); }, 0, 0, L"", 0, L""},
    {"a NUL byte", [] { return Fixture("nul_byte.xml"); }, 0, 0, L"", 0, L""},
    // Found by fuzzing: the name went into the reason text, which then was not UTF-8.
    {"an encoding name in bytes that are not UTF-8", [] { return Fixture("bad_encoding_name.xml"); }, 0, 0, L"", 0,
     L""},
    // Well-formed but of another kind: no write goes into it.
    {"a root that is not VORLA", [] { return Fixture("foreign_root.xml"); }, 0, 0, L"", 1, kName},
    {"an attribute twice", [] { return Fixture("duplicate_attributes.xml"); }, 0, 0, L"", 0, L""},
    // The check for an attribute twice stays linear: a square would not end here.
    {"one element with 200,000 attributes", [] { return Spoilt(" NAME=", ManyAttributes(200000, false)); }, 1, 1,
     kName, 1, kName},
    // The folio read refuses more entries than a real folio has, before it takes their memory.
    {"one file entry more than the folio read takes",
     [] {
         std::string files = "<files>";
         for (int i = 0; i <= kestrix::kMaxFolioEntries; ++i) files += "<file/>";
         return Spoilt("</folio>", files + "</files>");
     },
     1, 0, L"", 1, kName, true},
    {"200,000 attributes and the first again", [] { return Spoilt(" NAME=", ManyAttributes(200000, true)); }, 0, 0,
     L"", 0, L""},
};

// A short text for a long one in failure messages.
std::string Brief(const std::wstring& s) {
    std::string u = kestrix::ToUtf8(s.substr(0, 40));
    return s.size() > 40 ? u + "... (" + std::to_string(s.size()) + " characters)" : u;
}

void ExpectDepartments(const std::wstring& path, int count, const std::wstring& name) {
    BcStParaGet get;
    BcStDeptSelItem before;
    before.code = L"before";
    get.deptItems.Add(before);
    int n = -1;
    EXPECT_NO_THROW(n = get.ReadDeptSelInfo(path));
    EXPECT_EQ(n, count);
    ASSERT_EQ(get.deptItems.GetSize(), count ? count : 1);
    if (count) {
        EXPECT_EQ(Brief(get.deptItems[0].name), Brief(name));
    } else {
        EXPECT_EQ(get.deptItems[0].code, L"before") << "a failed read leaves the list as it was";
    }
}

}  // namespace

TEST(HostileInput, EachGivesAClearResultReadsNoOtherFileAndLosesNothing) {
    int tried = 0;
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.name);
        TempDir dir;
        WriteFile(dir.path("secret.txt"), "SECRET");
        WriteFile(dir.path("secret.dtd"), "<!ENTITY e 'SECRET'>");
        const std::string bytes = h.bytes();
        WriteFile(dir.path("d.xml"), bytes);
        const std::wstring path = dir.wpath("d.xml");
        OpenWatch watch(dir.path());
#if !defined(_WIN32)  // Windows tells nobody which files are opened: there the check is left out
        ASSERT_TRUE(watch.ok());
#endif

        int valid = -1;
        EXPECT_NO_THROW(valid = IsXMLFileValid(path));
        EXPECT_EQ(valid, h.valid);

        BcStTtInfo read;
        read.Init(path, L"ctx");
        read.name = L"before";
        int result = -1;
        EXPECT_NO_THROW(result = read.GetDataFromFile());
        EXPECT_EQ(result, h.read);
        EXPECT_EQ(Brief(read.name), Brief(h.read ? h.folioName : L"before"));
        if (h.read) {
            EXPECT_EQ(read.docType, L"图纸");
        }

        ExpectDepartments(path, h.selected, h.entryName);
        EXPECT_TRUE(ReadFile(dir.path("d.xml")) == bytes) << "reading changed the file";

        // The write replaces what cannot be read, keeping its bytes beside it; it leaves a
        // well-formed file of another kind as it was.
        const bool unreadable = h.valid == 0 && h.selected == 0 && !h.notRead;
        // Elements the write does not model are kept: a file of more file entries than a read
        // takes stays so, and the write refuses it rather than write what cannot be read back.
        const bool foreign = (h.valid == 0 && !unreadable) || h.kept;
        TempDir fresh;
        BcStTtInfo written = MakeFolio(fresh.wpath("d.xml"), L"HX", 2);
        ASSERT_EQ(written.WriteDataToFile(), 1);
        const std::string dumpWritten = ReadBackDump(fresh.wpath("d.xml"));
        written.Init(path, L"ctx");
        result = -1;
        EXPECT_NO_THROW(result = written.WriteDataToFile());
        EXPECT_EQ(result, foreign ? 0 : 1);
        if (foreign) {
            EXPECT_TRUE(ReadFile(dir.path("d.xml")) == bytes) << "the write changed a file of another kind";
        }
        Names copies = UnreadableCopies(dir, "d.xml");
        if (unreadable) {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(ReadFile(dir.path(copies[0])) == bytes) << "the copy is not the unreadable file";
        } else {
            EXPECT_EQ(copies, Names{});
        }
        EXPECT_EQ(IsXMLFileValid(path), foreign && !h.kept ? 0 : 1);
        if (!foreign) {
            EXPECT_TRUE(ReadBackDump(path) == dumpWritten) << "the folio written is not read back";
        }
        // Whatever else the file held is still there.
        if (!unreadable) ExpectDepartments(path, h.selected, h.entryName);

        Names opened = watch.Opened();
        if (watch.ok()) {
            EXPECT_NE(std::find(opened.begin(), opened.end(), "d.xml"), opened.end()) << "the watch sees opens";
        }
        for (const std::string& name : opened) EXPECT_TRUE(name.rfind("secret.", 0) != 0) << name << " was opened";
        EXPECT_EQ(Temporaries(dir), Names{});
        ++tried;
    }
    std::printf("[ hostile  ] %d inputs through the check, the folio read and write and a selection reader\n", tried);
    RecordProperty("hostile_inputs", tried);
}

// The reason of a failed load is text whatever bytes the file held.
TEST(HostileInput, ParseErrorReasonsAreTextForAnyBytes) {
    BcStDomXmlDocument doc;
    EXPECT_EQ(doc.Load(WDataPath("reliability/bad_encoding_name.xml")), 0);
    EXPECT_EQ(doc.GetParseError().reason, L"unknown encoding \"\\xD1\\xE0\"");
}
