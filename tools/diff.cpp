// kestrix diff OLD NEW [--json]: what changed between two data files (two issues of a folio),
// drawing by drawing. Exit 0 when they hold the same data, 1 when they differ, 2 on trouble.
#include "tools/commands.h"
#include "tools/diff.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"
#include "tools/text.h"

#include <kestrix/kestrix.h>

#include <map>
#include <memory>
#include <set>

namespace kestrix::tool {
namespace {

// One difference. Fields left empty do not apply (a folio field names no drawing).
struct Change {
    std::string drawing;  // the drawing's number (the new one where it has one)
    std::string guid;
    std::string list;     // "equipment" or "material"
    std::string row;      // how the row is named: its item GUID, or "#n"
    std::string field;    // a field as export names it; for a row its column
    std::string change;   // "added", "removed", "renumbered" or "changed"
    // Null when the change is "added", as newValue is when it is "removed"; Line and ChangeJson
    // leave out the null side.
    Json oldValue;
    Json newValue;
};

// Reals as people write them ("1", not "1.0"); a long value is cut to its start and its
// length, so that a change stays one readable line (--json gives it whole).
std::string Shown(const Json& v) {
    // Only floating-point numbers go through RealText; everything else is shown as JSON, so
    // strings keep their quotes and line breaks inside them stay escaped.
    if (v.is_number_float()) return RealText(v.get<double>());
    std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    constexpr std::size_t kLongest = 200, kKept = 80;
    // The limit of 200 is in bytes and applies to strings alone: a long array, or the cells of a
    // whole row, is shown uncut.
    if (!v.is_string() || text.size() <= kLongest) return text;
    std::size_t characters = 0, cut = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // on the first byte of a character and never inside one. The opening quote counts as the first
    // of the 80 characters kept.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kKept) cut = i;
    // A text over 200 bytes can still have no 81st character: 70 characters of three bytes each
    // make 212 bytes with the quotes, but only 72 characters. Such a text is shown whole.
    if (cut == 0) return text;
    // The cut took the closing quote away, so one is put back after the dots. The length is that
    // of the value itself, without quotes and escapes.
    return text.substr(0, cut) + "...\" (" + std::to_string(kestrix::FromUtf8(v.get<std::string>()).size()) + " characters)";
}

std::string Line(const Change& c) {
    // A drawing without a number still gets "(no number)" from Number, so both fields are empty
    // only for a change of the folio itself.
    std::string line = c.drawing.empty() && c.guid.empty() ? "folio" : "drawing " + c.drawing;
    // A list without a row means the change concerns the list as a whole, such as its column
    // names: "drawing 7: equipment list: columnNames: ...".
    if (!c.list.empty()) line += ": " + c.list + (c.row.empty() ? " list" : " row " + c.row);
    if (!c.field.empty()) line += ": " + c.field;
    if (c.change == "changed") return line + ": " + Shown(c.oldValue) + " -> " + Shown(c.newValue);
    if (c.change == "renumbered") return line + ": renumbered from " + Shown(c.oldValue);
    return line + ": " + c.change + ": " + Shown(c.change == "removed" ? c.oldValue : c.newValue);
}

Json ChangeJson(const Change& c) {
    Json j = Json::object();
    // The drawing key is present for each change of a drawing, so a reader can tell a folio change
    // by its absence.
    if (!c.drawing.empty() || !c.guid.empty()) j["drawing"] = c.drawing;
    if (!c.guid.empty()) j["guid"] = c.guid;
    if (!c.list.empty()) j["list"] = c.list;
    if (!c.row.empty()) j["row"] = c.row;
    if (!c.field.empty()) j["field"] = c.field;
    j["change"] = c.change;
    // A renumbered drawing gets both old and new, like a changed field.
    if (c.change != "added") j["old"] = c.oldValue;
    if (c.change != "removed") j["new"] = c.newValue;
    return j;
}

// Keys of items that may repeat: the key itself, then "#2", "#3" for later ones with it.
template <class KeyOf>
std::vector<std::string> OccurrenceKeys(const Json& array, KeyOf keyOf) {
    // The keys A, B, A become A, B, A#2, so the second A of one file is paired with the second A
    // of the other. Empty keys become an empty string, then "#2", "#3", which List relies on when
    // it names rows.
    std::map<std::string, int> seen;
    std::vector<std::string> keys;
    for (const Json& item : array) {
        const std::string key = keyOf(item);
        const int n = ++seen[key];
        keys.push_back(n == 1 ? key : key + "#" + std::to_string(n));
    }
    return keys;
}

// Compares two folios in their JSON form and collects the differences. Folio is the entry point
// and goes down through Drawing to Stamp and List; each of them pairs items by key, not by
// position, so that a mere change of order among items with distinct keys is no difference.
class Differ {
public:
    // In the order found: folio fields, then the drawings in the order of the new folio, then the
    // removed drawings in the order of the old one.
    std::vector<Change> changes;

    void Folio(const Json& before, const Json& after) {
        Base base;
        for (const auto& [key, value] : after.items()) {
            // The drawings are compared one by one below, and the version of the data file is not
            // reported as a change of the folio.
            if (key == "files" || key == "dataFileVersion") continue;
            // A key the old folio lacks is passed as null, which Field reports as "added".
            Field(base, key, before.contains(key) ? before[key] : Json(), value);
        }
        const Json& oldFiles = before["files"];
        const Json& newFiles = after["files"];
        // Letter case is folded, so that one drawing whose GUID is written in different case is
        // not reported as removed and added.
        auto guidOf = [](const Json& e) { return U8(kestrix::FoldCase(kestrix::FromUtf8(e["fileGuid"].get<std::string>()))); };
        const std::vector<std::string> oldKeys = OccurrenceKeys(oldFiles, guidOf), newKeys = OccurrenceKeys(newFiles, guidOf);
        std::map<std::string, std::size_t> oldAt;
        for (std::size_t i = 0; i < oldKeys.size(); ++i) oldAt.emplace(oldKeys[i], i);
        std::set<std::size_t> matched;
        // Each new drawing either finds its old one and is compared with it, or is added. The old
        // indexes collected in matched leave the removed ones for the loop after this.
        for (std::size_t i = 0; i < newFiles.size(); ++i) {
            const Json& e = newFiles[i];
            auto it = oldAt.find(newKeys[i]);
            if (it == oldAt.end()) {
                // A drawing that exists on one side only is one change carrying its title; its
                // fields, stamp and lists are not listed.
                changes.push_back({Number(e), Guid(e), "", "", "", "added", Json(), e["docTitle"]});
                continue;
            }
            matched.insert(it->second);
            Drawing(oldFiles[it->second], e);
        }
        for (std::size_t i = 0; i < oldFiles.size(); ++i)
            if (!matched.count(i))
                changes.push_back({Number(oldFiles[i]), Guid(oldFiles[i]), "", "", "", "removed", oldFiles[i]["docTitle"], Json()});
    }

private:
    // What every change of one drawing (or of the folio) shares.
    struct Base {
        std::string drawing, guid, list, row;
    };

    static std::string Number(const Json& e) {
        const std::string number = e["fullFileNumber"].get<std::string>();
        return number.empty() ? "(no number)" : number;
    }
    static std::string Guid(const Json& e) { return e["fileGuid"].get<std::string>(); }

    void Field(const Base& b, const std::string& field, const Json& before, const Json& after) {
        // Every comparison of a single value ends here. Null stands for "not there": null against
        // 5 is "added", 5 against null is "removed". An empty string is a value, so going from
        // empty to "x" is "changed".
        if (before == after) return;
        changes.push_back({b.drawing, b.guid, b.list, b.row, field,
                           before.is_null() ? "added" : after.is_null() ? "removed" : "changed", before, after});
    }

    void Drawing(const Json& before, const Json& after) {
        // The drawing's changes carry its new number and GUID, even those about old values, so the
        // lines of a renumbered drawing stay together under one name.
        const Base b{Number(after), Guid(after), "", ""};
        if (Number(before) != Number(after))
            changes.push_back({b.drawing, b.guid, "", "", "", "renumbered", before["fullFileNumber"], after["fullFileNumber"]});
        for (const auto& [key, value] : after.items()) {
            // The number has just been reported as a renumbering; the other four are nested and
            // get their own comparison below, which names the exact item or cell.
            if (key == "fullFileNumber" || key == "tkData" || key == "tc" || key == "sbTable" || key == "clTable") continue;
            // Reading a missing key from a const Json is not allowed, so this needs both entries
            // to have the same keys, unlike the folio fields above, which are checked with
            // contains.
            Field(b, key, before[key], value);
        }
        for (const auto& [key, value] : after["tkData"].items()) Field(b, "frame." + key, before["tkData"][key], value);
        Stamp(b, before["tc"], after["tc"]);
        List(b, "equipment", before["sbTable"], after["sbTable"]);
        List(b, "material", before["clTable"], after["clTable"]);
    }

    // Flattens the persons into one text, such as "A (7, checker); B", so that a difference among
    // them is a single change. The parentheses are left out when both code and profession are
    // empty. The order of persons counts.
    static std::string People(const Json& persons) {
        std::string out;
        for (const Json& p : persons) {
            if (!out.empty()) out += "; ";
            out += p["name"].get<std::string>();
            std::string about = p["code"].get<std::string>();
            const std::string profession = p["profession"].get<std::string>();
            if (!profession.empty()) about += (about.empty() ? "" : ", ") + profession;
            if (!about.empty()) out += " (" + about + ")";
        }
        return out;
    }

    // Pairs stamp items by their item name, and repeated names by occurrence: the second X is
    // compared with the second X and reported as "stamp.X#2".
    void Stamp(const Base& b, const Json& before, const Json& after) {
        auto itemOf = [](const Json& item) { return item["item"].get<std::string>(); };
        const std::vector<std::string> oldKeys = OccurrenceKeys(before, itemOf), newKeys = OccurrenceKeys(after, itemOf);
        std::map<std::string, std::size_t> oldAt;
        for (std::size_t i = 0; i < oldKeys.size(); ++i) oldAt.emplace(oldKeys[i], i);
        std::set<std::size_t> matched;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::string field = "stamp." + newKeys[i];
            auto it = oldAt.find(newKeys[i]);
            if (it == oldAt.end()) {
                // An item on one side only is reported by its value alone, without its persons or
                // author number.
                changes.push_back({b.drawing, b.guid, "", "", field, "added", Json(), after[i]["value"]});
                continue;
            }
            matched.insert(it->second);
            const Json& o = before[it->second];
            const Json& n = after[i];
            Field(b, field, o["value"], n["value"]);
            Field(b, field + ".isPersonInfo", o["isPersonInfo"], n["isPersonInfo"]);
            Field(b, field + ".authorNo", o["authorNo"], n["authorNo"]);
            Field(b, field + ".persons", People(o["persons"]), People(n["persons"]));
        }
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!matched.count(i))
                changes.push_back({b.drawing, b.guid, "", "", "stamp." + oldKeys[i], "removed", before[i]["value"], Json()});
    }

    // A row's cells by column name.
    static Json Cells(const Json& list, const Json& row) {
        // Stops at the shorter of names and values, so a column the row has no value for is absent
        // here, and List reports it as added or removed, not as changed. If a column name repeats,
        // its last value stands.
        Json cells = Json::object();
        const Json& names = list["columnNames"];
        const Json& values = row["values"];
        for (std::size_t c = 0; c < names.size() && c < values.size(); ++c) cells[names[c].get<std::string>()] = values[c];
        return cells;
    }

    // b is taken by value, so that setting the list here does not mark the caller's later changes.
    void List(Base b, const std::string& kind, const Json& before, const Json& after) {
        b.list = kind;
        Field(b, "writeStyle", before["writeStyle"], after["writeStyle"]);
        Field(b, "blockDesc", before["blockDesc"], after["blockDesc"]);
        Field(b, "columnNames", before["columnNames"], after["columnNames"]);
        auto guidOf = [](const Json& row) { return row["itemGuid"].get<std::string>(); };
        const Json& oldRows = before["rows"];
        const Json& newRows = after["rows"];
        const std::vector<std::string> oldKeys = OccurrenceKeys(oldRows, guidOf), newKeys = OccurrenceKeys(newRows, guidOf);
        std::map<std::string, std::size_t> oldAt;
        for (std::size_t i = 0; i < oldKeys.size(); ++i) oldAt.emplace(oldKeys[i], i);
        std::set<std::size_t> matched;
        // A row without item GUID is named by its place.
        auto name = [](const std::string& key, std::size_t i) {
            // The key "#2" means the second row without GUID, not the second row of the list. With
            // the rows G, none, none the keys are "G", "" and "#2", and the names shown become
            // "G", "#2" and "#3".
            return key.empty() || key[0] == '#' ? "#" + std::to_string(i + 1) : key;
        };
        for (std::size_t i = 0; i < newRows.size(); ++i) {
            Base r = b;
            // New and changed rows are numbered by their place in the new list, removed ones by
            // their place in the old list.
            r.row = name(newKeys[i], i);
            auto it = oldAt.find(newKeys[i]);
            if (it == oldAt.end()) {
                changes.push_back({r.drawing, r.guid, r.list, r.row, "", "added", Json(), Cells(after, newRows[i])});
                continue;
            }
            matched.insert(it->second);
            Field(r, "pbsGuid", oldRows[it->second]["pbsGuid"], newRows[i]["pbsGuid"]);
            const Json o = Cells(before, oldRows[it->second]), n = Cells(after, newRows[i]);
            // Cells are compared by column name, so moving a column shows up once, under
            // columnNames, and not in every row. The loop after this one picks up columns that
            // only the old row has.
            for (const auto& [column, value] : n.items()) Field(r, column, o.contains(column) ? o[column] : Json(), value);
            for (const auto& [column, value] : o.items())
                if (!n.contains(column)) Field(r, column, value, Json());
        }
        for (std::size_t i = 0; i < oldRows.size(); ++i)
            if (!matched.count(i))
                changes.push_back({b.drawing, b.guid, b.list, name(oldKeys[i], i), "", "removed", Cells(before, oldRows[i]), Json()});
    }
};

// A data file's folio, or the folio a JSON export of one describes, so that a file can be
// compared with what was exported from it.
BcStTtInfo ReadFolioOrExport(const std::string& path) {
    // The content is read through in.path(), while errors name path, as the user gave it.
    InputFile in(path);
    const std::string bytes = ReadInput(in.path());
    // The byte-order mark and leading blanks are skipped only to find the first real character. An
    // opening brace means a JSON export; anything else, empty input included, goes to
    // ReadFolioFile.
    std::size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    at = bytes.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos || bytes[at] != '{') return ReadFolioFile(in.path(), path);
    try {
        return FolioFromJson(ParseJson(bytes));
    } catch (const JsonError& e) {
        throw ToolError(path, e.path() + ": " + e.what());
    } catch (const BcStXmlError& e) {
        throw ToolError(path, e.what());
    }
}

}  // namespace

std::vector<std::string> ChangeLines(const BcStTtInfo& before, const BcStTtInfo& after) {
    Differ differ;
    // Both sides go through FolioToJson, here and in the diff command, so that values are compared
    // in the same form wherever they were read from.
    differ.Folio(FolioToJson(before), FolioToJson(after));
    std::vector<std::string> lines;
    for (const Change& c : differ.changes) lines.push_back(OneLine(Line(c)));
    return lines;
}

void RegisterDiff(CLI::App& app) {
    struct Options {
        std::string before, after;
        bool json = false;
        bool quiet = false;
    };
    // The options hold references into this object and the callback runs after this function has
    // returned; the copy of the pointer in the callback keeps it alive.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "diff", "Say what changed between two data files: drawings added, removed, renumbered, fields, list rows");
    cmd->add_option("OLD", o->before, "The earlier data file, or the JSON export of one (- for standard input)")->required();
    cmd->add_option("NEW", o->after, "The later data file, or the JSON export of one (- for standard input)")->required();
    CLI::Option* json = cmd->add_flag("--json", o->json, "Write the changes as one JSON document");
    cmd->add_flag("--quiet,-q", o->quiet, "Write nothing; the exit status says whether they differ")->excludes(json);
    cmd->callback([o] {
        // Standard input can be read only once, so the second read would find nothing.
        if (o->before == "-" && o->after == "-") throw UsageError("standard input (-) can be only one of OLD and NEW");
        BcStTtInfo before, after;
        bool read = true;
        // Trouble is exit 2, as a difference is 1.
        Run(o->before, [&] { before = ReadFolioOrExport(o->before); }, 2);
        // A failure does not stop here: NEW is read as well, so that trouble with both files is
        // reported in one run.
        if (ExitStatus() != 0) read = false;
        Run(o->after, [&] { after = ReadFolioOrExport(o->after); }, 2);
        if (ExitStatus() != 0 || !read) return;
        Differ differ;
        differ.Folio(FolioToJson(before), FolioToJson(after));
        std::string text;
        if (o->json) {
            Json changes = Json::array();
            for (const Change& c : differ.changes) changes.push_back(ChangeJson(c));
            // The key "same" is computed before the changes are looked at by any reader, who can
            // thus test it without counting them.
            Json out{{"old", o->before}, {"new", o->after}, {"same", differ.changes.empty()}, {"changes", std::move(changes)}};
            // Bytes that are not valid UTF-8 are written as the replacement character; by default
            // dump would throw on them.
            text = out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        } else {
            for (const Change& c : differ.changes) text += OneLine(Line(c)) + "\n";
        }
        if (!o->quiet) Run("-", [&] { WriteOutput("", text); }, 2);
        // Set only if nothing failed, so that a failed write keeps its own status instead of
        // looking like a plain difference.
        if (ExitStatus() == 0 && !differ.changes.empty()) SetExitStatus(1);
    });
}

}  // namespace kestrix::tool
