// kestrix sample DATAFILE: writes a small but complete folio through the public records, so
// that a new user has a data file to look at and the code shows how a host fills a folio.
#include "tools/commands.h"
#include "tools/files.h"

#include <kestrix/kestrix.h>

#include <charconv>
#include <cwchar>
#include <memory>

namespace kestrix::tool {
namespace {

// The pointers must not be null if the text fields are strings, as Signed's use of name.c_str()
// shows for name. Every other field keeps the default of BcStPerson.
BcStPerson Person(const wchar_t* code, const wchar_t* name, const wchar_t* profession) {
    BcStPerson p;
    p.code = code;
    p.name = name;
    p.profession = profession;
    return p;
}

// A plain stamp entry: isPersonInfo, authorNo and persons stay at their defaults, which is what
// separates it from one made by Signed.
BcStTcValue Item(const wchar_t* item, const wchar_t* value) {
    BcStTcValue v;
    v.item = item;
    v.value = value;
    return v;
}

// Puts the same person in three places that have to agree: the name as the entry's value, the code
// in authorNo and the whole record in persons. For designer that gives 李娜, D1002 and one person.
BcStTcValue Signed(const wchar_t* item, const BcStPerson& person) {
    BcStTcValue v = Item(item, person.name.c_str());
    v.isPersonInfo = 1;
    v.authorNo = person.code;
    v.persons.Add(person);
    return v;
}

// Values match the column names by position, so a row lists them in the order given to Columns,
// and an unused cell needs an empty string to keep later values in place.
BcStRowData Row(const wchar_t* itemGuid, const wchar_t* pbsGuid, std::initializer_list<const wchar_t*> values) {
    BcStRowData r;
    r.itemGuid = itemGuid;
    r.pbsGuid = pbsGuid;
    for (const wchar_t* v : values) r.values.Add(v);
    return r;
}

// Appends to the names already there, so call it once per table. The names must differ within a
// table, since the JSON import refuses a repeated column name.
void Columns(BcStRowDataS& rows, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names) rows.columnNames.Add(n);
}

// One sheet of a drawing, with its title frame and a title stamp signed by the folio's people.
BcStFtInfo Sheet(const wchar_t* number, const wchar_t* page, const wchar_t* guid, const wchar_t* title,
                 const wchar_t* dwg) {
    // Built on the first call and shared by all sheets, so the designer's code and name in the
    // drawing's own fields match those in its stamp.
    static const BcStPerson designer = Person(L"D1002", L"李娜", L"工艺");
    static const BcStPerson checker = Person(L"C2001", L"王强", L"工艺");
    static const BcStPerson approver = Person(L"S3001", L"赵敏", L"给排水");
    BcStFtInfo e;
    // The title frame and stamp filled in below depend on this flag: the JSON import refuses
    // either, and lists too, on a drawing without title block.
    e.withTitleBlock = 1;
    e.skipLists = 0;
    e.fileNumber = number;
    e.pageNumber = page;
    e.fileGuid = guid;
    e.docTitle = title;
    e.localPath = std::wstring(L"drawings/") + dwg;
    e.electronicFileName = dwg;
    e.revLabel = L"A";
    e.drawAuthorNo = L"A1001";
    e.drawAuthor = L"张伟";
    e.drawAuthorEn = L"Zhang Wei";
    e.drawDesignerNo = designer.code;
    e.drawDesigner = designer.name;
    e.drawDesignerEn = L"Li Na";
    e.tkData.tfSel = L"A1";
    e.tkData.fmSize = L"841x594";
    e.tkData.zheHe = 1.0;
    e.tkData.selTkStyle = 1;
    e.tc.Add(Item(L"图名", title));
    e.tc.Add(Item(L"图号", number));
    e.tc.Add(Signed(L"设计", designer));
    // Two people sign this one entry: its value and authorNo stay those of checker (王强, C2001),
    // while persons holds checker and then approver.
    BcStTcValue check = Signed(L"校核", checker);
    check.persons.Add(approver);
    e.tc.Add(check);
    e.tc.Add(Item(L"页次", page));
    return e;
}

BcStTtInfo SampleFolio() {
    BcStTtInfo f;
    f.name = L"城南水厂加药间";
    f.number = L"KX2024";
    // The folio takes the GUID ending in 0 and its four sheets those ending in 1 to 4; AddDrawings
    // goes on from 5, so none repeats.
    f.fileGuid = L"{3F2A9C10-5B7D-4E21-9A0C-000000000000}";
    f.withZtSel = 1;
    f.docType = L"施工图";
    f.pbsCode = L"P-03";
    f.pbsName = L"加药间";
    f.designSpecCode = L"GY";
    f.designSpecName = L"工艺";
    f.authorNo = L"A1001";
    f.author = L"张伟";
    f.authorEn = L"Zhang Wei";
    f.designerNo = L"D1002";
    f.designer = L"李娜";
    f.designerEn = L"Li Na";
    f.firstApproverNo = L"C2001";
    f.firstApprover = L"王强";
    f.firstApproverEn = L"Wang Qiang";
    f.designDeptCode = L"D03";
    f.designDept = L"市政设计所";
    f.projectNumber = L"PRJ-0815";
    f.projectName = L"城南水厂改造";
    f.isForeign = L"否";
    f.customName = L"城南水务公司";

    BcStFtInfo plan = Sheet(L"KX2024-1", L"1/1", L"{3F2A9C10-5B7D-4E21-9A0C-000000000001}", L"加药间平面布置图",
                            L"KX2024-1.dwg");
    plan.tkData.ztSel = 1;  // 民建: the folio's category comes from drawing 1
    f.files.Add(plan);

    // One drawing on two sheets: the same number, pages 1/2 and 2/2, one electronic file.
    BcStFtInfo pumps1 = Sheet(L"KX2024-2", L"1/2", L"{3F2A9C10-5B7D-4E21-9A0C-000000000002}", L"加药泵安装图",
                              L"KX2024-2.dwg");
    pumps1.a1Sheets = 1.5;
    pumps1.tkData.extend = 0.25;
    pumps1.tkData.zheHe = 1.5;
    pumps1.sbTable.blockDesc = L"加药设备";
    Columns(pumps1.sbTable.rows, {L"序号", L"设备名称", L"型号规格", L"数量", L"备注"});
    pumps1.sbTable.rows.Add(Row(L"{E1}", L"{P-03}", {L"1", L"隔膜计量泵", L"JM-50/0.6, 0.37kW", L"2", L"一用一备"}));
    // The empty fifth value fills the 备注 column, so the row has as many values as there are
    // columns.
    pumps1.sbTable.rows.Add(Row(L"{E2}", L"{P-03}", {L"2", L"溶液搅拌机", L"JBK-1.5", L"1", L""}));
    pumps1.sbTable.rows.Add(Row(L"{E3}", L"{P-03}", {L"3", L"电动葫芦 \"CD1\"", L"CD1 0.5t", L"1", L"检修用"}));
    f.files.Add(pumps1);
    // The second sheet repeats number and file name but needs its own GUID, because a repeated one
    // is refused on JSON import.
    BcStFtInfo pumps2 = Sheet(L"KX2024-2", L"2/2", L"{3F2A9C10-5B7D-4E21-9A0C-000000000003}", L"加药泵安装图",
                              L"KX2024-2.dwg");
    pumps2.pieces = 2;
    f.files.Add(pumps2);

    BcStFtInfo pipes = Sheet(L"KX2024-3", L"1/1", L"{3F2A9C10-5B7D-4E21-9A0C-000000000004}", L"Dosing pipework",
                             L"KX2024-3.dwg");
    pipes.tkData.language = 1;
    pipes.tkData.style = 2;
    // Replaces the A1 frame set by Sheet. Name, size and factor change together: 594x420 is half
    // the area of 841x594, hence 0.5 here and in a1Sheets.
    pipes.tkData.tfSel = L"A2";
    pipes.tkData.fmSize = L"594x420";
    pipes.tkData.zheHe = 0.5;
    pipes.a1Sheets = 0.5;
    pipes.clTable.writeStyle = L"向下";
    Columns(pipes.clTable.rows, {L"序号", L"名称", L"规格 DN", L"材质", L"单位", L"数量"});
    pipes.clTable.rows.Add(Row(L"{M1}", L"{P-03}", {L"1", L"钢管", L"DN50", L"S30408", L"m", L"36.5"}));
    pipes.clTable.rows.Add(Row(L"{M2}", L"{P-03}", {L"2", L"球阀", L"DN50", L"PVC-U", L"个", L"4"}));
    f.files.Add(pipes);
    return f;
}

// The sample with more drawings, up to count sheets in all: KX2024-4, KX2024-5, ... each one
// sheet with its title block, for trying a large folio.
void AddDrawings(BcStTtInfo& folio, int count) {
    // Starts at the sheets already present, so a count of 4 adds nothing to the sample. With 6, n
    // runs over 4 and 5 and gives KX2024-4 and KX2024-5; the number is free because the sample's
    // four sheets use numbers up to 3.
    for (int n = folio.files.GetSize(); n < count; ++n) {
        const std::wstring number = L"KX2024-" + kestrix::FormatInt(n), dwg = number + L".dwg";
        wchar_t guid[48];
        // The GUID counts sheets from 1, so n = 4 ends in 000000000005. The text is 38 characters
        // plus the terminator and fits the buffer; a longer pattern needs a larger one.
        std::swprintf(guid, sizeof guid / sizeof guid[0], L"{3F2A9C10-5B7D-4E21-9A0C-%012d}", n + 1);
        const std::wstring title = L"设备基础图 " + kestrix::FormatInt(n);
        BcStFtInfo e = Sheet(number.c_str(), L"1/1", guid, title.c_str(), dwg.c_str());
        e.a1Sheets = 0.5;
        folio.files.Add(e);
    }
}

}  // namespace

void RegisterSample(CLI::App& app) {
    struct Options {
        std::string file;
        bool force = false;
        int drawings = 4;
    };
    // The options are bound to these fields by reference and filled during parsing, after this
    // function has returned. The callback's copy of the pointer keeps them alive until then.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "sample", "Write a small sample folio (three drawings, one on two sheets, title blocks and both kinds of list)");
    cmd->add_option("DATAFILE", o->file, "Data file to write: a new file, or - for standard output")->required();
    cmd->add_flag("--force", o->force, "Replace the folio of an existing data file (its other sections stay)");
    cmd->add_option("--drawings", o->drawings,
                    "Write this many sheets (from 4, the sample's own, to " + TooManyDrawingsLimit() +
                        "): the sample's and then KX2024-4, KX2024-5, ... of one sheet each")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                int n = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                // The end check refuses trailing characters such as "12x", and ec refuses empty
                // text, a leading space or plus sign, and numbers too large for int. The lower
                // bound matches the sheets SampleFolio makes; change both together.
                if (ec == std::errc() && end == v.data() + v.size() && n >= 4 && n <= kestrix::kMaxFolioEntries) return {};
                return "takes a number from 4 to " + TooManyDrawingsLimit() + ", not '" + v + "'";
            },
            ""));
    cmd->callback([o] {
        Run(o->file, [&] {
            BcStTtInfo folio = SampleFolio();
            AddDrawings(folio, o->drawings);
            FolioWriteChecks checks;
            // Without --force this stays false, leaving it to WriteFolioFile to deal with a folio
            // that already exists.
            checks.replaceFolio = o->force;
            WriteFolioFile(folio, o->file, checks);
        });
    });
}

}  // namespace kestrix::tool
