// kestrix check FILE... [--json]: is each file a data file, and if not, why; and for a data
// file with a folio, what in the folio a reader or a later write would get wrong.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"
#include "tools/text.h"
#include "tools/wait_notice.h"

#include "files/last_failure.h"

#include <kestrix/kestrix.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kestrix::tool {

std::string TooManyDrawingsLimit() { return detail::MostFolioEntriesText(); }

std::string LockedText(long long waitedMs) {
    // Rounds to the nearest second: 499 ms gives 0 and reads as not waited for, 500 ms gives 1,
    // and 1500 ms gives 2.
    const long long seconds = (waitedMs + 500) / 1000;
    const std::string locked = detail::CauseWords(detail::FailureCause::kLocked);
    if (seconds == 0) return locked + " (not waited for)";
    return locked + " (waited " + std::to_string(seconds) + " s for it)";
}

// Puts the library's last failure into words for the user. It reads the last error itself, so call
// it before another library call can record a new one. An empty result means there is nothing to
// add.
std::string LibraryCause() {
    const BcStLastError e = BcStGetLastError();
    using F = BcStFailure;
    std::string system;
#ifndef _WIN32
    // The system's own text comes first. The library's message fills in when there is no system
    // error number, and on Windows, where this line is not built.
    if (e.systemError != 0) system = std::strerror(e.systemError);
#endif
    if (system.empty() && !e.message.empty()) system = U8(e.message);
    // Appends the detail only if there is one, so a sentence never ends in a bare colon.
    auto with = [&](std::string what) { return system.empty() ? what : what + ": " + system; };
    // The library's words, where the tool says nothing of its own.
    const std::string words = detail::CauseWords(static_cast<detail::FailureCause>(e.failure));
    switch (e.failure) {
        case F::kNone: return {};
        case F::kNoSuchFile: return words;
        case F::kLocked: return LockedText(e.waitedMilliseconds);
        case F::kNotReadable: return with("cannot be read");
        case F::kNotWellFormed: {
            std::string where;
            // A line of 0 means the position is not known, and then none is printed.
            if (e.line > 0) where = " at line " + std::to_string(e.line) + ", column " + std::to_string(e.column);
            return words + where + (e.message.empty() ? "" : ": " + U8(e.message));
        }
        case F::kNotDataFile: return "no VORLA/SGTS/SGT: not a data file";
        case F::kChangedSinceRead: return "changed by another program since it was read";
        case F::kDiskRefused: return with(words);
        case F::kNotWritable: return with("may not be written");
        case F::kReadOnlyFileSystem: return "may not be written: the file system is read-only";
        case F::kPathRefused: return with(words);
        case F::kTooManyDrawings: return "holds " + words + ", the most the library reads or writes";
        case F::kOther: return e.message.empty() ? std::string() : U8(e.message);
        // A notice after success, and causes the tool tells in its own words.
        case F::kReplacedUnreadable:
        case F::kDuplicateGuid:
        case F::kNoFolio:
        case F::kIncompleteRecord:
        case F::kNoSuchRecord: return {};
        case F::kUsesDtdEntities: return U8(e.message);
    }
    // Each case above returns, so this is reached only by a value that no case names.
    return {};
}

// Returns an empty string for a data file and otherwise the reason it is not one. The validity
// check runs first; the steps after it only look for the best explanation, from the library's
// cause through the state of the path to a parse of its own.
std::string DiagnoseDataFile(const std::string& path, bool watch) {
    std::wstring wpath;
    try {
        wpath = kestrix::FromUtf8(path);
    } catch (const BcStXmlError&) {
        return "the path is not valid UTF-8";
    }
    const auto start = std::chrono::steady_clock::now();
    int valid = 0;
    if (watch) {
        // The notice lives only as long as this block, so it covers the validity check and is gone
        // before any diagnosis is made.
        WaitNotice notice(path);
        valid = IsXMLFileValid(wpath);
    } else {
        valid = IsXMLFileValid(wpath);
    }
    if (valid) return {};
    // Taken right after the check, so the time spent on the steps below does not count as waiting
    // for a lock.
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The library's own word, where it has one; the parser's details are read below.
    const BcStLastError last = BcStGetLastError();
    // kNone and kNotWellFormed fall through: the first gives no cause to report, and for the
    // second the parse below supplies line, column and reason.
    if (last.failure != BcStFailure::kNone && last.failure != BcStFailure::kNotWellFormed) return LibraryCause();
    // The path is looked at before the parse, since a missing file or a folder would otherwise be
    // reported as bad XML.
    PathKind kind = KindOf(path);
    if (kind == PathKind::kMissing) return "no such file";
    if (kind == PathKind::kFolder) return "is a folder, not a file";
    if (kind == PathKind::kOther) return "cannot be looked at (no permission, or not a name the system takes)";
    if (std::string why = OpenProblem(path); !why.empty()) return "cannot be read: " + why;
    // The check waits for a writer's lock; one still held after a wait is what refused it.
    if (waited >= 1000 && HeldByAnother(path)) return LockedText(waited);
    BcStDomXmlDocument doc;
    if (!doc.Load(wpath)) {
        BcStXmlParseError e = doc.GetParseError();
        std::string where;
        if (e.line > 0) where = " at line " + std::to_string(e.line) + ", column " + std::to_string(e.linePos);
        // The parser's reason may start with the verdict itself; say it once.
        std::string reason = kestrix::ToUtf8(e.reason);
        const std::string verdict = "not well-formed: ";
        if (reason.rfind(verdict, 0) == 0) reason.erase(0, verdict.size());
        return "not well-formed XML" + where + ": " + reason;
    }
    // The file parses and yet was not accepted, which leaves the missing SGT path as the
    // explanation.
    return "no VORLA/SGTS/SGT: not a data file";
}

namespace {

// One line of the report. An error makes the file not ok and sets exit status 1; a warning, with
// error set to false, is shown but changes neither.
struct Finding {
    bool error = true;
    std::string subject;  // "drawing KX2024-2-1", "title block {...}", or empty for the file itself
    std::string drawing;  // the drawing's file number as stored, when a drawing is meant
    std::string guid;
    std::string message;
};

// A drawing's element in the data file, as the folio read walks them.
struct Stored {
    // Both attributes are kept exactly as stored, so that Audit can set them against what the
    // folio read makes of them.
    std::wstring fileNumber;
    std::wstring guid;
    std::string name;  // how findings name it
};

// Lists the drawings in document order. Audit and FindRefusals pair entry i here with entry i of
// the folio that was read, so the two walks must skip the same elements.
std::vector<Stored> StoredDrawings(BcStDomXmlNode& sgt) {
    std::vector<Stored> out;
    BcStDomNodeList list = BcStDomXmlNode(sgt.SelectSingleNode(L"folio/files"), 1).SelectNodes(L"file");
    for (int i = 0; !list.IsNull() && i < list.length(); ++i) {
        BcStDomXmlNode file(list.item(i), 1);
        // Elements whose localpath contains "-0.xml" are left out and take no position in the
        // list.
        if (!file.IsValid() || file.GetAttribute(L"localpath").find(L"-0.xml") != std::wstring::npos) continue;
        Stored s{file.GetAttribute(L"filenumber"), file.GetAttribute(L"fil_guid"), {}};
        // The number counts the drawings kept so far, not the file elements: after two kept
        // drawings the next one without a number is "drawing #3 (no file number)".
        s.name = s.fileNumber.empty() ? "drawing #" + std::to_string(out.size() + 1) + " (no file number)"
                                      : "drawing " + U8(s.fileNumber);
        out.push_back(std::move(s));
    }
    return out;
}

// Title blocks and lists whose GUID is no drawing's: a reader never finds them, and the next
// write of the folio drops them.
void FindStrays(BcStDomXmlNode& sgt, const std::set<std::wstring>& guids, std::vector<Finding>& out) {
    struct Kind {
        const wchar_t* path;
        const char* name;
    } kinds[] = {{L"TKTCS/TKTC", "title block"},
                 {L"LISTS/EQP_LISTS/EQP_LIST", "equipment list"},
                 {L"LISTS/MAT_LISTS/MAT_LIST", "material list"}};
    for (const Kind& k : kinds) {
        BcStDomNodeList list = sgt.SelectNodes(k.path);
        for (int i = 0; !list.IsNull() && i < list.length(); ++i) {
            BcStDomXmlNode node(list.item(i), 1);
            if (!node.IsValid()) continue;
            const std::wstring guid = node.GetAttribute(L"fil_guid");
            // The set holds folded GUIDs, so the lookup has to fold too. Audit puts no empty GUID
            // in the set, and an element without one is therefore always reported.
            if (guids.count(kestrix::FoldCase(guid))) continue;
            out.push_back({false, std::string(k.name) + " " + (guid.empty() ? "without GUID" : U8(guid)), "", U8(guid),
                           "belongs to no drawing of the folio; the next write of the folio drops it"});
        }
    }
}

// Where the drawing's register fields and its title stamp say different things: the title,
// number, designer and designer's number against their stamp items, and an item's value and
// author number against its first person. The page has its own finding.
void FindDrift(const BcStFtInfo& e, const Finding& about, std::vector<Finding>& out) {
    auto drift = [&](std::string message) {
        // The copy of about brings along the subject, file number and GUID; severity and message
        // are then overwritten, whatever the caller left in them.
        Finding f = about;
        f.error = false;
        f.message = std::move(message);
        out.push_back(std::move(f));
    };
    auto quoted = [](const std::wstring& s) { return "\"" + U8(s) + "\""; };
    for (const StampLink& link : StampLinks()) {
        if (std::wstring(link.item) == L"页次") continue;
        const BcStTcValue* item = StampItem(e.tc, link.item);
        const std::wstring* field = EntryText(e, link.field);
        // A drawing without this stamp item, or a link whose field gives no text, has nothing to
        // compare and is no drift.
        if (item == nullptr || field == nullptr) continue;
        // The link says which half of the item is meant: its author number for a designer's
        // number, otherwise its value.
        const std::wstring& shown = link.authorNo ? item->authorNo : item->value;
        if (shown != *field)
            drift("the title stamp's " + U8(item->item) + (link.authorNo ? " author number " : " ") + quoted(shown) +
                  " is not the drawing's " + link.field + " " + quoted(*field) +
                  ": the register and the drawing disagree");
    }
    for (const BcStTcValue& item : e.tc) {
        if (item.persons.IsEmpty()) continue;
        // Only the first person is held against the item. The code is compared only when the name
        // agrees, so one item gives at most one finding here.
        const BcStPerson& first = item.persons[0];
        if (item.value != first.name)
            drift("the title stamp's " + U8(item.item) + " " + quoted(item.value) + " is not its person " +
                  PeopleText(item.persons));
        else if (item.authorNo != first.code)
            drift("the title stamp's " + U8(item.item) + " author number " + quoted(item.authorNo) +
                  " is not its person's code " + quoted(first.code));
    }
}

// What import would refuse in the folio's own fields, and in each drawing on its own.
void FindRefusals(const BcStTtInfo& folio, const std::vector<Stored>& stored, std::vector<Finding>& out) {
    // Tries an import in memory: the folio goes to JSON and back, first with an empty files list,
    // then with one drawing at a time. That way a refusal in one drawing does not hide those in
    // the next.
    Json json = FolioToJson(folio);
    Json files = std::move(json["files"]);
    json["files"] = Json::array();
    auto refused = [&](const Json& one) -> std::string {
        try {
            // The folio it builds is thrown away; only whether it throws counts.
            FolioFromJson(one);
            return {};
        } catch (const JsonError& e) {
            return e.path() + ": " + e.what();
        } catch (const BcStXmlError& e) {
            return e.what();
        }
    };
    if (std::string why = refused(json); !why.empty())
        out.push_back({true, "folio", "", "", "export then import would refuse it: " + why});
    // Both bounds are tested because files comes from the folio read and stored from the raw
    // elements, and their lengths need not agree.
    for (std::size_t i = 0; i < files.size() && i < stored.size(); ++i) {
        // Drawings without GUID have their own finding.
        if (stored[i].guid.empty()) continue;
        Json one = json;
        one["files"].push_back(files[i]);
        std::string why = refused(one);
        if (why.empty()) continue;
        // Each drawing is tried alone and so is always index 0 in the message. The prefix
        // "$.files[0]" is 10 characters long; for i = 4, "$.files[0].title" becomes
        // "$.files[4].title".
        if (why.rfind("$.files[0]", 0) == 0) why = "$.files[" + std::to_string(i) + "]" + why.substr(10);
        out.push_back({true, stored[i].name, U8(stored[i].fileNumber), U8(stored[i].guid),
                       "export then import would refuse it: " + why});
    }
}

// The findings about the file at path; dataFile tells whether it is a data file at all.
std::vector<Finding> Audit(const std::string& file, bool& dataFile) {
    std::vector<Finding> out;
    // Cleared first, so that each early return and each exception before the diagnosis has passed
    // leaves it false.
    dataFile = false;
    InputFile in(file);
    const std::string& path = in.path();
    if (std::string why = DiagnoseDataFile(path); !why.empty()) {
        out.push_back({true, "", "", "", why});
        return out;
    }
    dataFile = true;
    BcStDomXmlDocument doc;
    // The raw elements are needed beside the folio, because the checks below compare stored
    // attributes with the values read from them.
    if (!doc.Load(kestrix::FromUtf8(path))) {
        out.push_back({true, "", "", "", "could not be read a second time"});
        return out;
    }
    BcStDomXmlNode sgt(doc.SelectSingleNode(L"VORLA/SGTS/SGT"), 1);
    // A data file need not hold a folio (it may hold only selections).
    if (!BcStDomXmlNode(sgt.SelectSingleNode(L"folio"), 1).IsValid()) return out;

    BcStTtInfo folio;
    try {
        folio = ReadFolioFile(path, file);
    } catch (const ToolError& e) {
        out.push_back({true, "folio", "", "", e.what()});
        return out;
    }
    const std::vector<Stored> stored = StoredDrawings(sgt);

    // Maps each folded GUID to the position of the first drawing that has it.
    std::map<std::wstring, std::size_t> first;
    std::set<std::wstring> guids;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Stored& s = stored[i];
        Finding f{true, s.name, U8(s.fileNumber), U8(s.guid), ""};
        if (s.guid.empty()) {
            f.message = "has no GUID, so its title block and lists cannot be found and import refuses it";
            out.push_back(f);
        } else if (auto [it, added] = first.emplace(kestrix::FoldCase(s.guid), i); !added) {
            // With "{AB}" at position 0 and "{ab}" at 2, the emplace for 2 fails and it->second is
            // 0, so the later drawing's finding names the earlier one.
            f.message = "has the GUID of " + stored[it->second].name +
                        " (letter case aside): readers see that drawing twice and import refuses it";
            out.push_back(f);
        }
        // Done before the continue below, so that a drawing with a finding of its own still keeps
        // its title block and lists from being called strays.
        if (!s.guid.empty()) guids.insert(kestrix::FoldCase(s.guid));

        // Drawings without GUID or sharing one read another's element: their findings above say so.
        if (!f.message.empty() || i >= static_cast<std::size_t>(folio.files.GetSize())) continue;
        const BcStFtInfo& e = folio.files[static_cast<int>(i)];
        // The read splits the stored number into file number and page, and this joins them again.
        // A difference means that reading and writing back would change the number.
        const std::wstring again = FullFileNumber(e);
        if (again != s.fileNumber) {
            f.message = "the stored file number \"" + U8(s.fileNumber) + "\" reads back as \"" + U8(e.fileNumber) +
                        "\" with page \"" + U8(e.pageNumber) + "\", so a write stores \"" + U8(again) + "\"";
            out.push_back(f);
        } else if (const BcStTcValue* item = e.tc.GetPageItem(); e.withTitleBlock && item && item->value != e.pageNumber) {
            f.error = false;
            f.message = "the title stamp's page \"" + U8(item->value) +
                        "\" (item 页次) does not join to the stored file number; readers take page \"" +
                        U8(e.pageNumber) + "\" from the number";
            out.push_back(f);
        }
        if (e.withTitleBlock) FindDrift(e, f, out);
    }
    // Runs after the loop because it needs the GUIDs of all the drawings.
    FindStrays(sgt, guids, out);
    FindRefusals(folio, stored, out);
    return out;
}

struct CheckOptions {
    std::vector<std::string> files;
    bool json = false;
};

// Audits the files in the order given and builds the text and JSON reports side by side. Output is
// written once, after the last file.
void Check(const CheckOptions& o) {
    Json report = Json::array();
    std::string text;
    for (const std::string& file : o.files) {
        std::vector<Finding> findings;
        bool dataFile = false;
        try {
            findings = Audit(file, dataFile);
        } catch (const std::exception& e) {
            // An exception becomes a finding of this file, and the remaining files are still
            // checked. dataFile keeps what Audit had set by then.
            findings.push_back({true, "", "", "", e.what()});
        }
        bool errors = false;
        Json list = Json::array();
        for (const Finding& f : findings) {
            errors = errors || f.error;
            std::string line = OneLine(file) + ": ";
            // A finding about the file itself has no subject, and its text line then carries no
            // severity word; the JSON always has one.
            if (!f.subject.empty()) line += OneLine(f.subject) + ": " + (f.error ? "error: " : "warning: ");
            text += line + OneLine(f.message) + "\n";
            Json j = Json::object();
            j["severity"] = f.error ? "error" : "warning";
            j["subject"] = f.subject;
            if (!f.drawing.empty()) j["drawing"] = f.drawing;
            if (!f.guid.empty()) j["guid"] = f.guid;
            j["message"] = f.message;
            list.push_back(std::move(j));
        }
        // The ok line needs an empty list. A file with warnings only does not get it, though its
        // JSON says ok and the exit status stays untouched.
        if (findings.empty()) text += OneLine(file) + ": ok, a data file\n";
        if (errors) SetExitStatus(1);
        report.push_back(Json{{"file", file}, {"dataFile", dataFile}, {"ok", !errors}, {"findings", std::move(list)}});
    }
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw and lose the whole report.
    if (o.json) text = report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    WriteOutput("", text);
}

}  // namespace

void RegisterCheck(CLI::App& app) {
    // The options are shared with the callback, which runs after this function has returned; the
    // parser fills them in between.
    auto o = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Say for each file whether it is a data file, and what in its folio readers or writes would get wrong");
    cmd->add_option("FILE", o->files, "Data files to check (- for standard input)")->required();
    cmd->add_flag("--json", o->json, "Write the findings as JSON, one object per file");
    cmd->callback([o] { Check(*o); });
}

}  // namespace kestrix::tool
