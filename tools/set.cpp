// kestrix set FILE [--drawing NUMBER] FIELD=VALUE...: changes fields of the folio or of one
// drawing in place, in one read, change and write under the data file's lock, so that no
// change another program made meanwhile is undone.
#include "commands.h"
#include "diff.h"
#include "files.h"
#include "folio_model.h"
#include "json_model.h"
#include "text.h"
#include "wait_notice.h"

#include "file_io.h"

#include <kestrix/kestrix.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace kestrix::tool {
namespace {

struct Assignment {
    std::string field;
    std::string value;
};

template <class Record>
const Field<Record>* FindField(const std::vector<Field<Record>>& fields, const std::string& key) {
    for (const Field<Record>& f : fields)
        if (key == f.key) return &f;
    return nullptr;
}

template <class Record>
std::vector<std::string> Keys(const std::vector<Field<Record>>& fields, const std::string& prefix) {
    std::vector<std::string> keys;
    for (const Field<Record>& f : fields) keys.push_back(prefix + f.key);
    return keys;
}

// The names a drawing's field may have, for did-you-mean.
std::vector<std::string> DrawingNames(const BcStFtInfo& e) {
    std::vector<std::string> names = Keys(DrawingFields(), "");
    for (const std::string& k : Keys(TitleFrameFields(), "frame.")) names.push_back(k);
    for (const BcStTcValue& v : e.tc) names.push_back("stamp." + U8(v.item));
    return names;
}

template <class Record>
void SetOne(Record& record, const Field<Record>& field, const Assignment& a, const std::string& file) {
    std::string why;
    if (!SetFieldFromText(record, field, a.value, why)) throw ToolError(file, a.field + ": " + why + " (nothing changed)", 2);
}

void Apply(BcStTtInfo& folio, BcStFtInfo* drawing, const Assignment& a, const std::string& file) {
    const std::string unknown = "unknown field '" + a.field + "'";
    if (drawing == nullptr) {
        if (const Field<BcStTtInfo>* f = FindField(FolioFields(), a.field)) return SetOne(folio, *f, a, file);
        std::string hint = DidYouMean(a.field, Keys(FolioFields(), ""));
        if (a.field.rfind("stamp.", 0) == 0 || a.field.rfind("frame.", 0) == 0 ||
            FindField(DrawingFields(), a.field) != nullptr)
            hint = " of the folio; a drawing's field needs --drawing NUMBER";
        throw ToolError(file, unknown + hint + " (nothing changed)", 2);
    }
    if (a.field.rfind("stamp.", 0) == 0) {
        const std::wstring item = kestrix::FromUtf8(a.field.substr(6));
        BcStTcValue* found = nullptr;
        for (BcStTcValue& v : drawing->tc)
            if (found == nullptr && kestrix::EqualsNoCase(v.item, item)) found = &v;
        if (found == nullptr) {
            std::vector<std::string> items;
            for (const BcStTcValue& v : drawing->tc) items.push_back("stamp." + U8(v.item));
            throw ToolError(file, "the title stamp of drawing " + U8(FullFileNumber(*drawing)) + " has no item '" +
                                      a.field.substr(6) + "'" + DidYouMean(a.field, items) + " (nothing changed)",
                            2);
        }
        std::string why;
        if (!SetFieldText(&found->value, a.value, why)) throw ToolError(file, a.field + ": " + why + " (nothing changed)", 2);
        return;
    }
    if (a.field.rfind("frame.", 0) == 0) {
        if (const Field<BcStTkData>* f = FindField(TitleFrameFields(), a.field.substr(6)))
            return SetOne(drawing->tkData, *f, a, file);
    } else if (const Field<BcStFtInfo>* f = FindField(DrawingFields(), a.field)) {
        return SetOne(*drawing, *f, a, file);
    }
    std::string hint = DidYouMean(a.field, DrawingNames(*drawing));
    if (hint.empty() && FindField(FolioFields(), a.field) != nullptr) hint = " of a drawing; the folio's field needs no --drawing";
    throw ToolError(file, unknown + hint + " (nothing changed)", 2);
}

// What import would refuse in the folio's own fields and in its drawing at index (none for
// -1), named as set takes the fields; empty when nothing.
std::string ImportRefusal(const BcStTtInfo& folio, int index) {
    Json json = FolioToJson(folio);
    Json files = std::move(json["files"]);
    json["files"] = Json::array();
    std::string at = "$.";
    if (index >= 0) {
        // Only this drawing: what another one holds is not this change's to refuse.
        json["files"].push_back(files[static_cast<std::size_t>(index)]);
        at = "$.files[0].";
    }
    try {
        FolioFromJson(json);
    } catch (const JsonError& e) {
        std::string where = e.path();
        if (where.rfind(at, 0) == 0) where = where.substr(at.size());
        if (where.rfind("tkData.", 0) == 0) where = "frame." + where.substr(7);
        return where + ": " + e.what();
    } catch (const BcStXmlError& e) {
        return e.what();
    }
    return {};
}

// Refuses a change that import would refuse. What the file held before the change is no
// reason to refuse it: the change does not make it worse.
void CheckAsImport(const BcStTtInfo& before, const BcStTtInfo& folio, const BcStFtInfo* drawing, const std::string& file) {
    const int index = drawing == nullptr ? -1 : static_cast<int>(drawing - folio.files.GetData());
    const std::string refused = ImportRefusal(folio, index);
    if (!refused.empty() && refused != ImportRefusal(before, index))
        throw ToolError(file, refused + " (nothing changed)", 2);
    if (drawing == nullptr || drawing->fileGuid == before.files[index].fileGuid) return;
    for (const BcStFtInfo& other : folio.files)
        if (&other != drawing && kestrix::EqualsNoCase(other.fileGuid, drawing->fileGuid))
            throw ToolError(file, "fileGuid: the GUID " + U8(drawing->fileGuid) + " is already used by drawing " +
                                      U8(FullFileNumber(other)) + " (nothing changed)",
                            2);
}

struct SetOptions {
    std::string file;
    std::vector<std::string> drawings;
    bool all = false;
    std::vector<std::string> assignments;
};

std::vector<Assignment> Assignments(const SetOptions& o) {
    std::vector<Assignment> changes;
    for (const std::string& a : o.assignments) {
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("'" + a + "' is no FIELD=VALUE");
        changes.push_back({a.substr(0, eq), a.substr(eq + 1)});
    }
    return changes;
}

void Set(const SetOptions& o, const std::vector<Assignment>& changes) {
    const std::string& file = o.file;
    if (file == "-")
        throw ToolError("-", "set changes a data file in place; standard input cannot be: give the file's name", 2);
    const std::wstring wpath = kestrix::FromUtf8(file);
    if (KindOf(file) == PathKind::kMissing) throw ToolError(file, "no such file");
    if (!kestrix::detail::MayReplace(file)) throw ToolError(file, "the data file is read-only for you; left as it is");

    // One lock from the read to the write: nobody's change comes between.
    std::unique_ptr<BcStDataFileLock> lock;
    const auto start = std::chrono::steady_clock::now();
    {
        WaitNotice notice(file);
        lock = std::make_unique<BcStDataFileLock>(wpath);
    }
    if (!lock->IsLocked()) {
        std::string why = LibraryCause();
        if (why.empty())
            why = LockedText(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        throw ToolError(file, why + "; nothing changed, try again when it is done");
    }
    if (std::string why = DiagnoseDataFile(file, false); !why.empty()) throw ToolError(file, why);
    BcStTtInfo folio;
    folio.Init(wpath, L"");
    if (!folio.GetDataFromFile()) {
        std::string why = LibraryCause();
        throw ToolError(file, why.empty() ? "holds no folio (no folio element with properties)" : why);
    }
    const BcStTtInfo before = folio;
    std::vector<BcStFtInfo*> drawings;
    if (o.all) {
        for (BcStFtInfo& e : folio.files) drawings.push_back(&e);
        if (drawings.empty()) throw ToolError(file, "holds no drawings (nothing changed)", 2);
    } else if (!o.drawings.empty()) {
        try {
            drawings = FindDrawings(folio, o.drawings, file, 2);
        } catch (const ToolError& e) {
            throw ToolError(e.file(), std::string(e.what()) + " (nothing changed)", e.status());
        }
    }
    if (drawings.empty()) {
        for (const Assignment& a : changes) Apply(folio, nullptr, a, file);
        CheckAsImport(before, folio, nullptr, file);
    }
    for (BcStFtInfo* drawing : drawings) {
        for (const Assignment& a : changes) {
            // What tells one sheet from another cannot be the same on several.
            if (drawings.size() > 1 && (a.field == "pageNumber" || a.field == "fileGuid"))
                throw ToolError(file, a.field + ": tells one sheet from another, and " + std::to_string(drawings.size()) +
                                          " drawings are chosen; give one sheet's full number with --drawing (nothing changed)",
                                2);
            Apply(folio, drawing, a, file);
        }
        CheckAsImport(before, folio, drawing, file);
    }

    const std::vector<std::string> lines = ChangeLines(before, folio);
    if (lines.empty()) {
        WriteOutput("", "nothing to change: every field already has its value\n");
        return;
    }
    const std::string old = ReadInput(file);
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(file, e.what());
    }
    if (!written || !HoldsFolio(wpath, folio)) {
        std::string why = written ? std::string() : LibraryCause();
        // Still under the lock: what was there goes back.
        kestrix::detail::SaveFileAtomically(file, old);
        throw ToolError(file, (why.empty() ? "the data file could not be written" : why) + "; left as it was");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteOutput("", text);
}

}  // namespace

void RegisterSet(CLI::App& app) {
    auto o = std::make_shared<SetOptions>();
    CLI::App* cmd = app.add_subcommand(
        "set", "Change fields of the folio or of one drawing in place, under the data file's lock, and say what changed");
    cmd->add_option("FILE", o->file, "Data file to change")->required();
    cmd->add_option("FIELD=VALUE", o->assignments,
                    "A field as export names it (docTitle, revLabel, pieces, ...; the folio's without --drawing), "
                    "stamp.ITEM for a title stamp item, frame.FIELD for the title frame")
        ->required();
    CLI::Option* all = cmd->add_flag("--all", o->all, "Change every drawing of the folio");
    DrawingOption(cmd, o->drawings,
                  "Change this drawing (its file number as show prints it: a number without the sheet changes every "
                  "sheet; * and ? match; may be repeated)")
        ->excludes(all);
    cmd->callback([o] {
        const std::vector<Assignment> changes = Assignments(*o);
        Run(o->file, [&] { Set(*o, changes); });
    });
}

}  // namespace kestrix::tool
