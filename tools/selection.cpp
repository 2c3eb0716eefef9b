// kestrix selection FILE [--json]: which of the seven selection sections a file holds, and
// their records.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"
#include "tools/text.h"

#include <memory>

namespace kestrix::tool {
namespace {

// One kind of selection section: its element, what it lists, and how to read and print it.
struct Section {
    // Looked for as a child of the root element, and written as the JSON key or the text heading.
    const wchar_t* element;
    const char* title;
    // Fills one list of the reader object from the file at the given path. Its count is dropped by
    // ShowSelection, which counts the rows instead.
    int (BcStParaGet::*read)(const std::wstring&);
    // Columns and rows walk the same field table in the same order, so cell i of a row belongs to
    // column i. Both ways of printing rely on that.
    std::vector<std::string> (*columns)();
    std::vector<std::vector<std::string>> (*rows)(const BcStParaGet&);
};

// An item's columns and cells are its fields in the library's table, all of them texts.
template <class Item>
std::vector<std::string> Columns() {
    std::vector<std::string> out;
    for (const Field<Item>& f : fields::FieldsOf<Item>()) out.emplace_back(f.name);
    return out;
}

// The list is a template argument, not a parameter, so that each instance is a plain function
// whose address fits in Section::rows.
template <class Item, BcStArray<Item> BcStParaGet::*list>
std::vector<std::vector<std::string>> Rows(const BcStParaGet& para) {
    std::vector<std::vector<std::string>> out;
    for (const Item& item : para.*list) {
        std::vector<std::string> cells;
        for (const Field<Item>& f : fields::FieldsOf<Item>()) cells.push_back(FieldText(item, f));
        out.push_back(std::move(cells));
    }
    return out;
}

template <class Item, BcStArray<Item> BcStParaGet::*list>
Section Make(const wchar_t* element, const char* title, int (BcStParaGet::*read)(const std::wstring&)) {
    // Item ties the columns to the list, but nothing ties the reader to it: a reader that fills
    // another list would still compile.
    return Section{element, title, read, &Columns<Item>, &Rows<Item, list>};
}

const std::vector<Section>& Sections() {
    using P = BcStParaGet;
    // Built on the first call. The order here is the order of the sections in the text output. A
    // section added here must also be named in the error at the end of ShowSelection.
    static const std::vector<Section> sections = {
        Make<BcStEqpMSelItem, &P::eqpMItems>(L"EQPMSEL", "equipment and material items", &P::ReadEqpMSelInfo),
        Make<BcStPersonSelItem, &P::personItems>(L"PERSONSEL", "people", &P::ReadPersonSelInfo),
        Make<BcStPrjCodeSelItem, &P::prjCodeItems>(L"PRJCODESEL", "projects", &P::ReadPrjCodeSelInfo),
        Make<BcStDocTypeSelItem, &P::docTypeItems>(L"DOCTYPESEL", "document types", &P::ReadDocTypeSelInfo),
        Make<BcStPBSSelItem, &P::pbsItems>(L"PBSSEL", "PBS entries", &P::ReadPBSSelInfo),
        Make<BcStSpecSelItem, &P::specItems>(L"SPECSEL", "specialities", &P::ReadSpecSelInfo),
        Make<BcStDeptSelItem, &P::deptItems>(L"DEPTSEL", "departments", &P::ReadDeptSelInfo),
    };
    return sections;
}

void ShowSelection(const std::string& file, bool json) {
    // The file is reached through in.path() from here on, since the argument may be "-". Errors
    // still name what the user typed.
    InputFile in(file);
    const std::wstring wpath = kestrix::FromUtf8(in.path());
    ReadInput(in.path());  // names a missing or unreadable file the same way as the other commands
    BcStDomXmlDocument doc;
    // This document serves to report bad XML with its place and to see which elements exist. The
    // section readers take the path, not the document.
    if (!doc.Load(wpath)) {
        BcStXmlParseError e = doc.GetParseError();
        std::string where;
        if (e.line > 0) where = " at line " + std::to_string(e.line) + ", column " + std::to_string(e.linePos);
        throw ToolError(file, "not well-formed XML" + where + ": " + U8(e.reason));
    }
    // The readers give 0 both for a missing section and an empty one: look for the element.
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    BcStParaGet para;
    Json out = Json::object();
    std::string text;
    int found = 0;
    for (const Section& s : Sections()) {
        if (!root.IsValid() || root.SelectSingleNode(s.element).IsNull()) continue;
        ++found;
        (para.*(s.read))(wpath);
        // A copy of its own, because the text branch puts "#" in front of it.
        std::vector<std::string> columns = s.columns();
        std::vector<std::vector<std::string>> rows = s.rows(para);
        if (json) {
            Json records = Json::array();
            for (const auto& r : rows) {
                Json record = Json::object();
                for (std::size_t i = 0; i < columns.size(); ++i) record[columns[i]] = r[i];
                records.push_back(std::move(record));
            }
            // A section that is there but empty becomes an empty array, while a missing one has no
            // key at all.
            out[U8(s.element)] = std::move(records);
        } else {
            // Counted from 1, so the blank line comes before the second section and later ones. A
            // heading reads like "DEPTSEL (departments): 1 record".
            text += (found > 1 ? "\n" : "") + U8(s.element) + " (" + s.title + "): " + std::to_string(rows.size()) +
                    (rows.size() == 1 ? " record\n" : " records\n");
            if (rows.empty()) continue;
            // A row number keeps a record whose fields are all empty visible.
            columns.insert(columns.begin(), "#");
            TextTable table(columns);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Matches the "#" column added above; without it every cell would stand one column
                // too far left.
                rows[i].insert(rows[i].begin(), std::to_string(i + 1));
                table.AddRow(std::move(rows[i]));
            }
            text += table.Render("  ");
        }
    }
    // Also reached when the document has no valid root, as the loop then skips every section.
    if (found == 0)
        throw ToolError(file, "holds none of the seven selection sections (EQPMSEL, PERSONSEL, PRJCODESEL, "
                              "DOCTYPESEL, PBSSEL, SPECSEL, DEPTSEL) under its root element");
    // Written once at the end, so a file that fails on the way leaves no partial output. The false
    // keeps non-ASCII text as it is instead of escaping it.
    WriteOutput("", json ? out.dump(2, ' ', false) + "\n" : text);
}

}  // namespace

void RegisterSelection(CLI::App& app) {
    struct Options {
        std::string file;
        bool json = false;
    };
    // Shared because parsing fills the options and the callback reads them after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("selection", "Show which selection sections a selection file holds, and their records");
    cmd->add_option("FILE", o->file, "Selection file, or - for standard input")->required();
    cmd->add_flag("--json", o->json, "Write the sections as JSON, keyed by section element");
    cmd->callback([o] { Run(o->file, [&] { ShowSelection(o->file, o->json); }); });
}

}  // namespace kestrix::tool
