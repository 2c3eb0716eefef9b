// kestrix show FILE [--drawing NUMBER]: the folio, or one drawing in full, as people read it.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"
#include "tools/text.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kestrix::tool {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Label and value lines, the values lined up after the widest label.
std::string RenderPairs(const Pairs& pairs, const std::string& indent) {
    // Widths are display columns, not bytes, so labels with wide characters line up too. A first
    // pass is needed because the padding of every line depends on the widest label.
    int width = 0;
    for (const auto& [label, value] : pairs) width = std::max(width, DisplayWidth(label));
    std::string out;
    for (const auto& [label, value] : pairs) {
        std::string line = indent + label;
        std::string v = OneLine(value);
        // Never negative, as width is the maximum over these same labels: with a widest label of
        // 12 columns, a label of 5 gets 9 blanks. An empty value adds no padding, so a bare label
        // has no trailing blanks.
        if (!v.empty()) line += std::string(static_cast<std::size_t>(width - DisplayWidth(label) + 2), ' ') + v;
        out += line + "\n";
    }
    return out;
}

// Works for the folio and for a drawing alike, the field list supplying labels and order. The
// folio summary skips empty fields; a drawing in full keeps them, so a field without a value still
// shows its label.
template <class Record>
Pairs FieldPairs(const Record& record, const std::vector<Field<Record>>& fields, bool skipEmpty) {
    Pairs pairs;
    for (const Field<Record>& f : fields) {
        std::string text = FieldText(record, f);
        if (skipEmpty && text.empty()) continue;
        pairs.emplace_back(f.label, std::move(text));
    }
    return pairs;
}

// Zero takes the plural: 0 gives "0 rows", 1 gives "1 row".
std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ShowFolio(const BcStTtInfo& folio) {
    Pairs pairs = FieldPairs(folio, FolioFields(), true);
    // Added after the empty fields were dropped, so with withZtSel set the label appears even when
    // the text is empty.
    if (folio.withZtSel) pairs.emplace_back("Category of drawing 1", U8(folio.ztSelText));
    std::string out = "Folio\n" + RenderPairs(pairs, "  ");
    out += "\nDrawings: " + std::to_string(folio.files.GetSize()) + "\n";
    // One list of positions drives both the header and the row cells, which keeps them in the same
    // order. The file number is not in it: header and rows each put it first themselves.
    static constexpr std::size_t kColumns[] = {DrawingFieldAt("pageNumber"), DrawingFieldAt("docTitle"),
                                               DrawingFieldAt("pieces"),     DrawingFieldAt("a1Sheets"),
                                               DrawingFieldAt("revLabel"),   DrawingFieldAt("electronicFileName"),
                                               DrawingFieldAt("localPath")};
    std::vector<std::string> header = {"File number"};
    for (std::size_t at : kColumns) header.emplace_back(DrawingFieldOf(at).label);
    TextTable table(header);
    for (const BcStFtInfo& e : folio.files) {
        std::vector<std::string> row = {U8(FullFileNumber(e))};
        for (std::size_t at : kColumns) row.push_back(FieldText(e, DrawingFieldOf(at)));
        table.AddRow(std::move(row));
    }
    if (!table.Empty()) out += table.Render("  ");
    return out;
}

std::string ShowStamp(const BcStTc& tc) {
    std::string out = "\nTitle stamp: " + Count(tc.GetSize(), "item", "items") + "\n";
    if (tc.IsEmpty()) return out;
    TextTable table({"Item", "Value", "Author no.", "People"});
    for (const BcStTcValue& v : tc) {
        table.AddRow({U8(v.item), U8(v.value), U8(v.authorNo), PeopleText(v.persons)});
    }
    return out + table.Render("  ");
}

std::string ShowList(const char* title, const std::wstring& writeStyle, const std::wstring& blockDesc,
                     const BcStRowDataS& rows) {
    // The heading bypasses TextTable, which escapes its own cells, so free text goes through
    // OneLine here; a line break in it would otherwise split the heading. The bracket opened here
    // is closed after the optional block description.
    std::string out = std::string("\n") + title + ": " + Count(rows.GetSize(), "row", "rows") + " (write style " +
                      OneLine(U8(writeStyle));
    if (!blockDesc.empty()) out += ", block description " + OneLine(U8(blockDesc));
    out += ")\n";
    if (rows.IsEmpty()) return out;
    std::vector<std::string> header;
    for (const std::wstring& c : rows.columnNames) header.push_back(U8(c));
    TextTable table(header);
    for (const BcStRowData& r : rows) {
        // A row may have more or fewer values than there are column names: AddRow pads a short one
        // and Render makes room for a long one.
        std::vector<std::string> cells;
        for (const std::wstring& v : r.values) cells.push_back(U8(v));
        table.AddRow(std::move(cells));
    }
    return out + table.Render("  ");
}

std::string ShowDrawing(const BcStTtInfo& folio, const BcStFtInfo& e) {
    std::string out = "Drawing " + OneLine(U8(FullFileNumber(e))) + " of folio " + OneLine(U8(folio.number));
    if (!folio.name.empty()) out += " (" + OneLine(U8(folio.name)) + ")";
    out += "\n" + RenderPairs(FieldPairs(e, DrawingFields(), false), "  ");

    // The codes as the texts a user picks them by.
    Pairs frame;
    for (const Field<BcStTkData>& f : TitleFrameFields()) frame.emplace_back(f.label, ShownText(e.tkData, f));
    out += "\nTitle frame\n" + RenderPairs(frame, "  ");

    out += ShowStamp(e.tc);
    out += ShowList("Equipment list", e.sbTable.writeStyle, e.sbTable.blockDesc, e.sbTable.rows);
    out += ShowList("Material list", e.clTable.writeStyle, e.clTable.blockDesc, e.clTable.rows);
    return out;
}

}  // namespace

void RegisterShow(CLI::App& app) {
    struct Options {
        std::string file;
        std::vector<std::string> drawings;
        bool json = false;
    };
    // Shared because the parser keeps references to these members and fills them after
    // RegisterShow has returned; the copy held by the callback keeps them alive until then.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("show", "Show the folio and its drawings, or drawings in full");
    cmd->add_option("FILE", o->file, "Data file, or - for standard input")->required();
    DrawingOption(cmd, o->drawings,
                  "Show this drawing in full (its file number as the drawing table prints it: a number without "
                  "the sheet shows every sheet; * and ? match; may be repeated)");
    cmd->add_flag("--json", o->json,
                  "Write JSON as export does (without dataFileVersion); with --drawing an array of those drawings");
    cmd->callback([o] {
        Run(o->file, [&] {
            BcStTtInfo folio = ReadFolioFile(o->file);
            std::string text;
            if (o->drawings.empty()) {
                text = o->json ? FolioToJson(folio).dump(2, ' ', false) + "\n" : ShowFolio(folio);
            } else {
                const std::vector<BcStFtInfo*> chosen = FindDrawings(folio, o->drawings, o->file, 1);
                Json all = o->json ? FolioToJson(folio)["files"] : Json();
                Json picked = Json::array();
                for (const BcStFtInfo* e : chosen) {
                    if (o->json) {
                        // The pointer's distance from the start of the array is the drawing's
                        // index: the third drawing gives 2. This needs pointers into folio.files
                        // itself, an array left unchanged since the search, and JSON in the same
                        // order.
                        picked.push_back(all[static_cast<std::size_t>(e - folio.files.GetData())]);
                        continue;
                    }
                    if (!text.empty()) text += "\n";
                    text += ShowDrawing(folio, *e);
                }
                if (o->json) text = picked.dump(2, ' ', false) + "\n";
            }
            // Output is gathered in text and written once, so an exception while reading or
            // rendering leaves nothing half printed.
            WriteOutput("", text);
        });
    });
}

}  // namespace kestrix::tool
