// Hostile selection files: entities, external resources, deep nesting, huge elements.
// They give 0 (lists unchanged) or the records really in the file, and read nothing else.
// The large files are generated here, not kept as fixtures.
#include "selection/selection_fields.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrix::test::FillSentinels;
using kestrix::test::Rows;
using kestrix::test::RowsOf;
using kestrix::test::Snapshot;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

const char kSecret[] = "TOP-SECRET-1d9c";

// Reads the departments of text written to dir/name, over earlier records in every list.
// Checks that the read gave either 0 with every list unchanged or exactly `ifRead` with
// the other lists unchanged; returns the count.
int ReadDepts(const TempDir& dir, const std::string& name, const std::string& text, const Rows& ifRead) {
    const std::string path = dir.path(name);
    WriteFile(path, text);
    BcStParaGet p;
    FillSentinels(p);
    const std::vector<Rows> before = Snapshot(p);
    const int n = p.ReadDeptSelInfo(kestrix::FromUtf8(path));
    std::vector<Rows> expected = before;
    if (n != 0) expected[6] = ifRead;
    EXPECT_EQ(Snapshot(p), expected);
    EXPECT_TRUE(n == 0 || n == static_cast<int>(ifRead.size())) << n;
    for (const Rows& list : Snapshot(p))
        for (const auto& row : list)
            for (const std::wstring& field : row)
                EXPECT_EQ(kestrix::ToUtf8(field).find(kSecret), std::string::npos) << "read another file";
    return n;
}

TEST(HostileSelectionTest, EntitiesAreNeverExpanded) {
    std::string doctype = "<!DOCTYPE SELPARA [\n<!ENTITY lol0 \"lol\">\n";
    for (int k = 1; k <= 9; ++k) {
        doctype += "<!ENTITY lol" + std::to_string(k) + " \"";
        for (int r = 0; r < 10; ++r) doctype += "&lol" + std::to_string(k - 1) + ";";
        doctype += "\">\n";
    }
    doctype += "]>\n";
    TempDir dir;
    ReadDepts(dir, "laughs.xml",
              "<?xml version=\"1.0\"?>\n" + doctype +
                  "<SELPARA><DEPTSEL><ITEMSEL CODE=\"D1\" NAME=\"&lol9;\"/></DEPTSEL></SELPARA>",
              {{L"D1", L"&lol9;"}});
}

TEST(HostileSelectionTest, ExternalEntitiesReadNoOtherFile) {
    TempDir dir;
    WriteFile(dir.path("secret.txt"), kSecret);
    WriteFile(dir.path("outside.dtd"), "<!ENTITY s SYSTEM \"secret.txt\">\n");
    const std::string entry = "<SELPARA><DEPTSEL><ITEMSEL CODE=\"D1\" NAME=\"&s;\"/>&s;</DEPTSEL></SELPARA>";
    struct Case {
        const char* name;
        std::string doctype;
    };
    const Case cases[] = {
        {"absolute file URL", "<!DOCTYPE SELPARA [<!ENTITY s SYSTEM \"file://" + dir.path("secret.txt") + "\">]>"},
        {"absolute path", "<!DOCTYPE SELPARA [<!ENTITY s SYSTEM \"" + dir.path("secret.txt") + "\">]>"},
        {"relative path", "<!DOCTYPE SELPARA [<!ENTITY s SYSTEM \"secret.txt\">]>"},
        {"public identifier", "<!DOCTYPE SELPARA [<!ENTITY s PUBLIC \"-//X//Y\" \"secret.txt\">]>"},
        {"parameter entity", "<!DOCTYPE SELPARA [<!ENTITY % p SYSTEM \"outside.dtd\"> %p;]>"},
        {"external document type", "<!DOCTYPE SELPARA SYSTEM \"outside.dtd\">"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadDepts(dir, "external_" + std::to_string(k++) + ".xml", "<?xml version=\"1.0\"?>\n" + c.doctype + "\n" + entry,
                  {{L"D1", L"&s;"}});
    }
}

TEST(HostileSelectionTest, NestingBeyondTheLimitIsRefused) {
    const int depth = 100000;
    std::string deep;
    for (int k = 0; k < depth; ++k) deep += "<x>";
    for (int k = 0; k < depth; ++k) deep += "</x>";
    TempDir dir;
    const std::string section = "<DEPTSEL><ITEMSEL CODE=\"D1\" NAME=\"n\"/></DEPTSEL>";
    for (const std::string& text : {"<SELPARA>" + section + deep + "</SELPARA>",
                                    "<SELPARA>" + deep + section + "</SELPARA>",
                                    "<SELPARA>" + deep.substr(0, deep.size() / 2) + section}) {
        EXPECT_EQ(ReadDepts(dir, "deep.xml", text, {}), 0);
    }

    // Nesting well inside the limit is an ordinary file.
    std::string moderate;
    for (int k = 0; k < 200; ++k) moderate += "<x>";
    for (int k = 0; k < 200; ++k) moderate += "</x>";
    EXPECT_EQ(ReadDepts(dir, "moderate.xml", "<SELPARA>" + moderate + section + "</SELPARA>", {{L"D1", L"n"}}), 1);
}

// Costs what the file's size costs to read: a duplicate check comparing every pair of
// 200,000 attributes would not finish in the test's time.
TEST(HostileSelectionTest, ElementWithTwoHundredThousandAttributes) {
    const int count = 200000;
    std::string many;
    for (int k = 0; k < count; ++k) many += " a" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
    TempDir dir;
    EXPECT_EQ(ReadDepts(dir, "many.xml",
                        "<SELPARA><DEPTSEL><ITEMSEL NAME=\"wide\"" + many + " CODE=\"D1\"/></DEPTSEL></SELPARA>",
                        {{L"D1", L"wide"}}),
              1);
    // The same with the first name once more at the end: not well-formed.
    EXPECT_EQ(ReadDepts(dir, "many_dup.xml",
                        "<SELPARA><DEPTSEL><ITEMSEL NAME=\"wide\"" + many + " CODE=\"D1\" a0=\"again\"/></DEPTSEL></SELPARA>",
                        {}),
              0);
}

TEST(HostileSelectionTest, FiftyMegabyteAttribute) {
    std::string text = "<SELPARA><DEPTSEL><ITEMSEL CODE=\"D1\" BLOB=\"";
    text.append(50u << 20, 'x');
    text += "\" NAME=\"n\"/><ITEMSEL CODE=\"D2\" NAME=\"after\"/></DEPTSEL></SELPARA>";
    TempDir dir;
    EXPECT_EQ(ReadDepts(dir, "huge.xml", text, {{L"D1", L"n"}, {L"D2", L"after"}}), 2);
}

}  // namespace
