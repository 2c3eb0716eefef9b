// Files other programs also write: every kind of write, on a file holding one piece of foreign
// content each, leaves the file as it was (an unchanged write) or changes only the value it
// was asked to. Before and after are compared with libxml2, an XML reader of its own, as
// canonical XML (comments and processing instructions included, layout white space left out).
#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <functional>
#include <regex>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrix::test::MakeFolio;
using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

// One insertion into the library's own file: text goes right after the first occurrence of
// anchor, right before it, or in its place.
enum class At { kAfter, kBefore, kInstead };
struct Edit {
    const char* anchor;
    const char* text;
    At at = At::kAfter;
};

struct Shape {
    const char* name;
    std::vector<Edit> edits;
};

const char* const kFolioTag = "<folio name=\"示例图册\" number=\"ABC\"";
const char* const kFile1Tag = "fil_guid=\"{GUID-ABC-1}\">";
const char* const kTktc1Tag = "<TKTC name=\"图框图戳1\" fil_guid=\"{GUID-ABC-1}\"";
const char* const kEqp1Tag = "<EQP_LIST name=\"设备表1\" fil_guid=\"{GUID-ABC-1}\"";
const char* const kMat1Tag = "<MAT_LIST name=\"材料表1\" fil_guid=\"{GUID-ABC-1}\"";
const char* const kEqp2 = "<EQP_LIST name=\"设备表1\" fil_guid=\"{GUID-ABC-2}\" EQP_BlkDesc=\"\" EQP_WriteStyle=\"向上\" />";
const char* const kLastMatRow = "<MAT itm_guid=\"{ITEM-1-1}\" pbs_guid=\"{PBS-1}\" 名称=\"泵 1\" 规格_x0028_mm_x0029_=\"DN100\" />";
const char* const kLastEqpRow = "<EQP itm_guid=\"{ITEM-1-1}\" pbs_guid=\"{PBS-1}\" 名称=\"泵 1\" 规格_x0028_mm_x0029_=\"DN100\" />";

const Shape kShapes[] = {
    {"a drawing without GUID", {{"</files>", "<file localpath=\"x.dwg\" filenumber=\"OTHER-1\"><properties>"
                                             "<property key=\"dDocTitle\" value=\"他人图\" /></properties></file>",
                                 At::kBefore}}},
    {"a drawing with an empty GUID",
     {{"<files>", "<file localpath=\"y.dwg\" filenumber=\"OTHER-2\" fil_guid=\"\"><properties>"
                  "<property key=\"dDocTitle\" value=\"空\" /></properties></file>"}}},
    {"a drawing with an empty title, with its title block",
     {{"<files>", "<file localpath=\"z.dwg\" filenumber=\"OTHER-3\" fil_guid=\"{NO-TITLE}\"><properties>"
                  "<property key=\"dDocTitle\" value=\"\" /></properties></file>"},
      {"<TKTCS>", "<TKTC name=\"图框图戳1\" fil_guid=\"{NO-TITLE}\"><TCInfo><TcData Item=\"页次\" Value=\"2/3\" "
                  "IsPersonInfo=\"0\" /></TCInfo></TKTC>"}}},
    {"a later drawing with an earlier one's GUID in other letter case",
     {{"</files>", "<file localpath=\"w.dwg\" filenumber=\"OTHER-4\" fil_guid=\"{guid-abc-1}\"><properties>"
                   "<property key=\"dDocTitle\" value=\"副本\" /></properties></file>",
       At::kBefore}}},
    {"an attribute on the folio", {{kFolioTag, " dmsState=\"released\""}}},
    {"an attribute on a file", {{"<file localpath=\"C:\\图纸\\ABC-1.dwg\"", " dmsId=\"42\""}}},
    {"an attribute on a TKTC", {{kTktc1Tag, " plotter=\"A0\""}}},
    {"an attribute on a TcData", {{"<TcData Item=\"设计\" Value=\"王五\" IsPersonInfo=\"1\"", " signedAt=\"2026-12-01\""}}},
    {"an attribute on a PersonInfo", {{"<PersonInfo AuthorNo=\"007\"", " source=\"hr\""}}},
    {"an attribute on a Person", {{"<Person Code=\"P王五\" Name=\"王五\" Profession=\"结构\"", " phone=\"123\""}}},
    {"an attribute on an equipment list", {{kEqp1Tag, " checked=\"1\""}}},
    {"an attribute on a material list", {{kMat1Tag, " checked=\"1\""}}},
    {"an element inside the folio", {{"<files>", "<DmsInfo state=\"released\"><by>王</by></DmsInfo>", At::kBefore}}},
    {"an element inside a file", {{kFile1Tag, "<Dms rev=\"3\" />"}}},
    {"an element inside a TKTC", {{"<TKInfo>", "<Plot scale=\"1:100\" />", At::kBefore}}},
    {"an element inside a TCInfo", {{"<TCInfo>", "<Stamp kind=\"electronic\" />"}}},
    {"an element inside a TcData", {{"<TcData Item=\"图名\" Value=\"平面图\" IsPersonInfo=\"0\" />",
                                     "<TcData Item=\"图名\" Value=\"平面图\" IsPersonInfo=\"0\"><Font size=\"5\" /></TcData>",
                                     At::kInstead}}},
    {"an element inside LISTS", {{"<LISTS>", "<CABLE_LISTS><CABLE_LIST n=\"1\" /></CABLE_LISTS>"}}},
    {"an element inside EQP_LISTS", {{"<EQP_LISTS>", "<Summary total=\"4\" />"}}},
    {"an element inside MAT_LISTS", {{"</MAT_LISTS>", "<Summary total=\"4\" />", At::kBefore}}},
    {"a comment inside files", {{"<files>", "<!-- numbered by the document system -->"}}},
    {"a comment inside a file", {{kFile1Tag, "<!-- checked -->"}}},
    {"a comment inside TKTCS", {{"<TKTCS>", "<!-- frames -->"}}},
    {"a comment and a processing instruction inside a TKTC", {{"<TKInfo>", "<?plot pen=\"2\"?><!-- frame -->", At::kBefore}}},
    {"a comment inside a TCInfo", {{"<TCInfo>", "<!-- signed -->"}}},
    {"a comment inside a list", {{kLastEqpRow, "<!-- rows -->"}}},
    {"a TKTC of another name", {{kTktc1Tag, "<TKTC name=\"总图图框\" fil_guid=\"{GUID-ABC-1}\"", At::kInstead}}},
    {"a list of another name", {{kEqp1Tag, "<EQP_LIST name=\"主设备\" fil_guid=\"{GUID-ABC-1}\"", At::kInstead}}},
    {"a frame property of another key", {{"<property key=\"Language\" value=\"中文版\" />",
                                          "<property key=\"PlotStyle\" value=\"mono\" />"}}},
    {"a data-file entry property of another key", {{"<property key=\"dDocTitle\" value=\"xml文件\" />",
                                                    "<property key=\"dmsVault\" value=\"V1\" />"}}},
    {"a folio property of another key, in the middle", {{"<property key=\"xPBSCode\" value=\"\" />",
                                                         "<property key=\"dmsOwner\" value=\"李\" />"}}},
    {"a drawing property of another key, in the middle", {{"<property key=\"dDocTitle\" value=\"平面布置图 1\" />",
                                                           "<property key=\"dmsStatus\" value=\"IFC\" />"}}},
    {"a row holding only its item GUID", {{kLastEqpRow, "<EQP itm_guid=\"{ITEM-ONLY}\" />"}}},
    {"a row holding only its PBS GUID", {{kLastMatRow, "<MAT pbs_guid=\"{PBS-ONLY}\" />"}}},
    {"columns stored under names that look like escapes",
     {{kEqp2, "<EQP_LIST name=\"设备表1\" fil_guid=\"{GUID-ABC-2}\" EQP_BlkDesc=\"\" EQP_WriteStyle=\"向上\">"
              "<EQP itm_guid=\"{I-2-0}\" pbs_guid=\"\" A_x0041_=\"1\" 直径_x002f_mm=\"25\" /></EQP_LIST>",
       At::kInstead}}},
    {"white space kept by xml:space", {{"<files>", "<Note xml:space=\"preserve\">   </Note>", At::kBefore}}},
};

// The library's own file: three drawings with frames, stamps and lists (the second's empty).
std::string BaseFile(const TempDir& dir) {
    BcStTtInfo f = MakeFolio(dir.wpath("base.xml"), L"ABC", 3);
    for (BcStFtInfo& e : f.files) e.skipLists = 0;
    f.files[1].sbTable.rows.RemoveAll();
    f.files[1].clTable.rows.RemoveAll();
    f.Init(dir.wpath("base.xml"), L"ctx");
    EXPECT_EQ(f.WriteDataToFile(), 1);
    return ReadFile(dir.path("base.xml"));
}

bool Apply(std::string& text, const Edit& e) {
    const std::size_t at = text.find(e.anchor);
    if (at == std::string::npos) return false;
    const std::size_t size = std::string(e.anchor).size();
    switch (e.at) {
        case At::kAfter: text.insert(at + size, e.text); break;
        case At::kBefore: text.insert(at, e.text); break;
        case At::kInstead: text.replace(at, size, e.text); break;
    }
    return true;
}

struct XmlDoc {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc{nullptr, xmlFreeDoc};
};

bool Blank(const xmlChar* s) {
    for (; s && *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
    return true;
}

// Takes out layout: white space text in an element that holds no other text and holds
// elements or other markup. White space beside text (mixed content), white space that is all
// an element holds and white space under xml:space="preserve" stay.
void DropLayout(xmlNodePtr parent) {
    bool text = false, other = false;
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (c->type == XML_CDATA_SECTION_NODE || (c->type == XML_TEXT_NODE && !Blank(c->content))) text = true;
        else if (c->type != XML_TEXT_NODE) other = true;
    }
    const bool layout = other && !text && xmlNodeGetSpacePreserve(parent) != 1;
    for (xmlNodePtr c = parent->children; c;) {
        xmlNodePtr next = c->next;
        if (layout && c->type == XML_TEXT_NODE) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        } else if (c->type == XML_ELEMENT_NODE) {
            DropLayout(c);
        }
        c = next;
    }
}

XmlDoc Parse(const std::string& bytes) {
    XmlDoc d;
    d.doc.reset(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "data.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (d.doc) DropLayout(reinterpret_cast<xmlNodePtr>(d.doc.get()));
    return d;
}

// The canonical form with comments: attribute order and layout do not count, everything else
// (white space of content too) does.
std::string Canonical(xmlDocPtr doc) {
    if (!doc) return "(not well-formed)";
    xmlChar* out = nullptr;
    const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 1, &out);
    std::string s = n >= 0 ? std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n)) : "(no c14n)";
    xmlFree(out);
    return s;
}

std::string Canonical(const std::string& bytes) { return Canonical(Parse(bytes).doc.get()); }

// Sets the attribute that xpath selects, as the one change a write was asked for.
std::string CanonicalWith(const std::string& bytes, const char* xpath, const char* value) {
    XmlDoc d = Parse(bytes);
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> ctx(xmlXPathNewContext(d.doc.get()),
                                                                      xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx.get()), xmlXPathFreeObject);
    EXPECT_TRUE(found && found->nodesetval && found->nodesetval->nodeNr == 1) << xpath;
    if (found && found->nodesetval && found->nodesetval->nodeNr == 1) {
        xmlNodePtr attr = found->nodesetval->nodeTab[0];
        xmlNodeSetContent(attr, reinterpret_cast<const xmlChar*>(value));
    }
    return Canonical(d.doc.get());
}

// Where two texts first differ, with some context, for a failure message.
std::string Difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const std::size_t from = i > 120 ? i - 120 : 0;
    return "\n  before: ..." + a.substr(from, 300) + "\n  after:  ..." + b.substr(from, 300);
}

BcStTtInfo ReadFolio(const std::wstring& path) {
    BcStTtInfo f;
    f.Init(path, L"ctx");
    EXPECT_EQ(f.GetDataFromFile(), 1);
    return f;
}

// Every kind of write, each on the folio as read.
struct Write {
    const char* name;
    std::function<void(const std::wstring& path)> run;
};

const Write kWrites[] = {
    {"the folio write", [](const std::wstring& p) { EXPECT_EQ(ReadFolio(p).WriteDataToFile(), 1); }},
    {"the folio write with every list", [](const std::wstring& p) {
         BcStTtInfo f = ReadFolio(p);
         for (BcStFtInfo& e : f.files) e.skipLists = 0;
         EXPECT_EQ(f.WriteDataToFile(), 1);
     }},
    {"the entry writes", [](const std::wstring& p) {
         BcStTtInfo f = ReadFolio(p);
         for (BcStFtInfo& e : f.files) {
             e.skipLists = 0;
             e.WriteDataToFile();
         }
     }},
    {"the title-stamp writes", [](const std::wstring& p) {
         for (BcStFtInfo& e : ReadFolio(p).files) e.tc.WriteDataToFile();
     }},
    {"the title-frame writes", [](const std::wstring& p) {
         for (BcStFtInfo& e : ReadFolio(p).files) e.tkData.WriteDataToFile();
     }},
    {"the list writes", [](const std::wstring& p) {
         for (BcStFtInfo& e : ReadFolio(p).files) {
             e.sbTable.WriteDataToFile();
             e.clTable.WriteDataToFile();
         }
     }},
};

}  // namespace

// Each shape of foreign content survives each kind of unchanged write.
TEST(Fidelity, EveryShapeSurvivesEveryWrite) {
    TempDir dir;
    const std::string base = BaseFile(dir);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::string shaped = base;
        for (const Edit& e : shape.edits) ASSERT_TRUE(Apply(shaped, e)) << "no " << e.anchor;
        const std::string before = Canonical(shaped);
        ASSERT_EQ(before.find("(no"), std::string::npos);
        for (const Write& w : kWrites) {
            SCOPED_TRACE(w.name);
            WriteFile(dir.path("d.xml"), shaped);
            w.run(dir.wpath("d.xml"));
            const std::string after = Canonical(ReadFile(dir.path("d.xml")));
            EXPECT_TRUE(after == before) << Difference(before, after);
        }
    }
}

// The library's own file comes out of every unchanged write byte for byte.
TEST(Fidelity, OwnFilesComeOutByteForByte) {
    TempDir dir;
    const std::string base = BaseFile(dir);
    for (const Write& w : kWrites) {
        SCOPED_TRACE(w.name);
        WriteFile(dir.path("d.xml"), base);
        w.run(dir.wpath("d.xml"));
        EXPECT_TRUE(ReadFile(dir.path("d.xml")) == base) << Difference(base, ReadFile(dir.path("d.xml")));
    }
}

// One file holding every shape at once: a change of one drawing's title changes that value
// and nothing else, and so does a change of one stamp value; after the first write has laid
// the file out as the library does, the bytes differ in that value only.
TEST(Fidelity, OneChangeInAFileOfEveryShapeChangesThatValueOnly) {
    TempDir dir;
    std::string shaped = BaseFile(dir);
    for (const Shape& shape : kShapes)
        for (const Edit& e : shape.edits) ASSERT_TRUE(Apply(shaped, e)) << shape.name;
    const std::wstring path = dir.wpath("d.xml");
    WriteFile(dir.path("d.xml"), shaped);
    {
        BcStTtInfo f = ReadFolio(path);
        BcStFtInfo* drawing = nullptr;
        ASSERT_EQ(f.FindFt(drawing, L"ABC-2", L"1/1"), 1);
        drawing->docTitle = L"改后标题";
        ASSERT_EQ(f.WriteDataToFile(), 1);
    }
    EXPECT_EQ(Canonical(ReadFile(dir.path("d.xml"))),
              CanonicalWith(shaped, "//file[@fil_guid='{GUID-ABC-2}']/properties/property[@key='dDocTitle']/@value",
                            "改后标题"));
    const std::string laidOut = ReadFile(dir.path("d.xml"));
    {
        BcStTtInfo f = ReadFolio(path);
        BcStFtInfo* drawing = nullptr;
        ASSERT_EQ(f.FindFt(drawing, L"ABC-1", L"1/1"), 1);
        for (BcStTcValue& v : drawing->tc)
            if (v.item == L"设计") v.value = L"钱七";
        ASSERT_EQ(drawing->tc.WriteDataToFile(), 1);
    }
    std::string expected = laidOut;
    const std::string from = "<TcData Item=\"设计\" Value=\"王五\"";
    ASSERT_NE(expected.find(from), std::string::npos);
    expected.replace(expected.find(from), from.size(), "<TcData Item=\"设计\" Value=\"钱七\"");
    EXPECT_TRUE(ReadFile(dir.path("d.xml")) == expected) << Difference(expected, ReadFile(dir.path("d.xml")));
}

// Deleting a drawing takes its file element, title block and lists; the drawings the library
// does not model (no GUID, no title) stay.
TEST(Fidelity, ADeletedDrawingKeepsNothingAndDrawingsOfOthersStay) {
    TempDir dir;
    std::string shaped = BaseFile(dir);
    for (const Shape& shape : kShapes)
        for (const Edit& e : shape.edits) ASSERT_TRUE(Apply(shaped, e)) << shape.name;
    WriteFile(dir.path("d.xml"), shaped);
    BcStTtInfo f = ReadFolio(dir.wpath("d.xml"));
    ASSERT_EQ(f.DelFtByNumber(L"ABC-3"), 1);
    const std::string after = ReadFile(dir.path("d.xml"));
    EXPECT_EQ(after.find("{GUID-ABC-3}"), std::string::npos);
    for (const char* kept : {"OTHER-1", "OTHER-2", "OTHER-3", "OTHER-4", "{GUID-ABC-2}"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    // The title-less drawing keeps its title block too.
    EXPECT_NE(after.find("{NO-TITLE}"), after.rfind("{NO-TITLE}"));
}

namespace {

// The canonical form of what xpath selects (elements, in document order), for what a write
// that changes other parts must keep.
std::string CanonicalOf(const std::string& bytes, const char* xpath) {
    XmlDoc d = Parse(bytes);
    if (!d.doc) return "(not well-formed)";
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> ctx(xmlXPathNewContext(d.doc.get()),
                                                                      xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx.get()), xmlXPathFreeObject);
    std::string out;
    if (!found || !found->nodesetval) return "(nothing)";
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
        xmlBufferEmpty(buffer.get());
        xmlNodeDump(buffer.get(), d.doc.get(), found->nodesetval->nodeTab[i], 0, 0);
        out += std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get()))) + "\n";
    }
    return out;
}

// What other programs write that a write used to lose or change. keep selects it, for the
// writes that change other parts of the file.
struct ForeignShape {
    const char* name;
    std::vector<Edit> edits;
    const char* keep;
    std::function<void(std::string&)> transform = {};
};

// Takes every match of pattern out of text.
void Erase(std::string& text, const char* pattern) { text = std::regex_replace(text, std::regex(pattern), ""); }

const ForeignShape kForeignShapes[] = {
    {"prefixed attributes and namespace declarations on rows",
     {{kLastEqpRow,
       "<EQP itm_guid=\"{ITEM-1-1}\" pbs_guid=\"{PBS-1}\" xmlns:erp=\"urn:erp\" 名称=\"泵 1\" erp:code=\"E-7\" "
       "规格_x0028_mm_x0029_=\"DN100\"><erp:note>x</erp:note></EQP>",
       At::kInstead},
      {"<MAT itm_guid=\"{ITEM-1-0}\" pbs_guid=\"{PBS-1}\"", " xmlns:dms=\"urn:dms\" dms:erp=\"42\""}},
     "//*[@*[contains(name(), ':')]]"},
    {"keys stored twice",
     {{"<property key=\"xProjectName\"", "<property key=\"xProjectName\" value=\"旧工程\" />", At::kBefore},
      {"<property key=\"dDocTitle\" value=\"平面布置图 1\" />",
       "<property key=\"dmsStatus\" value=\"IFC\" /><property key=\"dmsStatus\" value=\"IFA\" />"
       "<property key=\"dDocTitle\" value=\"旧标题\" />",
       At::kBefore},
      {"<property key=\"FmSize\" value=\"A1\" />", "<property key=\"FmSize\" value=\"A3\" />", At::kBefore}},
     "//property[@value='旧工程' or @value='旧标题' or @value='A3' or @key='dmsStatus']"},
    {"carriage returns written as references",
     {{"<files>", "<Note>line1&#13;line2&#13;</Note>", At::kBefore},
      {kFile1Tag, "<Dms memo=\"a&#13;b\">c&#13;<d/></Dms>"}},
     "//Note | //Dms"},
    {"white space of content",
     {{"<files>", "<Note>   </Note><Memo>\n  two lines\n  </Memo>", At::kBefore},
      {kFile1Tag, "<Desc>Pump <b>P-1</b> <i>new</i><!-- a --><!-- b --></Desc>"}},
     "//Note | //Memo | //Desc"},
    {"empty properties and sections left out",
     {},
     "//folio/properties | //TKTC[@fil_guid='{GUID-ABC-1}']/TKInfo | //SGT/PBSS | //SGT/ITEMS",
     [](std::string& text) {
         Erase(text, "\n\t*<property key=\"[^\"]*\" value=\"\" />");
         Erase(text, "\n\t*<PBSS>\n\t*<PBS />\n\t*</PBSS>");
         Erase(text, "\n\t*<ITEMS />");
     }},
};

// A write, as a host makes it on the folio it read: with change, it changes one value, which
// change names; with keepOnly, it changes more (drawings come or go), and only what the shape
// holds is compared.
struct Change {
    const char* xpath;
    const char* value;
};
struct AnyWrite {
    const char* name;
    std::function<int(const std::wstring& path)> run;
    Change change = {nullptr, nullptr};
    bool keepOnly = false;
};

BcStFtInfo* Drawing(BcStTtInfo& f, const wchar_t* number) {
    BcStFtInfo* e = nullptr;
    return f.FindFt(e, number, L"1/1") ? e : nullptr;
}

// On drawing ABC-1 of the folio read: f(entry), then the record's write.
template <class F>
std::function<int(const std::wstring&)> OnFirst(F f) {
    return [f](const std::wstring& p) {
        BcStTtInfo folio = ReadFolio(p);
        BcStFtInfo* e = Drawing(folio, L"ABC-1");
        return e ? f(*e) : 0;
    };
}

std::vector<AnyWrite> AllWrites() {
    std::vector<AnyWrite> writes;
    for (const Write& w : kWrites)
        writes.push_back({w.name, [&w](const std::wstring& p) {
                              w.run(p);
                              return 1;
                          }});
    writes.push_back({"a changed folio write", [](const std::wstring& p) {
                          BcStTtInfo f = ReadFolio(p);
                          f.projectName = L"新工程";
                          return f.WriteDataToFile();
                      },
                      {"(//folio/properties/property[@key='xProjectName'])[last()]/@value", "新工程"}});
    writes.push_back({"a changed entry write", OnFirst([](BcStFtInfo& e) {
                          e.docTitle = L"改后标题";
                          e.skipLists = 0;
                          return e.WriteDataToFile();
                      }),
                      {"(//file[@fil_guid='{GUID-ABC-1}']/properties/property[@key='dDocTitle'])[last()]/@value",
                       "改后标题"}});
    writes.push_back({"a changed stamp write", OnFirst([](BcStFtInfo& e) {
                          for (BcStTcValue& v : e.tc)
                              if (v.item == L"设计") v.value = L"钱七";
                          return e.tc.WriteDataToFile();
                      }),
                      {"//TKTC[@fil_guid='{GUID-ABC-1}']/TCInfo/TcData[@Item='设计']/@Value", "钱七"}});
    writes.push_back({"a changed frame write", OnFirst([](BcStFtInfo& e) {
                          e.tkData.fmSize = L"A0";
                          return e.tkData.WriteDataToFile();
                      }),
                      {"(//TKTC[@fil_guid='{GUID-ABC-1}']/TKInfo/properties/property[@key='FmSize'])[last()]/@value",
                       "A0"}});
    writes.push_back({"a changed equipment list write", OnFirst([](BcStFtInfo& e) {
                          e.sbTable.rows[0].values[0] = L"阀 0";
                          return e.sbTable.WriteDataToFile();
                      }),
                      {"//EQP_LIST[@fil_guid='{GUID-ABC-1}']/EQP[1]/@名称", "阀 0"}});
    writes.push_back({"a changed material list write", OnFirst([](BcStFtInfo& e) {
                          e.clTable.rows[0].values[0] = L"阀 0";
                          return e.clTable.WriteDataToFile();
                      }),
                      {"//MAT_LIST[@fil_guid='{GUID-ABC-1}']/MAT[1]/@名称", "阀 0"}});
    writes.push_back({"InsFt", [](const std::wstring& p) {
                          BcStTtInfo f = ReadFolio(p);
                          return f.InsFt(-65534, kestrix::test::MakeEntry(L"ABC", 9, true));
                      },
                      {}, true});
    writes.push_back({"DelFtByNumber", [](const std::wstring& p) {
                          BcStTtInfo f = ReadFolio(p);
                          return f.DelFtByNumber(L"ABC-3", L"1/1");
                      },
                      {}, true});
    return writes;
}

}  // namespace

// Each shape of what other programs write survives each kind of write, unchanged or changed,
// white space of content and all: an unchanged write leaves the canonical form as it was, a
// changed one changes the one value, a write that adds or takes a drawing keeps the shape.
TEST(Fidelity, WhatOtherProgramsWriteSurvivesEveryWrite) {
    TempDir dir;
    const std::string base = BaseFile(dir);
    const std::vector<AnyWrite> writes = AllWrites();
    for (const ForeignShape& shape : kForeignShapes) {
        SCOPED_TRACE(shape.name);
        std::string shaped = base;
        for (const Edit& e : shape.edits) ASSERT_TRUE(Apply(shaped, e)) << "no " << e.anchor;
        if (shape.transform) shape.transform(shaped);
        ASSERT_NE(shaped, base);
        const std::string before = Canonical(shaped);
        ASSERT_EQ(before.find("(no"), std::string::npos);
        const std::string kept = CanonicalOf(shaped, shape.keep);
        for (const AnyWrite& w : writes) {
            SCOPED_TRACE(w.name);
            WriteFile(dir.path("d.xml"), shaped);
            EXPECT_EQ(w.run(dir.wpath("d.xml")), 1);
            const std::string bytes = ReadFile(dir.path("d.xml"));
            if (w.keepOnly) {
                EXPECT_EQ(CanonicalOf(bytes, shape.keep), kept);
                continue;
            }
            const std::string expected = w.change.xpath ? CanonicalWith(shaped, w.change.xpath, w.change.value) : before;
            const std::string after = Canonical(bytes);
            EXPECT_TRUE(after == expected) << Difference(expected, after);
            // The file written reads back to the same, and a second write changes nothing more.
            WriteFile(dir.path("e.xml"), bytes);
            EXPECT_EQ(ReadFolio(dir.wpath("e.xml")).WriteDataToFile(), 1);
            EXPECT_TRUE(Canonical(ReadFile(dir.path("e.xml"))) == after) << Difference(after, Canonical(ReadFile(dir.path("e.xml"))));
        }
    }
}

// A well-formed file whose document type declaration declares an entity that its content
// refers to is not read, for a cause of its own; no write takes it for a broken file and
// replaces it: each answers 0 and leaves it, and nothing is set beside it.
TEST(Fidelity, AFileUsingItsDocumentTypesEntitiesIsNeverReplaced) {
    TempDir dir;
    std::string shaped = BaseFile(dir);
    ASSERT_TRUE(Apply(shaped, {"<VORLA", "<!DOCTYPE VORLA [<!ENTITY co \"某公司\">]>\n", At::kBefore}));
    ASSERT_TRUE(Apply(shaped, {kFolioTag, " owner=\"&co;\""}));
    ASSERT_NE(Canonical(shaped).find("某公司"), std::string::npos) << "libxml2 reads it";
    const std::wstring path = dir.wpath("d.xml");
    auto folio = [&] { return MakeFolio(path, L"ABC", 3); };
    auto first = [&](auto&& f) {
        BcStTtInfo g = folio();
        return f(g.files[0]);
    };
    const struct {
        const char* name;
        std::function<int()> run;
    } calls[] = {
        {"the folio read", [&] {
             BcStTtInfo f;
             f.Init(path, L"ctx");
             return f.GetDataFromFile();
         }},
        {"the folio write", [&] { return folio().WriteDataToFile(); }},
        {"InsFt", [&] { return folio().InsFt(-65534, kestrix::test::MakeEntry(L"ABC", 9, true)); }},
        {"DelFtByNumber", [&] { return folio().DelFtByNumber(L"ABC-3", L"1/1"); }},
        {"the entry write", [&] { return first([](BcStFtInfo& e) { return e.WriteDataToFile(); }); }},
        {"the stamp write", [&] { return first([](BcStFtInfo& e) { return e.tc.WriteDataToFile(); }); }},
        {"the frame write", [&] { return first([](BcStFtInfo& e) { return e.tkData.WriteDataToFile(); }); }},
        {"the list write", [&] { return first([](BcStFtInfo& e) { return e.sbTable.WriteDataToFile(); }); }},
        {"the block-description write", [&] {
             BcStDlTable t;
             t.Init(path);
             t.blockDesc = L"块";
             return t.WriteDataToFile();
         }},
        {"the check", [&] { return IsXMLFileValid(path); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.path("d.xml"), shaped);
        const std::vector<std::string> files = dir.list();
        EXPECT_EQ(c.run(), 0);
        const BcStLastError e = BcStGetLastError();
        EXPECT_EQ(e.failure, BcStFailure::kUsesDtdEntities);
        EXPECT_EQ(kestrix::ToUtf8(e.message), "uses a document type declaration's entities, which this library "
                                              "does not read at line 6, column 43: the reference &co;");
        EXPECT_TRUE(ReadFile(dir.path("d.xml")) == shaped);
        EXPECT_EQ(dir.list(), files);
    }
}

// A file whose writer left out the sections that would be empty (drawings without title
// blocks, so no TKTCS, no LISTS, no PBSS, no ITEMS) gets none of them from an unchanged folio
// or entry write; a new file still gets them all.
TEST(Fidelity, SectionsLeftOutStayOut) {
    TempDir dir;
    std::string shaped = BaseFile(dir);
    Erase(shaped, "\n\t*<TKTCS>[^]*</TKTCS>");
    Erase(shaped, "\n\t*<LISTS>[^]*</LISTS>");
    Erase(shaped, "\n\t*<PBSS>\n\t*<PBS />\n\t*</PBSS>");
    Erase(shaped, "\n\t*<ITEMS />");
    ASSERT_EQ(shaped.find("<TKTCS"), std::string::npos);
    ASSERT_EQ(shaped.find("<LISTS"), std::string::npos);
    const std::string before = Canonical(shaped);
    for (const Write& w : kWrites) {
        const std::string name = w.name;
        if (name != "the folio write" && name != "the folio write with every list" && name != "the entry writes") continue;
        SCOPED_TRACE(name);
        WriteFile(dir.path("d.xml"), shaped);
        w.run(dir.wpath("d.xml"));
        const std::string after = Canonical(ReadFile(dir.path("d.xml")));
        EXPECT_TRUE(after == before) << Difference(before, after);
    }
    for (const char* section : {"<TKTCS", "<LISTS", "<PBSS", "<ITEMS"})
        EXPECT_NE(BaseFile(dir).find(section), std::string::npos) << section;
}

// White space that was all a section held is layout once the write puts elements into it:
// they are laid out as in the library's own file.
TEST(Fidelity, ASectionOfWhiteSpaceTakesTheLayoutOfWhatGoesIn) {
    TempDir dir;
    const std::string base = BaseFile(dir);
    std::string spaced = base;
    const std::size_t from = spaced.find("<TKTCS>") + 7, to = spaced.find("</TKTCS>");
    ASSERT_LT(from, to);
    spaced.replace(from, to - from, "\n   \n");
    WriteFile(dir.path("base.xml"), spaced);
    EXPECT_TRUE(BaseFile(dir) == base) << Difference(base, ReadFile(dir.path("base.xml")));
}
