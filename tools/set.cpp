// kestrix set FILE [--drawing NUMBER] FIELD=VALUE...: changes fields of the folio or of one
// drawing in place, in one read, change and write under the data file's lock, so that no
// change another program made meanwhile is undone.
#include "tools/commands.h"
#include "tools/diff.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"
#include "tools/tables.h"
#include "tools/text.h"
#include "tools/wait_notice.h"

#include "files/atomic_save.h"
#include "files/file_io.h"

#include <kestrix/kestrix.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

namespace kestrix::tool {
namespace {

// One FIELD=VALUE of the command line. The field keeps its "stamp." or "frame." prefix, since
// messages, notes and KeepInStep use the name as typed; the value may be empty.
struct Assignment {
    std::string field;
    std::string value;
};

// What set says beside a change line: that a value follows another, or was rounded.
struct Note {
    // Points into the folio's own drawing array, so it holds good only while no drawing is added
    // or removed.
    const BcStFtInfo* drawing;  // nullptr for the folio
    std::string field;
    std::string text;
};

// Matches the whole name, case included. The result points into the given list, which therefore
// has to outlive it.
template <class Record>
const Field<Record>* FindField(const std::vector<Field<Record>>& fields, const std::string& key) {
    for (const Field<Record>& f : fields)
        if (key == f.name) return &f;
    return nullptr;
}

template <class Record>
std::vector<std::string> Keys(const std::vector<Field<Record>>& fields, const std::string& prefix) {
    std::vector<std::string> keys;
    for (const Field<Record>& f : fields) keys.push_back(prefix + f.name);
    return keys;
}

// What show calls each field, as other words for it ("revision" for revLabel).
template <class Record>
void AddLabels(Aliases& aliases, const std::vector<Field<Record>>& fields, const std::string& prefix) {
    // The first of each pair is the word a user may have seen, the second the name set accepts.
    for (const Field<Record>& f : fields) aliases.emplace_back(prefix + f.label, prefix + f.name);
}

// The names a drawing's field may have, for did-you-mean.
std::vector<std::string> DrawingNames(const BcStFtInfo& e) {
    // The stamp names come from this drawing's own items, so the suggestions can differ from one
    // drawing to the next.
    std::vector<std::string> names = Keys(DrawingFields(), "");
    for (const std::string& k : Keys(TitleFrameFields(), "frame.")) names.push_back(k);
    for (const BcStTcValue& v : e.tc) names.push_back("stamp." + U8(v.item));
    return names;
}

// Changes the record in memory only. Set writes the file after all assignments have passed, which
// is why a failure here can say that nothing changed.
template <class Record>
void SetOne(Record& record, const Field<Record>& field, const Assignment& a, const std::string& file,
            std::vector<Note>& notes, const BcStFtInfo* drawing) {
    std::string why;
    if (!SetFieldFromText(record, field, a.value, why)) throw ToolError(file, a.field + ": " + why + " (nothing changed)", 2);
    // A real is stored rounded: say so where that is not what was typed.
    if (field.kind == fields::Kind::kReal) {
        // The same text is read again into a plain double and compared with what the field now
        // holds. If 1.234 was typed and the field holds 1.23, the note says "rounded from 1.234".
        double typed = 0;
        SetFieldText(&typed, a.value, why);
        if (typed != field.Real(record)) notes.push_back({drawing, a.field, "rounded from " + a.value});
    }
}

// The parts of a stamp item set can change besides its value.
constexpr const char* kItemParts[] = {".persons", ".authorNo", ".isPersonInfo"};

// Sets a stamp item's value, or one of its parts when the name ends in a known suffix. It changes
// items the drawing already has and adds none.
void ApplyStamp(BcStFtInfo& drawing, const Assignment& a, const std::string& file) {
    // 6 is the length of "stamp.", which Apply has checked for.
    std::string name = a.field.substr(6), part;
    // The whole name is tried first, so an item whose own name ends in ".persons" is found as
    // itself before any suffix is cut off.
    BcStTcValue* found = StampItem(drawing.tc, kestrix::FromUtf8(name));
    for (const char* p : kItemParts) {
        const std::string suffix = p;
        // The name must be longer than the suffix, so ".persons" alone does not ask for an item
        // with an empty name. For "设计.authorNo" the item looked up is "设计" and the part becomes
        // ".authorNo".
        if (found == nullptr && name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found = StampItem(drawing.tc, kestrix::FromUtf8(name.substr(0, name.size() - suffix.size())));
            if (found != nullptr) part = suffix;
        }
    }
    if (found == nullptr) {
        std::vector<std::string> items;
        for (const BcStTcValue& v : drawing.tc) items.push_back("stamp." + U8(v.item));
        std::string hint = DidYouMean(a.field, items);
        // With no similar name to offer, the message lists what the stamp has, as in "; its items
        // are stamp.图名, stamp.设计". An empty stamp gets no hint.
        if (hint.empty() && !items.empty()) {
            hint = "; its items are ";
            for (std::size_t i = 0; i < items.size(); ++i) hint += (i ? ", " : "") + items[i];
        }
        throw ToolError(file, "the title stamp of drawing " + U8(FullFileNumber(drawing)) + " has no item '" + name + "'" +
                                  hint + " (nothing changed)",
                        2);
    }
    std::string why;
    bool ok = true;
    if (part.empty()) {
        ok = SetFieldText(&found->value, a.value, why);
    } else if (part == ".authorNo") {
        ok = SetFieldText(&found->authorNo, a.value, why);
    } else if (part == ".isPersonInfo") {
        ok = SetFieldText(&found->isPersonInfo, a.value, why);
        // Any whole number may pass the parser, so the range is checked after it. The value is
        // already in the record by then, but the throw below ends the command before anything is
        // written.
        if (ok && found->isPersonInfo != 0 && found->isPersonInfo != 1) ok = false, why = "expected 0 or 1";
    } else {
        // Giving people also turns isPersonInfo on, as the item would otherwise lose them when
        // stored. Clearing the people leaves the flag as it was.
        ok = ParsePeople(a.value, found->persons, why);
        // People are stored only on an item that carries them.
        if (ok && !found->persons.IsEmpty()) found->isPersonInfo = 1;
    }
    if (!ok) throw ToolError(file, a.field + ": " + why + " (nothing changed)", 2);
}

// Finds which record a field name belongs to and changes it there. A null drawing means the folio;
// otherwise the prefix chooses between stamp, title frame and the drawing's own fields. A name
// that fits nowhere throws, with the best hint there is.
void Apply(BcStTtInfo& folio, BcStFtInfo* drawing, const Assignment& a, const std::string& file, std::vector<Note>& notes) {
    const std::string unknown = "unknown field '" + a.field + "'";
    if (drawing == nullptr) {
        if (const Field<BcStTtInfo>* f = FindField(FolioFields(), a.field)) return SetOne(folio, *f, a, file, notes, nullptr);
        Aliases labels;
        AddLabels(labels, FolioFields(), "");
        std::string hint = DidYouMean(a.field, Keys(FolioFields(), ""), labels);
        // A name that belongs to a drawing gets this hint in place of any similar folio name,
        // because the missing option is the likelier mistake.
        if (a.field.rfind("stamp.", 0) == 0 || a.field.rfind("frame.", 0) == 0 ||
            FindField(DrawingFields(), a.field) != nullptr)
            hint = " of the folio; a drawing's field needs --drawing NUMBER";
        throw ToolError(file, unknown + hint + " (nothing changed)", 2);
    }
    if (a.field.rfind("stamp.", 0) == 0) return ApplyStamp(*drawing, a, file);
    // An unknown frame field drops through to the error at the end; it is not tried among the
    // drawing's own fields.
    if (a.field.rfind("frame.", 0) == 0) {
        if (const Field<BcStTkData>* f = FindField(TitleFrameFields(), a.field.substr(6)))
            return SetOne(drawing->tkData, *f, a, file, notes, drawing);
    } else if (const Field<BcStFtInfo>* f = FindField(DrawingFields(), a.field)) {
        return SetOne(*drawing, *f, a, file, notes, drawing);
    }
    Aliases labels;
    AddLabels(labels, DrawingFields(), "");
    AddLabels(labels, TitleFrameFields(), "frame.");
    std::string hint = DidYouMean(a.field, DrawingNames(*drawing), labels);
    // A similar drawing field is the better hint, so this one is used only when DidYouMean found
    // none.
    if (hint.empty() && FindField(FolioFields(), a.field) != nullptr) hint = " of a drawing; the folio's field needs no --drawing";
    throw ToolError(file, unknown + hint + " (nothing changed)", 2);
}

// One text of a drawing that another may follow: a field, a stamp item's value or author
// number, or its first person's name or code.
struct Slot {
    // KeepInStep also compares it with the names from the command line, so it must be spelled the
    // way set takes the field.
    std::string name;  // as the change lines name it
    // Takes the drawing as an argument, so that one slot can be read in the drawing as it was and
    // written in the drawing as it is.
    std::function<std::wstring*(BcStFtInfo&)> at;  // nullptr where the drawing has none
};

// One direction only: to follows from. A pair that works both ways needs two of these.
struct Follow {
    Slot from, to;
};

// Where a drawing's texts and its title stamp say the same thing: the stamp's items follow the
// fields (and the fields the items), and an item's value and author number follow its first
// person.
std::vector<Follow> Follows(const BcStFtInfo& drawing) {
    std::vector<Follow> out;
    for (const StampLink& link : StampLinks()) {
        // Copied out of the link because the lambdas capture them by value and are called after
        // this loop.
        const std::string key = link.field;
        const std::wstring item = link.item;
        const bool authorNo = link.authorNo;
        // EntryText gives a pointer to const; KeepInStep has to write through it, into a drawing
        // it holds as non-const.
        Slot field{key, [key](BcStFtInfo& e) { return const_cast<std::wstring*>(EntryText(e, key)); }};
        Slot stamp{"stamp." + U8(item) + (authorNo ? ".authorNo" : ""), [item, authorNo](BcStFtInfo& e) -> std::wstring* {
                       BcStTcValue* v = StampItem(e.tc, item);
                       return v == nullptr ? nullptr : authorNo ? &v->authorNo : &v->value;
                   }};
        out.push_back({field, stamp});
        out.push_back({stamp, field});
    }
    // These slots find their item by position, not by name, so the items of both drawings must
    // stand in the same order. The bounds are checked anew on each call.
    for (int k = 0; k < drawing.tc.GetSize(); ++k) {
        const std::string item = "stamp." + U8(drawing.tc[k].item);
        auto person = [k](bool code) {
            return [k, code](BcStFtInfo& e) -> std::wstring* {
                if (k >= e.tc.GetSize() || e.tc[k].persons.IsEmpty()) return nullptr;
                return code ? &e.tc[k].persons[0].code : &e.tc[k].persons[0].name;
            };
        };
        auto own = [k](bool authorNo) {
            return [k, authorNo](BcStFtInfo& e) -> std::wstring* {
                if (k >= e.tc.GetSize()) return nullptr;
                return authorNo ? &e.tc[k].authorNo : &e.tc[k].value;
            };
        };
        // There is no rule back from the item to its person: a new name says nothing about the
        // code. WarnAboutPeople covers that case.
        out.push_back({{item + ".persons", person(false)}, {item, own(false)}});
        out.push_back({{item + ".persons", person(true)}, {item + ".authorNo", own(true)}});
    }
    return out;
}

// Lets what equalled a changed text before follow it, unless the command set it too; each
// follower gets a note. The field names set are the ones the command line gave.
void KeepInStep(const BcStFtInfo& before, BcStFtInfo& after, const std::vector<Assignment>& changes,
                std::vector<Note>& notes) {
    // Holds the names typed and, later, each follower that has moved. A text is therefore moved at
    // most once, which also makes the loop below end.
    std::set<std::string> fixed;
    for (const Assignment& a : changes) fixed.insert(a.field);
    // A copy, because the slots take a drawing they may change and before is const.
    BcStFtInfo was = before;
    const std::vector<Follow> follows = Follows(before);
    // Repeated because changes can run in a chain. If a person, the item's value and the linked
    // field were all 王强 and the person becomes 李娜, the first pass moves the item, whose rule
    // stands after the field's; the second moves the field; the third finds nothing and ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Follow& f : follows) {
            // Source before and after, then target before and after. The target moves only if the
            // source changed, the target itself has not, and the two were equal before. Two empty
            // texts count as equal, so filling one fills the other.
            std::wstring *s0 = f.from.at(was), *s1 = f.from.at(after), *d0 = f.to.at(was), *d1 = f.to.at(after);
            if (!s0 || !s1 || !d0 || !d1 || *s1 == *s0 || *d1 != *d0 || *d0 != *s0 || fixed.count(f.to.name)) continue;
            *d1 = *s1;
            fixed.insert(f.to.name);
            // The address is that of the drawing inside the folio, which Set later uses to match
            // the note to its change line.
            notes.push_back({&after, f.to.name, "follows " + f.from.name});
            moved = true;
        }
    }
}

// A stamp item whose value changed away from its first person's name, who stayed: the person
// is not guessed from a name, so the user is told.
void WarnAboutPeople(const BcStFtInfo& before, const BcStFtInfo& after, const std::string& file) {
    // Looks only at items both drawings have, matched by position.
    for (int k = 0; k < after.tc.GetSize() && k < before.tc.GetSize(); ++k) {
        const BcStTcValue &b = before.tc[k], &v = after.tc[k];
        if (v.persons.IsEmpty() || b.persons.IsEmpty() || v.value == b.value || b.value != b.persons[0].name ||
            PeopleText(v.persons) != PeopleText(b.persons))
            continue;
        const std::string item = "stamp." + U8(v.item);
        // Goes to stderr, apart from the change lines on standard output. For a person 王强 (C2001)
        // and a value changed to 李娜, it asks for the persons part as well.
        std::fprintf(stderr, "kestrix: %s: warning: drawing %s: %s is now \"%s\", its person still %s: give %s.persons=\"%s (CODE)\" too\n",
                     OneLine(file).c_str(), OneLine(U8(FullFileNumber(after))).c_str(), OneLine(item).c_str(),
                     OneLine(U8(v.value)).c_str(), OneLine(PeopleText(v.persons)).c_str(), OneLine(item).c_str(),
                     OneLine(U8(v.value)).c_str());
    }
}

// What import would refuse in the folio's own fields and in its drawing at index (none for
// -1), named as set takes the fields; empty when nothing.
std::string ImportRefusal(const BcStTtInfo& folio, int index) {
    // Turns the folio into JSON and reads it back with the import code, so set and import keep to
    // the same rules without a second list of them.
    Json json = FolioToJson(folio);
    // The drawings are taken out so that, with index -1, the folio's own fields are checked alone.
    Json files = std::move(json["files"]);
    json["files"] = Json::array();
    std::string at = "$.";
    if (index >= 0) {
        // Only this drawing: what another one holds is not this change's to refuse.
        json["files"].push_back(files[static_cast<std::size_t>(index)]);
        // The chosen drawing is the sole entry of the array, so its path has index 0 whatever its
        // place in the folio.
        at = "$.files[0].";
    }
    try {
        FolioFromJson(json);
    } catch (const JsonError& e) {
        // Turns the import path into the name set uses: the part in at is cut off, then "tkData."
        // (7 characters) becomes "frame.", so "$.files[0].tkData.x" is shown as "frame.x".
        std::string where = e.path();
        if (where.rfind(at, 0) == 0) where = where.substr(at.size());
        if (where.rfind("tkData.", 0) == 0) where = "frame." + where.substr(7);
        return where + ": " + e.what();
    } catch (const BcStXmlError& e) {
        // This error carries no path, so its message stands alone.
        return e.what();
    }
    return {};
}

// Refuses a change that import would refuse. What the file held before the change is no
// reason to refuse it: the change does not make it worse.
void CheckAsImport(const BcStTtInfo& before, const BcStTtInfo& folio, const BcStFtInfo* drawing, const std::string& file) {
    // Works only for a pointer into folio.files itself; a pointer to a copy would give a
    // meaningless index.
    const int index = drawing == nullptr ? -1 : static_cast<int>(drawing - folio.files.GetData());
    // The same check runs on the state before the change. An equal message means the trouble was
    // there already, and the change goes through; a new or different one refuses it.
    const std::string refused = ImportRefusal(folio, index);
    if (!refused.empty() && refused != ImportRefusal(before, index))
        throw ToolError(file, refused + " (nothing changed)", 2);
    // Runs only when the GUID was changed, so GUIDs that were already doubled in the file do not
    // block other changes. The index fits both folios because set adds and removes no drawings.
    if (drawing == nullptr || drawing->fileGuid == before.files[index].fileGuid) return;
    for (const BcStFtInfo& other : folio.files)
        if (&other != drawing && kestrix::EqualsNoCase(other.fileGuid, drawing->fileGuid))
            throw ToolError(file, "fileGuid: the GUID " + U8(drawing->fileGuid) + " is already used by drawing " +
                                      U8(FullFileNumber(other)) + " (nothing changed)",
                            2);
}

// With neither drawings nor all, the assignments go to the folio itself. The command line does not
// accept both together.
struct SetOptions {
    std::string file;
    std::vector<std::string> drawings;
    bool all = false;
    std::vector<std::string> assignments;
};

// Splits at the first "=", so "docTitle=a=b" gives the value "a=b" and "docTitle=" an empty one.
// "=x" and a text without "=" are refused.
std::vector<Assignment> Assignments(const SetOptions& o) {
    std::vector<Assignment> changes;
    for (const std::string& a : o.assignments) {
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("'" + a + "' is no FIELD=VALUE");
        changes.push_back({a.substr(0, eq), a.substr(eq + 1)});
    }
    return changes;
}

// Checks the file, takes the lock, reads, changes a copy in memory, checks it, and writes last.
// Each refusal before the write leaves the file as it was, so new checks belong above it.
void Set(const SetOptions& o, const std::vector<Assignment>& changes) {
    const std::string& file = o.file;
    if (file == "-")
        throw ToolError("-", "set changes a data file in place; standard input cannot be: give the file's name", 2);
    const std::wstring wpath = kestrix::FromUtf8(file);
    if (KindOf(file) == PathKind::kMissing) throw ToolError(file, "no such file");
    if (!kestrix::detail::MayReplace(file)) throw ToolError(file, "the data file is read-only for you; left as it is");

    // One lock from the read to the write: nobody's change comes between.
    std::unique_ptr<BcStDataFileLock> lock;
    // Taken before the lock is asked for, so that the message on failure can tell how long the
    // wait was.
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope ends the notice as soon as the attempt to lock has returned, whether or
        // not it succeeded.
        WaitNotice notice(file);
        lock = std::make_unique<BcStDataFileLock>(wpath);
    }
    if (!lock->IsLocked()) {
        // A cause the library gives is preferred; without one, the file is taken to be locked by
        // somebody else and the time waited is told.
        std::string why = LibraryCause();
        if (why.empty())
            why = LockedText(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        throw ToolError(file, why + "; nothing changed, try again when it is done");
    }
    // Comes after the lock, so that the file diagnosed is the one read next, and before the read,
    // so that its more exact message is given first.
    if (std::string why = DiagnoseDataFile(file, false); !why.empty()) throw ToolError(file, why);
    BcStTtInfo folio;
    folio.Init(wpath, L"");
    if (!folio.GetDataFromFile()) {
        std::string why = LibraryCause();
        throw ToolError(file, why.empty() ? "holds no folio (no folio element with properties)" : why);
    }
    // Must be taken before the first change: the followers, the import check and the list of
    // changes all compare with it.
    const BcStTtInfo before = folio;
    // These point into folio.files, so from here on no drawing may be added, removed or moved.
    std::vector<BcStFtInfo*> drawings;
    if (o.all) {
        for (BcStFtInfo& e : folio.files) drawings.push_back(&e);
        if (drawings.empty()) throw ToolError(file, "holds no drawings (nothing changed)", 2);
    } else if (!o.drawings.empty()) {
        try {
            drawings = FindDrawings(folio, o.drawings, file, 2);
        } catch (const ToolError& e) {
            // Adds that nothing changed and keeps the file and status of the first error.
            throw ToolError(e.file(), std::string(e.what()) + " (nothing changed)", e.status());
        }
    }
    std::vector<Note> notes;
    if (drawings.empty()) {
        for (const Assignment& a : changes) Apply(folio, nullptr, a, file, notes);
        CheckAsImport(before, folio, nullptr, file);
    }
    for (BcStFtInfo* drawing : drawings) {
        // The drawing's position in folio.files finds its earlier state, as both arrays have the
        // same drawings in the same order.
        const BcStFtInfo& was = before.files[static_cast<int>(drawing - folio.files.GetData())];
        for (const Assignment& a : changes) {
            // What tells one sheet from another cannot be the same on several.
            if (drawings.size() > 1 && (a.field == "pageNumber" || a.field == "fileGuid"))
                throw ToolError(file, a.field + ": tells one sheet from another, and " + std::to_string(drawings.size()) +
                                          " drawings are chosen; give one sheet's full number with --drawing (nothing changed)",
                                2);
            // All assignments are applied before the next step, so the order in which they were
            // typed does not decide which texts follow others.
            Apply(folio, drawing, a, file, notes);
        }
        // Stands before the import check so that texts moved by following are checked too.
        KeepInStep(was, *drawing, changes, notes);
        CheckAsImport(before, folio, drawing, file);
        // The library writes no drawing without a title: a change to one would be reported and lost.
        if (drawing->docTitle.empty() && !ChangeLines(before, folio).empty())
            throw ToolError(file, "drawing " + OneLine(U8(FullFileNumber(*drawing))) +
                                      " has no title (docTitle), and a drawing without one is not written: give docTitle=... "
                                      "too (nothing changed)",
                            2);
    }

    // Made from the two folios, not from the assignments, so it includes the followers and leaves
    // out a field set to the value it had.
    const std::vector<std::string> lines = ChangeLines(before, folio);
    if (lines.empty()) {
        WriteOutput("", "nothing to change: every field already has its value\n");
        return;
    }
    // Kept as it is now, under the lock, to be put back if the write fails.
    const std::string old = ReadInput(file);
    int written = 0;
    try {
        written = folio.WriteDataToFile();
    } catch (const BcStXmlError& e) {
        throw ToolError(file, e.what());
    }
    // A write that reports success is still compared with the file as it now stands; what
    // HoldsFolio does not find there counts as a failed write.
    if (!written || !HoldsFolio(wpath, folio)) {
        // LibraryCause is asked only when the write itself failed. When only the comparison
        // failed, the general message is used.
        std::string why = written ? std::string() : LibraryCause();
        // Still under the lock: what was there goes back.
        kestrix::detail::SaveFileAtomically(file, old);
        throw ToolError(file, (why.empty() ? "the data file could not be written" : why) + "; left as it was");
    }
    // Warns only once the write has stood, so a failed command does not speak of values the file
    // does not hold.
    for (BcStFtInfo* drawing : drawings)
        WarnAboutPeople(before.files[static_cast<int>(drawing - folio.files.GetData())], *drawing, file);
    std::string text;
    for (std::string line : lines) {
        for (const Note& n : notes) {
            // Has to be built just as ChangeLines begins a line, or the note is silently left out.
            // The closing ": " keeps a note for "stamp.设计" off the line for "stamp.设计.authorNo".
            const std::string head = (n.drawing ? "drawing " + OneLine(U8(FullFileNumber(*n.drawing))) : std::string("folio")) +
                                     ": " + OneLine(n.field) + ": ";
            if (line.rfind(head, 0) == 0) line += " (" + OneLine(n.text) + ")";
        }
        text += line + "\n";
    }
    WriteOutput("", text);
}

template <class Record>
void AddFieldRows(TextTable& table, const std::vector<Field<Record>>& fields, const std::string& prefix) {
    for (const Field<Record>& f : fields) table.AddRow({prefix + f.name, f.label});
}

}  // namespace

// The rows for plain fields come from the tables Apply searches, so a field added there shows up
// here by itself.
std::string FieldsHelp() {
    std::string out = "The fields set takes as FIELD=VALUE, named as export writes them, with what show calls each.\n\n";
    TextTable folio({"The folio's (no --drawing)", "show calls it"});
    AddFieldRows(folio, FolioFields(), "");
    TextTable drawing({"A drawing's (--drawing or --all)", "show calls it"});
    AddFieldRows(drawing, DrawingFields(), "");
    AddFieldRows(drawing, TitleFrameFields(), "frame.");
    // The stamp rows are written by hand: a new part in kItemParts and ApplyStamp needs a row here
    // too.
    drawing.AddRow({"stamp.ITEM", "the title stamp item's value (stamp.图名, stamp.设计, ...)"});
    drawing.AddRow({"stamp.ITEM.persons", "its people: \"王强 (C2001, 工艺); 李娜 (D1002)\", empty for none"});
    drawing.AddRow({"stamp.ITEM.authorNo", "its author number"});
    drawing.AddRow({"stamp.ITEM.isPersonInfo", "1 when it carries people, else 0"});
    out += folio.Render("  ") + "\n" + drawing.Render("  ");
    out += "\nKept in step: a stamp item that equalled its field before follows a change of it, and the other way\n"
           "round; set says so beside the change. The pairs:";
    // Reads the same links as Follows, so the help names the pairs that are really kept in step.
    // Each pair ends in a comma because the sentence goes on after the loop.
    for (const StampLink& link : StampLinks())
        out += std::string(" ") + link.field + " and stamp." + U8(link.item) + (link.authorNo ? ".authorNo" : "") + ",";
    out += " and an item's value and author number with its first person's name and code.\n";
    return out;
}

// The options are shared with the callback, which runs after this function has returned.
void RegisterSet(CLI::App& app) {
    auto o = std::make_shared<SetOptions>();
    CLI::App* cmd = app.add_subcommand(
        "set", "Change fields of the folio or of one drawing in place, under the data file's lock, and say what changed");
    cmd->add_option("FILE", o->file, "Data file to change")->required();
    cmd->add_option("FIELD=VALUE", o->assignments,
                    "A field as export names it (docTitle, revLabel, pieces, ...; the folio's without --drawing), "
                    "stamp.ITEM for a title stamp item (stamp.ITEM.persons, .authorNo), frame.FIELD for the title "
                    "frame; 'kestrix help fields' lists them")
        ->required();
    // Kept in a variable so that the drawing option below can exclude it.
    CLI::Option* all = cmd->add_flag("--all", o->all, "Change every drawing of the folio");
    DrawingOption(cmd, o->drawings,
                  "Change this drawing (its file number as show prints it: a number without the sheet changes every "
                  "sheet; * and ? match; may be repeated)")
        ->excludes(all);
    cmd->callback([o] {
        // Split before Run, so a malformed assignment is refused before the file is looked at.
        const std::vector<Assignment> changes = Assignments(*o);
        Run(o->file, [&] { Set(*o, changes); });
    });
}

}  // namespace kestrix::tool
