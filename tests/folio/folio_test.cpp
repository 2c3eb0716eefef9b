// The folio and its entries: layout of a new data file, the data-file entry, reading back,
// the one-document write against the step-by-step one, and what a rewrite keeps.
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <regex>
#include <type_traits>
#include <utility>

using kestrix::test::FileExists;
using kestrix::test::MakeEntry;
using kestrix::test::MakeFolio;
using kestrix::test::ReadFile;
using kestrix::test::StepByStepFolioWrite;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// Builds the text shown when the order check fails: each section name with the offset of its first
// occurrence, or =none. A folio found at byte 95 with no stamps after it reads "<folio @95
// <TKTCS=none". The names keep their opening bracket so that a closing tag never counts as a
// section.
std::string SgtSectionOrder(const std::string& bytes) {
    std::string order;
    for (const char* name : {"<folio ", "<TKTCS", "<LISTS", "<PBSS", "<ITEMS"}) {
        std::size_t at = bytes.find(name);
        order += name;
        order += at == std::string::npos ? "=none " : "@" + std::to_string(at) + " ";
    }
    return order;
}

// Gives one node even where the path fits several elements, so the tests that count elements
// select the parent here and then ask it for the list with SelectNodes.
BcStDomXmlNode Select(BcStDomXmlDocument& doc, const std::wstring& path) {
    return BcStDomXmlNode(doc.SelectSingleNode(path), 1);
}

// Three drawings are enough to show both kinds of entry, because MakeFolio gives lists to the odd
// ones: 1 and 3 have them, 2 does not.
TEST(Folio, NewFileLayoutAndSectionOrder) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    std::string bytes = ReadFile(dir.path("d.xml"));
    // rfind with position 0 can match at the very start only, so this is a starts-with test. It
    // pins the declaration, the line breaks and the tab indentation as well as the element names.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?>\n<VORLA con_str=\"\">\n\t<SGTS>\n\t\t<SGT>\n\t\t\t<folio name=", 0), 0u)
        << bytes.substr(0, 200);
    std::size_t folio = bytes.find("<folio "), tktcs = bytes.find("<TKTCS"), lists = bytes.find("<LISTS"),
                pbss = bytes.find("<PBSS"), items = bytes.find("<ITEMS");
    // A name that is not found gives npos, the largest value, so an absent ITEMS would still pass
    // the last comparison. The exact text looked for next is what proves that it is there.
    EXPECT_TRUE(folio < tktcs && tktcs < lists && lists < pbss && pbss < items) << SgtSectionOrder(bytes);
    // A new file gets these two sections without content, placed after the lists. The tabs belong
    // to the expected text, so a change of indentation fails here too.
    EXPECT_NE(bytes.find("<PBSS>\n\t\t\t\t<PBS />\n\t\t\t</PBSS>\n\t\t\t<ITEMS />"), std::string::npos);
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
    BcStDomXmlNode files = Select(doc, L"VORLA/SGTS/SGT/folio/files");
    BcStDomNodeList file = files.SelectNodes(L"file");
    ASSERT_EQ(file.length(), 4);  // the data-file entry, then the three drawings
    EXPECT_EQ(BcStDomXmlNode(file.item(0), 1).GetAttribute(L"localpath"), L"ABC-0.xml");
    EXPECT_EQ(BcStDomXmlNode(file.item(1), 1).GetAttribute(L"fil_guid"), L"{GUID-ABC-1}");
    // Three stamps against four file elements: the data-file entry describes the XML file itself
    // and gets no title block.
    EXPECT_EQ(Select(doc, L"VORLA/SGTS/SGT/TKTCS").SelectNodes(L"TKTC").length(), 3);
    // Entries 1 and 3 write their lists, entry 2 skips them.
    EXPECT_EQ(Select(doc, L"VORLA/SGTS/SGT/LISTS/EQP_LISTS").SelectNodes(L"EQP_LIST").length(), 2);
    EXPECT_EQ(Select(doc, L"VORLA/SGTS/SGT/LISTS/MAT_LISTS").SelectNodes(L"MAT_LIST").length(), 2);
}

// With no drawings in the folio, the one file element left is the entry that the write derives
// from the folio: its number with -0 appended, its GUID and its authors. The second half takes the
// GUID away and expects that entry to be left out.
TEST(Folio, DataFileEntryValuesAndAbsenceWithoutGuid) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 0);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStDomXmlDocument doc;
    ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
    BcStDomXmlNode file = Select(doc, L"VORLA/SGTS/SGT/folio/files/file");
    EXPECT_EQ(file.GetAttribute(L"localpath"), L"ABC-0.xml");
    EXPECT_EQ(file.GetAttribute(L"filenumber"), L"ABC-0");
    EXPECT_EQ(file.GetAttribute(L"fil_guid"), L"{FOLIO-ABC}");
    BcStStringArray keys, values;
    // The two arrays run in parallel: values[i] belongs to keys[i], in the order of the property
    // elements in the file.
    ASSERT_EQ(kestrix::detail::ReadPropertyList(keys, values, kestrix::detail::HostElement(file)), 1);
    ASSERT_EQ(keys.GetSize(), 11);
    // The map makes the checks independent of position. A key the file lacks comes out of
    // operator[] as empty text and so fails its comparison, while the order itself is checked on
    // keys[0] below.
    std::map<std::wstring, std::wstring> props;
    for (int i = 0; i < keys.GetSize(); ++i) props[keys[i]] = values[i];
    EXPECT_EQ(props[L"dDocTitle"], L"xml文件");
    EXPECT_EQ(props[L"cuxFolioPcs"], L"0");
    EXPECT_EQ(props[L"cuxFolioA1"], L"0");
    EXPECT_EQ(props[L"dRevLabel"], L"A");
    EXPECT_EQ(props[L"cuxFolioElectronicFileName"], L"ABC-0.xml");
    EXPECT_EQ(props[L"cuxFolioDrawAuthor"], L"张三");
    EXPECT_EQ(props[L"cuxEFolioDrawAuthor"], L"Zhang San");
    EXPECT_EQ(keys[0], L"dDocTitle");

    // The folio GUID is what the data-file entry would carry, so without it the write still
    // succeeds but stores the drawing alone.
    BcStTtInfo noGuid = MakeFolio(dir.wpath("e.xml"), L"ABC", 1);
    noGuid.fileGuid.clear();
    ASSERT_EQ(noGuid.WriteDataToFile(), 1);
    BcStDomXmlDocument d2;
    ASSERT_EQ(d2.Load(dir.wpath("e.xml")), 1);
    BcStDomNodeList only = Select(d2, L"VORLA/SGTS/SGT/folio/files").SelectNodes(L"file");
    ASSERT_EQ(only.length(), 1);
    EXPECT_EQ(BcStDomXmlNode(only.item(0), 1).GetAttribute(L"fil_guid"), L"{GUID-ABC-1}");
}

// Round trip through the file: the folio is written from one object and read into a fresh one that
// knows only the path, so each value compared below must have come from disk.
TEST(Folio, WriteAndReadBackEveryField) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    f.designSpecCode = L"S1";
    f.thirdApproverEn = L"Approver";
    f.customName = L"自定义";
    // The page and the stamp's page item are changed together. The stored number becomes ABC-2-2
    // and carries sheet 2 only; the total of 3 survives in the stamp, from which the read takes it
    // back.
    f.files[1].pageNumber = L"2/3";
    f.files[1].tc[1].value = L"2/3";
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStTtInfo back;
    back.Init(dir.wpath("d.xml"), L"ctx");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    EXPECT_EQ(back.name, L"示例图册");
    EXPECT_EQ(back.number, L"ABC");
    EXPECT_EQ(back.designSpecCode, L"S1");
    EXPECT_EQ(back.thirdApproverEn, L"Approver");
    EXPECT_EQ(back.customName, L"自定义");
    EXPECT_EQ(back.fileGuid, L"{FOLIO-ABC}");  // from the data-file entry
    EXPECT_EQ(back.withZtSel, 1);
    // MakeEntry gives drawing 1 the code 1 % 6 = 1, and the folio stores the text for that code,
    // not the number.
    EXPECT_EQ(back.ztSelText, L"民建");  // the first drawing's category, as written
    // The read does not add up the drawings. Their pieces 1 + 2 + 3 and sheets 0.5 + 1 + 1.5 would
    // give 6 and 3, yet both totals stay 0.
    EXPECT_EQ(back.totalPieces, 0);
    EXPECT_EQ(back.totalA1Sheets, 0.0);
    // The file holds four file elements, but the data-file entry is turned into the folio's GUID
    // and does not show up among the drawings.
    ASSERT_EQ(back.files.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BcStFtInfo& a = f.files[i];
        const BcStFtInfo& b = back.files[i];
        EXPECT_EQ(b.fileGuid, a.fileGuid);
        EXPECT_EQ(b.fileNumber, a.fileNumber);
        EXPECT_EQ(b.pageNumber, a.pageNumber);
        EXPECT_EQ(b.localPath, a.localPath);
        EXPECT_EQ(b.docTitle, a.docTitle);
        EXPECT_EQ(b.drawAuthor, a.drawAuthor);
        EXPECT_EQ(b.drawDesignerEn, a.drawDesignerEn);
        EXPECT_EQ(b.pieces, a.pieces);
        EXPECT_EQ(b.a1Sheets, a.a1Sheets);
        EXPECT_EQ(b.electronicFileName, a.electronicFileName);
        EXPECT_EQ(b.tkData.ztSel, a.tkData.ztSel);
        EXPECT_EQ(b.tkData.fmSize, L"A1");
        ASSERT_EQ(b.tc.GetSize(), 3);
        EXPECT_EQ(b.tc[2].persons.GetSize(), 2);
        EXPECT_EQ(b.tc[2].persons[1].name, L"赵六");
        // The records must point at the entry in this array and not at a temporary one the read
        // may have filled, or the pointer would outlive its target.
        EXPECT_EQ(b.tc.owner, &b);
        EXPECT_EQ(b.sbTable.owner, &b);
        EXPECT_EQ(b.skipLists, 1);  // a flag, never stored
        EXPECT_EQ(b.withTitleBlock, 1);
        // The original flag decides what to expect: drawings 1 and 3 were written with two rows in
        // each list, drawing 2 with none. The flag read back cannot serve, as it is 1 for all
        // three.
        int rows = a.skipLists ? 0 : 2;
        EXPECT_EQ(b.sbTable.rows.GetSize(), rows);
        EXPECT_EQ(b.clTable.rows.GetSize(), rows);
        if (rows) {
            // Row 1 of the fixture has the size 50 * (1 + 1) = 100.
            EXPECT_EQ(b.sbTable.rows[1].values[1], L"DN100");
            EXPECT_EQ(b.sbTable.blockDesc, L"设备块");
        }
    }
}

// The folio's category text comes from the drawing whose number is the folio number with -1,
// compared without regard to case. So abc-1 with code 2 gives 电气, while a drawing numbered ABC-2
// with the same code gives the folio no category, although it stands first in the array.
TEST(Folio, ZtSelFromTheFirstDrawingsFrameCategory) {
    struct Case {
        const wchar_t* firstNumber;
        int code;
        const wchar_t* text;
    } cases[] = {{L"abc-1", 2, L"电气"}, {L"ABC-1", 7, L"高阶段附图"}, {L"ABC-2", 2, L""}, {L"ABC-1", 0, L"普通"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.firstNumber) + " " + std::to_string(c.code));
        TempDir dir;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
        f.files[0].fileNumber = c.firstNumber;
        f.files[0].tkData.ztSel = c.code;
        // A text left from earlier must not reach the file: the write replaces it in each case,
        // also when no drawing supplies a category.
        f.ztSelText = L"stale";
        ASSERT_EQ(f.WriteDataToFile(), 1);
        // The write changes the folio object as well as the file, so a host sees the derived text
        // without reading again.
        EXPECT_EQ(f.ztSelText, c.text);
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
        BcStStringArray keys, values;
        BcStDomXmlNode folio = Select(doc, L"VORLA/SGTS/SGT/folio");
        ASSERT_EQ(kestrix::detail::ReadPropertyList(keys, values, kestrix::detail::HostElement(folio)), 1);
        // ZtSel is the last of the 27 folio properties, at index 26. Code that reads by position
        // depends on it being appended after the others.
        ASSERT_EQ(keys.GetSize(), 27);
        EXPECT_EQ(keys[26], L"ZtSel");
        EXPECT_EQ(values[26], c.text);
    }
}

// Without withZtSel the folio keeps no frame category: the file's goes, in any spelling,
// and another program's properties stay.
TEST(Folio, WrittenWithoutZtSelRemovesTheFilesZtSel) {
    TempDir dir;
    // The key stands twice, in two spellings, with a foreign property between them. Removing just
    // the first match, or the whole property list, would fail the checks below.
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties>"
                                 "<property key=\"ZtSel\" value=\"电气\"/><property key=\"other\" value=\"kept\"/>"
                                 "<property key=\"ZTSEL\" value=\"again\"/></properties><files/></folio>"
                                 "</SGT></SGTS></VORLA>");
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
    f.withZtSel = 0;
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const std::string bytes = ReadFile(dir.path("d.xml"));
    const std::size_t folio = bytes.find("<folio ");
    // Cuts out the text from the folio tag up to its files element. The search has to stop there,
    // because a drawing's title block has a ZtSel property of its own further down in the file.
    const std::string properties = bytes.substr(folio, bytes.find("<files", folio) - folio);
    EXPECT_EQ(properties.find("ZtSel"), std::string::npos);
    EXPECT_EQ(properties.find("ZTSEL"), std::string::npos);
    EXPECT_NE(properties.find("key=\"other\" value=\"kept\""), std::string::npos);
    BcStTtInfo back;
    back.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    // The flag follows the file: a folio without the property reads back with 0, so writing it
    // again does not bring the category back.
    EXPECT_EQ(back.withZtSel, 0);
}

// A property stored under its key in other letter case is the same property: the write gives
// it the new value where it stands, and writes no second one.
TEST(Folio, AKeyStoredInOtherLetterCaseIsUpdatedInPlace) {
    TempDir dir;
    // The foreign property stands first so that the position can be checked: an update made by
    // removing the old property and writing a new one elsewhere would show up as a changed order
    // or spelling.
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties>"
                                 "<property key=\"other\" value=\"kept\"/><property key=\"DDOCTYPE\" value=\"old\"/>"
                                 "</properties><files/></folio></SGT></SGTS></VORLA>");
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
    f.docType = L"new";
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const std::string bytes = ReadFile(dir.path("d.xml"));
    const std::size_t folio = bytes.find("<folio ");
    const std::string properties = bytes.substr(folio, bytes.find("<files", folio) - folio);
    // The new value goes under the spelling found in the file. The key is not rewritten to
    // dDocType, which keeps it recognisable to the program that wrote it that way.
    const std::size_t updated = properties.find("<property key=\"DDOCTYPE\" value=\"new\" />");
    ASSERT_NE(updated, std::string::npos) << properties;
    EXPECT_LT(properties.find("key=\"other\""), updated);
    // std::string::find is case sensitive, so this does not match the DDOCTYPE above. It looks for
    // a second property in the usual spelling.
    EXPECT_EQ(properties.find("dDocType"), std::string::npos) << properties;
}

TEST(Folio, ReadingLeavesOutTheDataFileEntryAndHandlesOddFileElements) {
    TempDir dir;
    // Six file elements, of which two are left out of the drawings: ABC-0.xml and the looser
    // x-0.xml.dwg. ABC-0.XML stays a drawing because the extension is compared with case. The
    // other three cover an entry without a GUID and two entries whose GUIDs differ in case only.
    WriteFile(dir.path("d.xml"),
              "<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties>"
              "<property key=\"DDOCTYPE\" value=\"t1\"/><property key=\"dDocType\" value=\"t2\"/>"
              "<property key=\"unknown\" value=\"x\"/><property key=\"ZtSel\" value=\"电气\"/></properties><files>"
              "<file localpath=\"ABC-0.xml\" filenumber=\"ABC-0\" fil_guid=\"{D}\"/>"
              "<file localpath=\"x-0.xml.dwg\" filenumber=\"ABC-9\" fil_guid=\"{S}\"/>"
              "<file localpath=\"ABC-0.XML\" filenumber=\"ABC-1-2\" fil_guid=\"{U}\"/>"
              "<file localpath=\"nog.dwg\" filenumber=\"X-Y-1\"/>"
              "<file localpath=\"dup1.dwg\" filenumber=\"ABC-5\" fil_guid=\"{DUP}\"><properties>"
              "<property key=\"cuxFolioPcs\" value=\"12abc\"/><property key=\"cuxFolioA1\" value=\"x\"/>"
              "<property key=\"DDOCTITLE\" value=\"first\"/></properties></file>"
              "<file localpath=\"dup2.dwg\" filenumber=\"ABC-6\" fil_guid=\"{dup}\"/>"
              "</files></folio></SGT></SGTS></VORLA>");
    BcStTtInfo f;
    f.ztSelText = L"replaced";
    f.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(f.GetDataFromFile(), 1);
    // DDOCTYPE and dDocType name the same property, and when both are present the later one in the
    // file wins, so t2 replaces t1.
    EXPECT_EQ(f.docType, L"t2");
    EXPECT_EQ(f.withZtSel, 1);
    EXPECT_EQ(f.ztSelText, L"电气");
    EXPECT_EQ(f.fileGuid, L"{D}");  // of ABC-0.xml, the folio's own entry
    ASSERT_EQ(f.files.GetSize(), 4);
    // No title block: the number is taken whole, as it was written.
    EXPECT_EQ(f.files[0].localPath, L"ABC-0.XML");
    // The file has no stamp for this GUID, which the read reports as an entry without a title
    // block. Splitting its number ABC-1-2 would invent a sheet 2, and writing it back would then
    // depend on the flag.
    EXPECT_EQ(f.files[0].withTitleBlock, 0);
    EXPECT_EQ(f.files[0].fileNumber, L"ABC-1-2");
    EXPECT_EQ(f.files[0].pageNumber, L"1/1");
    EXPECT_EQ(f.files[1].localPath, L"nog.dwg");
    EXPECT_EQ(f.files[1].fileNumber, L"X-Y-1");  // unsplit: without a GUID nothing more is read
    // No property gives a count here, so the entry has 1 piece, unlike the 12 read below.
    EXPECT_EQ(f.files[1].pieces, 1);
    // Both entries with the same GUID carry the first element's data.
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.files[i].localPath, L"dup1.dwg");
        EXPECT_EQ(f.files[i].fileGuid, L"{DUP}");
        // Number texts are read as far as they make sense: 12abc gives 12, and x has no leading
        // digits and gives 0. Neither makes the read fail.
        EXPECT_EQ(f.files[i].pieces, 12);
        EXPECT_EQ(f.files[i].a1Sheets, 0.0);
        EXPECT_EQ(f.files[i].docTitle, L"first");
    }
}

// Files written by hand or by older programs name the data-file entry loosely: its GUID is
// still the folio's, and a rewrite keeps it.
TEST(Folio, TheFolioGuidComesFromALooselyNamedDataFileEntry) {
    // The examples give the order of preference. An exact ABC-0.xml wins even when it comes after
    // a loose match, as {D} does over {S}; otherwise a loose match is taken, as {L} is ahead of
    // the later {S}; a folio with neither leaves the GUID the object had.
    struct {
        const char* files;
        const wchar_t* guid;
    } examples[] = {
        {"<file localpath=\"x-0.xml.dwg\" filenumber=\"ABC-0\" fil_guid=\"{S}\"/>", L"{S}"},
        {"<file localpath=\"a.dwg\" fil_guid=\"{A}\"/><file localpath=\"abc-0.xml\" fil_guid=\"{L}\"/>"
         "<file localpath=\"x-0.xml.dwg\" fil_guid=\"{S}\"/>",
         L"{L}"},
        {"<file localpath=\"x-0.xml.dwg\" fil_guid=\"{S}\"/><file localpath=\"ABC-0.xml\" fil_guid=\"{D}\"/>", L"{D}"},
        {"<file localpath=\"a.dwg\" fil_guid=\"{A}\"/>", L"{KEPT}"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.files);
        TempDir dir;
        WriteFile(dir.path("d.xml"), std::string("<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties/><files>") +
                                         example.files + "</files></folio></SGT></SGTS></VORLA>");
        BcStTtInfo f;
        // Set before the read so that the last example can tell a GUID left alone from one that
        // was cleared.
        f.fileGuid = L"{KEPT}";
        f.Init(dir.wpath("d.xml"), L"");
        ASSERT_EQ(f.GetDataFromFile(), 1);
        EXPECT_EQ(f.fileGuid, example.guid);
    }
    // Read, written again, read: the GUID stays the folio's.
    TempDir dir;
    // The loose entry is the sole source of the GUID here. If the write made a new data-file entry
    // without carrying {S} over, the second read would have no GUID to find.
    WriteFile(dir.path("d.xml"), "<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties/><files>"
                                 "<file localpath=\"x-0.xml.dwg\" filenumber=\"ABC-0\" fil_guid=\"{S}\"/>"
                                 "</files></folio></SGT></SGTS></VORLA>");
    BcStTtInfo f;
    f.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(f.GetDataFromFile(), 1);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStTtInfo again;
    again.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(again.GetDataFromFile(), 1);
    EXPECT_EQ(again.fileGuid, L"{S}");
    EXPECT_NE(ReadFile(dir.path("d.xml")).find("fil_guid=\"{S}\""), std::string::npos);
}

// The file holds the drawings' parts in the folio's order: a host that reorders the entries,
// or puts a new one first, finds the parts in that order again.
TEST(Folio, TheDrawingsPartsFollowTheEntriesOrder) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    // Lists the sequence digits of the drawings in file order, for one kind of element. Stamps for
    // drawings 3, 1 and 2 give "312".
    auto order = [&](const std::string& element) {
        const std::string bytes = ReadFile(dir.path("d.xml"));
        // The blank after the element name keeps file from matching files and TKTC from matching
        // TKTCS. The data-file entry falls out by itself, since its GUID begins with FOLIO. One
        // digit is captured, which is enough for sequence numbers below 10.
        const std::regex drawing("<" + element + " [^>]*fil_guid=\"\\{GUID-ABC-(\\d)");
        std::string seen;
        for (auto m = std::sregex_iterator(bytes.begin(), bytes.end(), drawing); m != std::sregex_iterator(); ++m)
            seen += (*m)[1].str();
        return seen;
    };
    BcStTtInfo read;
    read.Init(dir.wpath("d.xml"), L"ctx");
    ASSERT_EQ(read.GetDataFromFile(), 1);
    // Taken as a copy, because the element in the array is gone after RemoveAt. The order goes
    // from 1 2 3 to 3 1 2.
    BcStFtInfo third = read.files[2];
    read.files.RemoveAt(2);
    read.files.InsertAt(0, third);
    ASSERT_EQ(read.WriteDataToFile(), 1);
    EXPECT_EQ(order("TKTC"), "312");
    EXPECT_EQ(order("file"), "312");

    // Moved and new at once.
    BcStFtInfo second = read.files[2];
    // Starting from 3 1 2, drawing 2 moves to the front and gives 2 3 1; the new drawing 4 before
    // it gives 4 2 3 1. The file knows nothing of drawing 4 yet, so its parts must be placed ahead
    // of stored ones and not appended.
    read.files.RemoveAt(2);
    read.files.InsertAt(0, second);
    read.files.InsertAt(0, MakeEntry(L"ABC", 4, false));
    ASSERT_EQ(read.WriteDataToFile(), 1);
    EXPECT_EQ(order("TKTC"), "4231");
    EXPECT_EQ(order("file"), "4231");
}

// The most drawings a file holds, another program's and the data-file entry counted: a folio
// write that reaches the limit exactly goes in, one more is refused; the read takes as many.
TEST(Folio, AWriteThatReachesTheDrawingLimitExactlyIsTaken) {
    // The folio has no drawings but does have a GUID, so the write adds exactly one element, the
    // data-file entry. One below the limit becomes the limit and fits; at the limit it would be
    // one too many.
    for (int others : {kestrix::kMaxFolioEntries - 1, kestrix::kMaxFolioEntries}) {
        SCOPED_TRACE(others);
        TempDir dir;
        std::string bytes = "<VORLA><SGTS><SGT><folio name=\"N\" number=\"ABC\"><properties/><files>";
        // These elements have no GUID and match nothing in the folio, so the write keeps them and
        // they count towards the limit.
        for (int i = 0; i < others; ++i) bytes += "<file/>";
        WriteFile(dir.path("d.xml"), bytes + "</files></folio></SGT></SGTS></VORLA>");
        const bool fits = others < kestrix::kMaxFolioEntries;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 0);
        EXPECT_EQ(f.WriteDataToFile(), fits ? 1 : 0);
        EXPECT_EQ(BcStGetLastError().failure, fits ? BcStFailure::kNone : BcStFailure::kTooManyDrawings);
        // Refused or not, the file holds no more than the read takes.
        BcStTtInfo back;
        back.Init(dir.wpath("d.xml"), L"");
        EXPECT_EQ(back.GetDataFromFile(), 1);
        // The count is the same on both paths for different reasons. After the accepted write the
        // file has others + 1 elements, one of them the data-file entry that a read leaves out;
        // after the refused one it still has the original elements.
        EXPECT_EQ(back.files.GetSize(), others);
    }
}

// A read that returns 0 may still have changed the object: name and number are taken from the
// folio element before the missing properties end the read. The document type and the two drawings
// are those of MakeFolio, and the file's own drawing is not read.
TEST(Folio, FolioWithoutPropertiesTakesNameAndNumberOnly) {
    TempDir dir;
    WriteFile(dir.path("d.xml"),
              "<VORLA><SGTS><SGT><folio name=\"N\" number=\"M\"><files><file localpath=\"a\" fil_guid=\"{A}\"/></files>"
              "</folio></SGT></SGTS></VORLA>");
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 2);
    EXPECT_EQ(f.GetDataFromFile(), 0);
    EXPECT_EQ(f.name, L"N");
    EXPECT_EQ(f.number, L"M");
    EXPECT_EQ(f.docType, L"图纸");
    EXPECT_EQ(f.files.GetSize(), 2);
}

TEST(Folio, PbssAndItemsKeptOrRemoved) {
    const char* existing =
        "<VORLA><SGTS><SGT><PBSS><PBS><node id=\"1\"/></PBS></PBSS><ITEMS><item id=\"2\"/></ITEMS></SGT></SGTS></VORLA>";
    // With the flag at 0 both sections keep their content through a folio write. With 1 the
    // elements themselves disappear; they are not left behind empty as in a new file.
    for (int clear : {0, 1}) {
        SCOPED_TRACE(clear);
        TempDir dir;
        WriteFile(dir.path("d.xml"), existing);
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
        f.files.clearPbsItems = clear;
        ASSERT_EQ(f.WriteDataToFile(), 1);
        std::string bytes = ReadFile(dir.path("d.xml"));
        // Each line compares two truths: the text is present exactly when the flag is 0. The blank
        // before the slash is the writer's own form and not in the input, so a match also shows
        // that the file was written anew.
        EXPECT_EQ(bytes.find("<node id=\"1\" />") != std::string::npos, clear == 0);
        EXPECT_EQ(bytes.find("<item id=\"2\" />") != std::string::npos, clear == 0);
        EXPECT_EQ(bytes.find("<PBSS") != std::string::npos, clear == 0);
        EXPECT_EQ(bytes.find("<ITEMS") != std::string::npos, clear == 0);
    }
}

TEST(Folio, EmptyPathUnreadableAndReadOnlyFiles) {
    TempDir dir;
    BcStTtInfo empty = MakeFolio(L"", L"ABC", 1);
    EXPECT_EQ(empty.WriteDataToFile(), 0);
    EXPECT_EQ(empty.GetDataFromFile(), 0);

    // The text ends inside open elements and cannot be parsed. A read gives up, while a write
    // starts a new data file in its place and puts the old bytes aside, so nothing the user had is
    // lost.
    WriteFile(dir.path("bad.xml"), "<VORLA><SGTS>");
    BcStTtInfo bad = MakeFolio(dir.wpath("bad.xml"), L"ABC", 1);
    EXPECT_EQ(bad.GetDataFromFile(), 0);
    ASSERT_EQ(bad.WriteDataToFile(), 1);
    EXPECT_EQ(IsXMLFileValid(dir.wpath("bad.xml")), 1);
    std::vector<std::string> names = dir.list();
    // Two names: the data file, now valid, and the one holding the former content byte for byte.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ReadFile(dir.path(names[1])), "<VORLA><SGTS>");

    // A directory of its own, as the one above already holds two files.
    TempDir ro;
    BcStTtInfo first = MakeFolio(ro.wpath("d.xml"), L"ABC", 1);
    ASSERT_EQ(first.WriteDataToFile(), 1);
    std::string before = ReadFile(ro.path("d.xml"));
    ASSERT_EQ(chmod(ro.path("d.xml").c_str(), 0444), 0);
    // Another number and drawing count, so that a write which went through after all could not
    // leave the same bytes by chance.
    BcStTtInfo second = MakeFolio(ro.wpath("d.xml"), L"XYZ", 2);
    EXPECT_EQ(second.WriteDataToFile(), 0);  // not on disk
    EXPECT_EQ(ReadFile(ro.path("d.xml")), before);
}

// A write answers 1 only when its data reached the disk: into a file without write
// permission (for root too) every write answers 0 and the file keeps its bytes.
TEST(Folio, WritesThatDoNotReachTheDiskAnswerZero) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 2);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    const std::string before = ReadFile(dir.path("d.xml"));
    ASSERT_EQ(chmod(dir.path("d.xml").c_str(), 0444), 0);
    // The same path is written at four levels: the whole folio, the entry array, one entry and one
    // stamp. Each has its own entry point, so each has to report the failed save itself.
    struct Case {
        const char* name;
        std::function<int()> write;
    } cases[] = {
        {"folio", [&] { return f.WriteDataToFile(); }},
        {"entry array", [&] { return f.files.WriteSections(); }},
        {"entry", [&] { return f.files[0].WriteDataToFile(); }},
        {"title stamp", [&] { return f.files[0].tc.WriteDataToFile(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), 0);
        EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
    }
    // A failed save must also clean up: no temporary or backup file may stay next to the data
    // file.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
}

// A well-formed file of another kind is no data file: no write goes into it.
TEST(Folio, AFileOfAnotherKindIsNotWrittenInto) {
    TempDir dir;
    // Unlike a file that cannot be parsed, this one belongs to some other program. It is neither
    // replaced nor set aside; the write is refused, and the last check confirms that no second
    // file appears.
    const std::string foreign = "<?xml version=\"1.0\"?>\n<Project name=\"p\"><Item/></Project>\n";
    WriteFile(dir.path("d.xml"), foreign);
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
    EXPECT_EQ(f.WriteDataToFile(), 0);
    EXPECT_EQ(f.InsFt(-65534, MakeEntry(L"ABC", 2, true)), 0);
    // The refused insert leaves the folio in memory as it was, so the array does not run ahead of
    // the file.
    EXPECT_EQ(f.files.GetSize(), 1);
    // The entry gets the path itself, so the next write goes straight from the entry to the file
    // and meets the same refusal without the folio in between.
    f.files[0].Init(dir.wpath("d.xml"), L"");
    EXPECT_EQ(f.files[0].WriteDataToFile(), 0);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), foreign);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d.xml"});
}

TEST(Folio, TextXmlCannotCarryRaisesAndLeavesTheFileAsItWas) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    std::string before = ReadFile(dir.path("d.xml"));
    // One bad text in each of three places: a folio property, a stamp value and a list cell. The
    // last two are in the last drawing, which also has lists, so that an error late in the folio
    // is shown to leave the file whole.
    for (int where = 0; where < 3; ++where) {
        SCOPED_TRACE(where);
        // A copy for each round, so that the bad text of one round does not reach the next and
        // hide where the error came from.
        BcStTtInfo g = f;
        // XML 1.0 does not allow the control character 1, not even as a character reference. The
        // literal is split because b is a hex digit: in one piece, \x01b would be read as a single
        // character.
        std::wstring bad = L"a\x01" L"b";
        if (where == 0) g.projectName = bad;
        if (where == 1) g.files[2].tc[0].value = bad;
        if (where == 2) g.files[2].sbTable.rows[0].values[0] = bad;
        try {
            g.WriteDataToFile();
            // Reached when the write returns normally. The failure is recorded without leaving the
            // loop, so the file is still compared for this round.
            ADD_FAILURE() << "nothing raised";
        } catch (const BcStXmlError& e) {
            EXPECT_EQ(e.code(), BcStXmlError::kInvalidArgument);
        }
        EXPECT_EQ(ReadFile(dir.path("d.xml")), before);
    }
}

// The one-document write gives the very file the step-by-step sequence gives.
TEST(Folio, OneDocumentWriteEqualsTheStepByStepSequence) {
    // The content covers what a write has to merge with: a comment, an attribute and an element it
    // does not know, a stamp and a list of drawing 2, the list under a GUID in lower case, parts
    // of a drawing {GONE} that the folio lacks, and a PBSS without ITEMS.
    const char* existing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n<VORLA con_str=\"keep\"><SGTS><SGT>"
        "<other a=\"1\"><child/></other>"
        "<TKTCS><TKTC name=\"图框图戳1\" fil_guid=\"{GUID-ABC-2}\"><TKInfo><properties><property key=\"ZtSel\" "
        "value=\"电气\"/></properties></TKInfo></TKTC><TKTC name=\"x\" fil_guid=\"{GONE}\"/></TKTCS>"
        "<LISTS><EQP_LISTS><EQP_LIST name=\"设备表1\" fil_guid=\"{guid-abc-2}\"><EQP itm_guid=\"i\" pbs_guid=\"p\" a=\"1\"/>"
        "</EQP_LIST><EQP_LIST fil_guid=\"{GONE}\"/></EQP_LISTS></LISTS>"
        "<PBSS><PBS><p/></PBS></PBSS></SGT></SGTS></VORLA>";
    struct Case {
        const char* name;
        const char* content;  // nullptr: a fresh path
    } cases[] = {{"fresh path", nullptr}, {"existing file", existing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content) {
            WriteFile(dir.path("one.xml"), c.content);
            WriteFile(dir.path("steps.xml"), c.content);
        }
        // Both folios come from one recipe and differ in their path alone, so a difference between
        // the files can only come from the way of writing.
        auto make = [&](const std::string& file) {
            BcStTtInfo f = MakeFolio(dir.wpath(file), L"ABC", 5);
            // Drawing 2 is the one whose stamp and list are already in the existing file, so
            // turning the flag off tests that stored parts are kept and not merely that none are
            // written.
            f.files[1].withTitleBlock = 0;              // skipped title block and lists
            f.files[3].docTitle.clear();                // fails to write
            // GUIDs are compared with case folded, so drawing 5 counts as a repeat of drawing 1.
            // The first one wins, and drawing 5 writes nothing.
            f.files[4].fileGuid = L"{guid-abc-1}";      // same GUID as the first, other case
            f.Init(dir.wpath(file), L"ctx");
            return f;
        };
        BcStTtInfo one = make("one.xml"), steps = make("steps.xml");
        ASSERT_EQ(one.WriteDataToFile(), 1);
        ASSERT_EQ(StepByStepFolioWrite(steps), 1);
        // Compared byte for byte, so indentation, attribute order and the position of foreign
        // elements must agree too.
        EXPECT_EQ(ReadFile(dir.path("one.xml")), ReadFile(dir.path("steps.xml")));
        EXPECT_EQ(dir.list().size(), 2u);
    }
}

// Reading a folio and writing it back loses nothing, also of drawings whose flags skip
// their title block or lists (entries read from a file have skipLists set).
TEST(Folio, ReadModifyWriteKeepsTitleBlocksAndLists) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 4);
    // With the flag off, drawings 2 and 4 also write their lists, though they have no rows. The
    // file then has list elements for all four, and the rewrite has to keep the empty ones as
    // well.
    for (BcStFtInfo& e : f.files) e.skipLists = 0;
    ASSERT_EQ(f.WriteDataToFile(), 1);
    std::string written = ReadFile(dir.path("d.xml"));

    BcStTtInfo back;
    back.Init(dir.wpath("d.xml"), L"ctx");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    back.withZtSel = 1;
    back.fileGuid = f.fileGuid;
    // The number stays the same without the title block, since page 1/1 adds nothing to ABC-1 in
    // either case. With another page the stored number would change and the files could not be
    // equal.
    back.files[0].withTitleBlock = 0;  // keeps its title block as it was in the file
    ASSERT_EQ(back.WriteDataToFile(), 1);
    // The entries read back have skipLists set, so equality here means that the lists were carried
    // over from the file and not written from memory.
    EXPECT_EQ(ReadFile(dir.path("d.xml")), written);

    // Deleting a drawing removes its file element, title block and lists only.
    ASSERT_EQ(back.DelFtByNumber(L"ABC-2"), 1);
    BcStTtInfo after;
    after.Init(dir.wpath("d.xml"), L"ctx");
    ASSERT_EQ(after.GetDataFromFile(), 1);
    ASSERT_EQ(after.files.GetSize(), 3);
    std::string bytes = ReadFile(dir.path("d.xml"));
    // The GUID ties the file element, the stamp and the lists together, so its absence from the
    // whole text shows that all of them are gone.
    EXPECT_EQ(bytes.find("{GUID-ABC-2}"), std::string::npos);
    for (const BcStFtInfo& e : after.files) {
        SCOPED_TRACE(kestrix::ToUtf8(e.fileNumber));
        const BcStFtInfo* original = nullptr;
        for (const BcStFtInfo& o : f.files)
            if (o == e) original = &o;
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(e.tc.GetSize(), 3);
        EXPECT_EQ(e.sbTable.rows.GetSize(), original->sbTable.rows.GetSize());
        EXPECT_EQ(e.clTable.rows.GetSize(), original->clTable.rows.GetSize());
    }
}

// A number is cut at its last dash, but only if it has at least two: ABC-1-2/3 gives ABC-1 and
// 2/3, while ABC-1 stays whole with page 1/1. The text alone cannot tell a base with a dash from a
// sheet, so X-Y-1 becomes X-Y with page 1; readers of entries have to settle that with the stamp.
TEST(FileNumber, SplitAndJoin) {
    struct Split {
        const wchar_t* full;
        const wchar_t* number;
        const wchar_t* page;
    } splits[] = {{L"ABC-1", L"ABC-1", L"1/1"}, {L"ABC-1-2", L"ABC-1", L"2"},   {L"ABC-1-2/3", L"ABC-1", L"2/3"},
                  {L"ABC", L"ABC", L"1/1"},     {L"", L"", L"1/1"},             {L"X-Y-1", L"X-Y", L"1"},
                  {L"ABC-1-", L"ABC-1", L""}};
    for (const Split& s : splits) {
        SCOPED_TRACE(kestrix::ToUtf8(s.full));
        // Both outputs start with a value that must not survive, so a case in which the function
        // left one untouched would fail.
        std::wstring number = L"old", page = L"old";
        SplitFileNumber(number, page, s.full);
        EXPECT_EQ(number, s.number);
        EXPECT_EQ(page, s.page);
    }
    std::wstring same = L"A-B-C";
    std::wstring page;
    // The same string is input and output. The page has to be worked out from the full text even
    // though the number is written over it.
    SplitFileNumber(same, page, same);
    EXPECT_EQ(same, L"A-B");
    // Joining appends the part of the page before the slash: 2/3 gives ABC-1-2. Page 1/1 adds
    // nothing, but 1/2 does, as it is the first of several sheets. The total is dropped, so
    // splitting ABC-1-2 again gives page 2 and not 2/3.
    struct Join {
        const wchar_t* page;
        const wchar_t* full;
    } joins[] = {{L"1/1", L"ABC-1"}, {L"2/3", L"ABC-1-2"}, {L"3", L"ABC-1-3"}, {L"", L"ABC-1"}, {L"/3", L"ABC-1"}, {L"1/2", L"ABC-1-1"}};
    for (const Join& j : joins) {
        SCOPED_TRACE(kestrix::ToUtf8(j.page));
        EXPECT_EQ(JoinFileNumber(L"ABC-1", j.page), j.full);
    }
}

// Checks how an entry written on its own stores two values. The page goes into the number only
// with a title block, so 2/3 gives ABC-1-2 with it and ABC-1 without. The sheet count keeps four
// significant digits and no trailing zeros: 12.34567 becomes 12.35 and 2.0 becomes 2.
TEST(Entry, FileNumberAttributeAndNumberTexts) {
    struct Case {
        int withTitleBlock;
        const wchar_t* page;
        double a1;
        const wchar_t* filenumber;
        const wchar_t* a1Text;
    } cases[] = {
        {1, L"1/1", 0.125, L"ABC-1", L"0.125"}, {1, L"1/1", 2.0, L"ABC-1", L"2"},   {1, L"2/3", 12.34567, L"ABC-1-2", L"12.35"},
        {1, L"3", 1.0, L"ABC-1-3", L"1"},       {1, L"", 0.5, L"ABC-1", L"0.5"},   {0, L"2/3", 1.0, L"ABC-1", L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TempDir dir;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 0);
        // Writes the folio element first, since an entry cannot store its file element without
        // one.
        ASSERT_EQ(f.WriteDataToFile(), 1);
        BcStFtInfo e = MakeEntry(L"ABC", 1, false, c.page);
        e.withTitleBlock = c.withTitleBlock;
        e.a1Sheets = c.a1;
        e.Init(dir.wpath("d.xml"), L"");
        ASSERT_EQ(e.WriteDataToFile(), 1);
        BcStDomXmlDocument doc;
        ASSERT_EQ(doc.Load(dir.wpath("d.xml")), 1);
        BcStDomNodeList files = Select(doc, L"VORLA/SGTS/SGT/folio/files").SelectNodes(L"file");
        // The data-file entry stands first, so the drawing just added is the last element.
        BcStDomXmlNode file(files.item(files.length() - 1), 1);
        EXPECT_EQ(file.GetAttribute(L"filenumber"), c.filenumber);
        BcStStringArray keys, values;
        ASSERT_EQ(kestrix::detail::ReadPropertyList(keys, values, kestrix::detail::HostElement(file)), 1);
        // The property at index 8 is the A1 sheet count. As the check goes by position, a property
        // inserted before it would have to be matched here.
        EXPECT_EQ(values[8], c.a1Text);
        EXPECT_EQ(ReadFile(dir.path("d.xml")).find("<TKTC ") != std::string::npos, c.withTitleBlock == 1);
    }
}

TEST(Entry, WriteTwiceReplacesInPlaceAndMissingKeysTouchNothing) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    ASSERT_EQ(f.WriteDataToFile(), 1);
    BcStFtInfo e = f.files[0];
    // The GUID differs in case from the stored one, so the write has to find the element by folded
    // case. It replaces that element and takes over the new spelling, as the read below shows;
    // otherwise there would be a fourth drawing.
    e.fileGuid = L"{guid-abc-1}";
    e.docTitle = L"新标题";
    e.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(e.WriteDataToFile(), 1);
    ASSERT_EQ(e.WriteDataToFile(), 1);
    BcStTtInfo back;
    back.Init(dir.wpath("d.xml"), L"");
    ASSERT_EQ(back.GetDataFromFile(), 1);
    ASSERT_EQ(back.files.GetSize(), 3);
    EXPECT_EQ(back.files[0].docTitle, L"新标题");
    EXPECT_EQ(back.files[0].fileGuid, L"{guid-abc-1}");

    std::string before = ReadFile(dir.path("d.xml"));
    // An entry needs both a title and a GUID to be written. Each is missing once, and neither
    // attempt may leave a trace in the file, not even a stamp.
    BcStFtInfo noTitle = f.files[1];
    noTitle.docTitle.clear();
    noTitle.Init(dir.wpath("d.xml"), L"");
    EXPECT_EQ(noTitle.WriteDataToFile(), 0);
    BcStFtInfo noGuid;
    noGuid.docTitle = L"t";
    noGuid.Init(dir.wpath("d.xml"), L"");
    EXPECT_EQ(noGuid.WriteDataToFile(), 0);
    EXPECT_EQ(noGuid.GetDataFromFile(), 0);
    EXPECT_EQ(ReadFile(dir.path("d.xml")), before);

    // No folio element: the title block is written all the same, the entry returns 0.
    WriteFile(dir.path("nf.xml"), "<VORLA><SGTS><SGT/></SGTS></VORLA>");
    BcStFtInfo lone = MakeEntry(L"ABC", 1, false);
    lone.Init(dir.wpath("nf.xml"), L"");
    // The stamp does not need the folio element and reaches the disk, so 0 here means that the
    // entry is incomplete in the file, not that the file is unchanged.
    EXPECT_EQ(lone.WriteDataToFile(), 0);
    EXPECT_NE(ReadFile(dir.path("nf.xml")).find("<TKTC "), std::string::npos);
}

TEST(Entry, ReadingFindsTheGuidInAnyCaseAndTakesThePageFromTheStamp) {
    TempDir dir;
    BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 3);
    // Page and stamp agree, and the stored number ABC-2-2 ends in the stamp's sheet 2. The read
    // therefore accepts the stamp's page with its total.
    f.files[1].pageNumber = L"2/3";
    f.files[1].tc[1].value = L"2/3";
    // A stamp page that the stored number does not carry: the page comes from the number.
    f.files[2].pageNumber = L"2/3";
    f.files[2].tc[1].value = L"第2页";
    ASSERT_EQ(f.WriteDataToFile(), 1);
    struct Case {
        const wchar_t* guid;
        const wchar_t* fileGuid;
        const wchar_t* number;
        const wchar_t* page;
    } cases[] = {{L"{guid-abc-2}", L"{GUID-ABC-2}", L"ABC-2", L"2/3"}, {L"{GUID-abc-3}", L"{GUID-ABC-3}", L"ABC-3", L"2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kestrix::ToUtf8(c.guid));
        BcStFtInfo e;
        // The GUID is the one thing known before the read, in a different case from the file.
        // After it, the entry and its title frame both carry the stored spelling.
        e.fileGuid = c.guid;
        e.Init(dir.wpath("d.xml"), L"");
        ASSERT_EQ(e.GetDataFromFile(), 1);
        EXPECT_EQ(e.fileGuid, c.fileGuid);
        EXPECT_EQ(e.fileNumber, c.number);
        EXPECT_EQ(e.pageNumber, c.page);
        EXPECT_EQ(e.tkData.fileGuid, c.fileGuid);
    }

    BcStFtInfo unknown;
    unknown.fileGuid = L"{NOPE}";
    // The page set here does not survive a read that finds no such GUID. A failed read therefore
    // does not leave the entry as it was, and a host that needs the old values must keep a copy.
    unknown.pageNumber = L"5";
    unknown.Init(dir.wpath("d.xml"), L"");
    EXPECT_EQ(unknown.GetDataFromFile(), 0);
    EXPECT_EQ(unknown.pageNumber, L"");
}

// A read gives back the number, page and title-block flag under which a write stores the
// same file number again, whatever number and page the host wrote.
TEST(Entry, ReadingGivesBackWhatStoresTheSameNumberAgain) {
    // The stamp decides what the text of a number leaves open. X-Y-1 with stamp page 1/1 is a
    // whole number, and ABC-2 with stamp page 2/3 is sheet 2 of ABC, though it has a single dash.
    // Where the stamp's page does not fit, as 第2页, the number is split by its dashes and the total
    // is lost.
    struct Case {
        const char* name;
        const wchar_t* fileNumber;
        const wchar_t* pageNumber;
        const wchar_t* stampPage;  // nullptr: the stamp has no page item
        int withTitleBlock;        // 2: written with a title block, then again without
        const wchar_t* stored;
        const wchar_t* readNumber;
        const wchar_t* readPage;
        int readTitleBlock;
    } cases[] = {
        {"one sheet, no page item", L"ABC-1", L"1/1", nullptr, 1, L"ABC-1", L"ABC-1", L"1/1", 1},
        {"sheet 2 of 3", L"ABC-1", L"2/3", L"2/3", 1, L"ABC-1-2", L"ABC-1", L"2/3", 1},
        {"sheet 2, no page item", L"ABC-1", L"2", nullptr, 1, L"ABC-1-2", L"ABC-1", L"2", 1},
        {"a number holding a dash", L"X-Y-1", L"1/1", L"1/1", 1, L"X-Y-1", L"X-Y-1", L"1/1", 1},
        {"a base without a dash", L"ABC", L"2/3", L"2/3", 1, L"ABC-2", L"ABC", L"2/3", 1},
        {"a stamp page the number lacks", L"ABC-1", L"2/3", L"第2页", 1, L"ABC-1-2", L"ABC-1", L"2", 1},
        {"an empty page, a single sheet", L"ABC-1", L"", L"", 1, L"ABC-1", L"ABC-1", L"1/1", 1},
        {"no title block", L"ABC-1-2", L"2/3", L"2/3", 0, L"ABC-1-2", L"ABC-1-2", L"1/1", 0},
        {"a title block kept from before", L"ABC-1", L"2/3", L"2/3", 2, L"ABC-1", L"ABC-1", L"1/1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BcStTtInfo f = MakeFolio(dir.wpath("d.xml"), L"ABC", 1);
        BcStFtInfo& e = f.files[0];
        e.fileNumber = c.fileNumber;
        e.pageNumber = c.pageNumber;
        if (c.stampPage) {
            e.tc[1].value = c.stampPage;
        } else {
            // Takes the page item out of the stamp altogether, which is a different case from an
            // item with a useless value: the read then has the stored number alone to go by.
            e.tc.RemoveAt(1);
        }
        e.withTitleBlock = c.withTitleBlock ? 1 : 0;
        ASSERT_EQ(f.WriteDataToFile(), 1);
        // The second write leaves the stamp with page 2/3 in the file but stores ABC-1 without a
        // sheet. The read must not believe that stamp: it gives page 1/1, and joining that to
        // ABC-1 stores ABC-1 again.
        if (c.withTitleBlock == 2) {
            e.withTitleBlock = 0;
            ASSERT_EQ(f.WriteDataToFile(), 1);
        }
        // Loads the file anew on each call, because it is used before and after the entry is
        // written back. The drawing is the last file element, behind the data-file entry.
        auto storedNumber = [&] {
            BcStDomXmlDocument doc;
            // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot
            // stand in a lambda that returns one.
            EXPECT_EQ(doc.Load(dir.wpath("d.xml")), 1);
            BcStDomNodeList files = Select(doc, L"VORLA/SGTS/SGT/folio/files").SelectNodes(L"file");
            return BcStDomXmlNode(files.item(files.length() - 1), 1).GetAttribute(L"filenumber");
        };
        ASSERT_EQ(storedNumber(), c.stored);

        BcStFtInfo back;
        back.fileGuid = e.fileGuid;
        back.Init(dir.wpath("d.xml"), L"");
        ASSERT_EQ(back.GetDataFromFile(), 1);
        EXPECT_EQ(back.fileNumber, c.readNumber);
        EXPECT_EQ(back.pageNumber, c.readPage);
        EXPECT_EQ(back.withTitleBlock, c.readTitleBlock);
        // Written back exactly as read. The number, page and flag have to work together here: a
        // right number with a wrong flag would gain or lose its sheet suffix.
        ASSERT_EQ(back.WriteDataToFile(), 1);
        EXPECT_EQ(storedNumber(), c.stored);
    }
}

// Stamp and tables hold a pointer to their entry. A memberwise copy would leave it on the source,
// so each way of copying has to set it to the new entry: construction, assignment, adding to an
// array and copying a whole folio.
TEST(Entry, CopiesNameThemselvesAsOwner) {
    BcStFtInfo a = MakeEntry(L"ABC", 1, true);
    BcStFtInfo b(a);
    BcStFtInfo c;
    c = a;
    for (const BcStFtInfo* e : {&a, &b, &c}) {
        EXPECT_EQ(e->tc.owner, e);
        EXPECT_EQ(e->sbTable.owner, e);
        EXPECT_EQ(e->clTable.owner, e);
    }
    EXPECT_TRUE(a == c);
    BcStFtInfo d;
    // Nothing but the GUID is set, and in another case, so equality between entries looks at the
    // GUID alone and folds its case.
    d.fileGuid = L"{guid-abc-1}";
    EXPECT_TRUE(a == d);
    // Assigning an entry to itself must not clear the records before copying them; the three stamp
    // items would be gone.
    c = c;
    EXPECT_EQ(c.tc.GetSize(), 3);
    BcStFtInfoS files;
    files.Add(a);
    files.Add(b);
    // Adding the second entry may move the first to new storage, so the owner has to be the
    // address inside the array and not that of the entry passed in.
    EXPECT_EQ(files[1].tc.owner, &files[1]);
    BcStTtInfo f, g;
    f.files = files;
    g = f;
    EXPECT_EQ(g.files[0].sbTable.owner, &g.files[0]);
    g = g;
    EXPECT_EQ(g.files.GetSize(), 2);
}

// Arrays of entries grow by moving them; a moved entry keeps every value, its records name
// it as their owner, and the records' own move leaves no owner, as their copy does.
TEST(Entry, MovesKeepValuesAndNameTheTargetAsOwner) {
    // Standard containers move their elements while growing only if the move cannot throw, and
    // copy them otherwise. Losing noexcept on one of these types would still compile elsewhere and
    // just make large folios slow, hence the check at compile time.
    static_assert(std::is_nothrow_move_constructible_v<BcStFtInfo>);
    static_assert(std::is_nothrow_move_constructible_v<BcStTc>);
    static_assert(std::is_nothrow_move_constructible_v<BcStSbTable>);
    BcStFtInfo a = MakeEntry(L"ABC", 1, true);
    // Copied before the first move, as the content of a moved-from entry must not be relied on for
    // the comparison.
    const BcStFtInfo original = a;
    BcStFtInfo b(std::move(a));
    BcStFtInfo c;
    c = std::move(b);
    EXPECT_TRUE(c == original);
    EXPECT_EQ(c.docTitle, original.docTitle);
    EXPECT_EQ(c.tc.GetSize(), original.tc.GetSize());
    EXPECT_EQ(c.sbTable.rows.GetSize(), original.sbTable.rows.GetSize());
    EXPECT_EQ(c.tc.owner, &c);
    EXPECT_EQ(c.sbTable.owner, &c);
    EXPECT_EQ(c.clTable.owner, &c);
    // A stamp moved out on its own belongs to no entry. Keeping the old pointer would tie it to an
    // entry that it is no longer part of and that may be gone first.
    BcStTc moved(std::move(c.tc));
    EXPECT_EQ(moved.owner, nullptr);

    BcStFtInfoS files;
    // Forty entries make the array grow repeatedly. The check runs after the last one is added, so
    // entries that were moved several times have to name their final slot.
    for (int i = 0; i < 40; ++i) files.Add(original);
    for (int i = 0; i < files.GetSize(); ++i) {
        EXPECT_EQ(files[i].tc.owner, &files[i]);
        EXPECT_EQ(files[i].clTable.owner, &files[i]);
        EXPECT_EQ(files[i].tc.GetSize(), original.tc.GetSize());
    }
}

}  // namespace
