// kestrix export FILE [-o OUT]: the folio as JSON; with --csv drawings|eqp|mat the drawing
// register or the rows of one kind of list as CSV; with --xlsx all three as one workbook;
// with --html the drawing register as a printable page.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/html.h"
#include "tools/json_model.h"
#include "tools/tables.h"
#ifdef KESTRIX_TOOL_XLSX
#include "tools/xlsx.h"
#endif

#include "tools/text.h"

#include <cstdio>
#include <memory>

namespace kestrix::tool {
namespace {

struct ExportOptions {
    std::string file;
    std::string output;
    std::string csv;
    bool xlsx = false;
    bool html = false;
    std::vector<std::string> drawings;
    bool bom = false;
    bool noBom = false;
    bool raw = false;
    bool force = false;
    bool decimalComma = false;
    std::string delimiter = ",";
};

Table CsvTable(const std::string& kind, const std::vector<const BcStFtInfo*>& entries, bool numberColumn) {
    if (kind == "drawings") return DrawingRegister(entries);
    return ListRows(entries, kind == "eqp" ? ListKind::kEquipment : ListKind::kMaterial, numberColumn);
}

char Delimiter(const std::string& text) { return text == "," || text == ";" ? text[0] : '\t'; }

void Export(const ExportOptions& o) {
#ifndef KESTRIX_TOOL_XLSX
    if (o.xlsx) throw ToolError(o.output, "this kestrix is built without workbook export (the KESTRIX_TOOL_XLSX option)");
#endif
    // An output that is the data file itself would replace the folio with its own export.
    if (!o.output.empty() && o.output != "-" && o.file != "-" && SameFile(o.output, o.file))
        throw ToolError(o.output, "is the data file being exported (" + o.file +
                                      "); writing there would replace it: give another output; nothing written");
    if (!o.force && IsDataFileOutput(o.output))
        throw ToolError(o.output, "is a data file; the export would replace it: give another output, or --force to "
                                  "write over it; nothing written");
    if (o.csv.empty() && !o.xlsx && !o.html) {
        std::string version;
        BcStTtInfo folio = ReadFolioWithVersion(o.file, version);
        // The version first, so that import can tell whether the file changed since.
        Json out = Json{{"dataFileVersion", version}};
        out.update(FolioToJson(folio));
        WriteOutput(o.output, out.dump(2, ' ', false) + "\n");
        return;
    }
    BcStTtInfo folio = ReadFolioFile(o.file);
    std::vector<const BcStFtInfo*> entries;
    if (!o.drawings.empty()) {
        for (const BcStFtInfo* e : FindDrawings(folio, o.drawings, o.file, 1)) entries.push_back(e);
    } else {
        for (const BcStFtInfo& e : folio.files) entries.push_back(&e);
    }
    std::string bytes;
    if (o.xlsx) {
#ifdef KESTRIX_TOOL_XLSX
        std::string header = U8(folio.name);
        header += (header.empty() ? "" : "  ") + U8(folio.number);
        // Every sheet names the drawing of each row, so that sheets can be sorted and filtered.
        std::vector<std::string> warnings;
        // Every sheet prints with the folio's name; the register adds up pieces and A1 sheets.
        bytes = Workbook({{"Drawings", DrawingRegister(entries), header, {3, 4}},
                          {"Equipment", ListRows(entries, ListKind::kEquipment, true), header, {}},
                          {"Materials", ListRows(entries, ListKind::kMaterial, true), header, {}}},
                         warnings);
        WriteOutput(o.output, bytes, true);
        for (const std::string& w : warnings)
            std::fprintf(stderr, "kestrix: %s: warning: %s\n", OneLine(o.output.empty() ? "-" : o.output).c_str(),
                         OneLine(w).c_str());
#endif
        return;
    }
    if (o.html) {
        WriteOutput(o.output, RegisterPage(folio, entries, Today()));
        return;
    }
    // Spreadsheet programs read UTF-8 without the mark in the local code page; tools that
    // read a pipe or a terminal (awk, cut) take the mark for text.
    const bool bom = o.bom || (!o.noBom && OutputIsFile(o.output));
    if (bom) bytes = "\xEF\xBB\xBF";
    bytes += CsvText(CsvTable(o.csv, entries, entries.size() != 1 || o.drawings.empty()), o.raw, Delimiter(o.delimiter),
                     o.decimalComma || o.delimiter == ";");
    WriteOutput(o.output, bytes);
}

}  // namespace

void RegisterExport(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "export",
        "Write the whole folio as JSON, the drawing register or a kind of list as CSV, all as a workbook, or the "
        "register as a printable page");
    cmd->add_option("FILE", o->file, "Data file, or - for standard input")->required();
    cmd->add_option("-o,--output", o->output,
                    "Write to this file instead of standard output (replaced only once all is written; never the "
                    "data file itself)");
    CLI::Option* csv =
        cmd->add_option("--csv", o->csv,
                        "Write the drawing register (drawings), or the rows of the equipment (eqp) or material (mat) "
                        "lists, as CSV")
            ->check(CLI::IsMember({"drawings", "eqp", "mat"}));
    // The option is there in every build, so that scripts and completion see one tool; a build
    // without workbooks says so when it is used.
    CLI::Option* xlsx = cmd->add_flag("--xlsx", o->xlsx,
                                      "Write a workbook with the drawing register, the equipment lists and the "
                                      "material lists as three sheets (to -o, or into a pipe)")
                            ->excludes(csv);
    cmd->add_flag("--html", o->html,
                  "Write the drawing register as one printable HTML page (landscape, header row on every page)")
        ->excludes(csv)
        ->excludes(xlsx);
    cmd->add_flag("--force", o->force, "Write the output also over a data file other than the one exported");
    DrawingOption(cmd, o->drawings,
                  "With --csv, --xlsx or --html: only this drawing (its file number as show prints it: a number "
                  "without the sheet takes every sheet; * and ? match; may be repeated)");
    CLI::Option* noBom =
        cmd->add_flag("--no-bom", o->noBom, "With --csv: never start with the UTF-8 byte-order mark")->needs(csv);
    cmd->add_flag("--bom", o->bom,
                  "With --csv: start with the UTF-8 byte-order mark also into a pipe or a terminal (into a file it "
                  "is the default)")
        ->needs(csv)
        ->excludes(noBom);
    cmd->add_option("--delimiter", o->delimiter,
                    "With --csv: the field delimiter, ',' (the default), ';' or tab (for spreadsheets of locales "
                    "with a decimal comma; ';' also writes numbers with a decimal comma, see --decimal-comma)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                if (v == "," || v == ";" || v == "tab" || v == "\t") return {};
                return "takes ',', ';' or tab, not '" + v + "'";
            },
            "',' ';' tab"))
        ->needs(csv);
    cmd->add_flag("--decimal-comma", o->decimalComma,
                  "With --csv: write numbers with a decimal comma (1,5), as spreadsheets of such locales read them; "
                  "the default with --delimiter ';'")
        ->needs(csv);
    cmd->add_flag("--raw", o->raw,
                  "With --csv: write cells as they are, also those a spreadsheet would run as a formula "
                  "(otherwise they get a leading ')")
        ->needs(csv);
    cmd->callback([o] {
        if (!o->drawings.empty() && o->csv.empty() && !o->xlsx && !o->html)
            throw CLI::ValidationError("--drawing", "needs --csv, --xlsx or --html");
        Run(o->file, [&] { Export(*o); });
    });
}

}  // namespace kestrix::tool
