// The crossing of the C interface: fields by name from the table, text in and out, results
// and causes, handle lifetimes and arrays. What the records do is tested beside them.
#include <kestrix/c_api.h>
#include <kestrix/version.h>

#include "c_api/handles.h"
#include "fields/field_table.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using kestrix::test::ReadFile;
using kestrix::test::TempDir;
using kestrix::test::WriteFile;

namespace {

// Deleter for Handle, meant for root records, the ones a _new call makes. Handles lent by a getter
// (drawings of a folio, frames, lists, rows) stay plain pointers in these tests, since their root
// owns them and goes on using them.
struct Free {
    void operator()(kx_record* r) const { kx_record_free(r); }
};
using Handle = std::unique_ptr<kx_record, Free>;

// Several tests write to the folio they read, so each works on a copy in its own temporary folder
// and the shared sample keeps its bytes for the others.
std::string SampleCopy(const TempDir& dir) {
    const std::string path = dir.path("folio.xml");
    WriteFile(path, ReadFile(KESTRIX_SAMPLE_FOLIO));
    return path;
}

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so need a
// void function. A failed step is therefore reported here and the handle still comes back, already
// owned from the moment it was made.
Handle ReadFolio(const std::string& path) {
    kx_folio* f = nullptr;
    EXPECT_EQ(kx_folio_new(&f), 1);
    Handle folio(f);
    EXPECT_EQ(kx_folio_init(f, path.c_str(), nullptr), 1);
    EXPECT_EQ(kx_folio_read(f), 1) << kx_last_error_message();
    return folio;
}

// Copies the text out with its given length, so the result does not depend on how long the library
// keeps its own buffer. For number and code fields the answer is the text a write stores, for
// instance "1.500000" for a real of 1.5. A null pointer becomes an empty string.
std::string Text(const kx_record* r, const char* field) {
    const char* text = nullptr;
    size_t length = 0;
    EXPECT_EQ(kx_record_get_text(&text, &length, r, field), 1) << field << ": " << kx_last_error_message();
    return text ? std::string(text, length) : std::string();
}

// Lends drawing index of the folio as a plain pointer, to be neither wrapped in Handle nor freed.
// It answers until something moves the drawings, such as kx_folio_read or kx_folio_delete_drawing;
// after that it must be fetched again.
kx_drawing* Drawing(kx_folio* folio, int index) {
    kx_drawing* d = nullptr;
    EXPECT_EQ(kx_folio_get_drawing(&d, folio, index), 1);
    return d;
}

// The listing C gives for records of type type is the library's table, row by row.
template <class R>
void ExpectListing(int type) {
    // The trace puts the record type into each failure message, as one body serves many types. The
    // ASSERTs below leave only this helper, so the calling test goes on to its next type.
    SCOPED_TRACE(type);
    const auto rows = kestrix::fields::FieldsOf<R>();
    ASSERT_EQ(kx_field_count(type), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows are compared by position, so the order of the C listing is fixed too, not just its
        // content.
        const kx_field_info* info = kx_field_at(type, static_cast<int>(i));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, rows[i].name);
        EXPECT_EQ(info->key, kestrix::ToUtf8(rows[i].key));
        // Compares pointers, not texts: lookup by name and by index must hand out the same row
        // object. Two rows with one name would fail here, as the lookup can return just one of
        // them.
        EXPECT_EQ(kx_field_find(type, rows[i].name), info);
    }
    // Both edges of the index range: one past the last row, and -1. Either gives a null pointer,
    // which lets a caller loop until null.
    EXPECT_EQ(kx_field_at(type, static_cast<int>(rows.size())), nullptr);
    EXPECT_EQ(kx_field_at(type, -1), nullptr);
}

// Ties each KX_RECORD constant to the C++ record whose table it must list, so a new record with
// fields needs a line here. The end separates two cases a caller could confuse: a known type
// without fields counts 0, while an unknown type such as 999 gives KX_ERROR and a cause.
TEST(CApiFields, ListingIsTheTableOfEveryRecord) {
    ExpectListing<BcStTtInfo>(KX_RECORD_FOLIO);
    ExpectListing<BcStFtInfo>(KX_RECORD_DRAWING);
    ExpectListing<BcStTkData>(KX_RECORD_FRAME);
    ExpectListing<BcStTcValue>(KX_RECORD_STAMP_ITEM);
    ExpectListing<BcStPerson>(KX_RECORD_PERSON);
    ExpectListing<BcStSbTable>(KX_RECORD_EQUIPMENT_LIST);
    ExpectListing<BcStClTable>(KX_RECORD_MATERIAL_LIST);
    ExpectListing<BcStRowData>(KX_RECORD_ROW);
    ExpectListing<BcStDlTable>(KX_RECORD_BLOCK_DESCRIPTION);
    ExpectListing<BcStEqpMSelItem>(KX_RECORD_EQUIPMENT_ITEM);
    ExpectListing<BcStPersonSelItem>(KX_RECORD_PERSON_ITEM);
    ExpectListing<BcStPrjCodeSelItem>(KX_RECORD_PROJECT_ITEM);
    ExpectListing<BcStDocTypeSelItem>(KX_RECORD_DOC_TYPE_ITEM);
    ExpectListing<BcStPBSSelItem>(KX_RECORD_PBS_ITEM);
    ExpectListing<BcStSpecSelItem>(KX_RECORD_SPECIALITY_ITEM);
    ExpectListing<BcStDeptSelItem>(KX_RECORD_DEPARTMENT_ITEM);
    EXPECT_EQ(kx_field_count(KX_RECORD_STAMP), 0);
    EXPECT_EQ(kx_field_count(KX_RECORD_SELECTION), 0);
    EXPECT_EQ(kx_field_count(999), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
}

// Follows a code through its three forms: the text of the table, the integer held in the record
// and the text a write would store. Out-of-range codes are included because the integer and the
// text then part ways.
TEST(CApiFields, KindsAndCodesAsTheFileStoresThem) {
    const kx_field_info* ztSel = kx_field_find(KX_RECORD_FRAME, "ztSel");
    ASSERT_NE(ztSel, nullptr);
    EXPECT_EQ(ztSel->kind, KX_KIND_CODE);
    EXPECT_EQ(ztSel->code_count, 6);
    EXPECT_EQ(ztSel->on_unknown, KX_UNKNOWN_KEEPS_FIELD);
    const kx_field_info* a1 = kx_field_find(KX_RECORD_DRAWING, "a1Sheets");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->kind, KX_KIND_REAL);
    EXPECT_EQ(a1->real_format, KX_REAL_G4);
    EXPECT_EQ(a1->storage, KX_STORED_PROPERTY);
    EXPECT_STREQ(kx_field_find(KX_RECORD_DRAWING, "skipLists")->key, "");

    // Codes outside the range take a fallback text. ztSel has 6 codes, so 9 and -1 both give the
    // fallback, while 1 has a text of its own; language -3 ends at the same text as language 1.
    struct {
        const char* field;
        int code;
        const char* text;
    } examples[] = {
        {"language", 0, "中文版"}, {"language", 1, "英文版"},   {"language", -3, "英文版"},
        {"ztSel", 1, "民建"},      {"ztSel", 9, "高阶段附图"}, {"ztSel", -1, "高阶段附图"},
        {"style", 2, "底部横排"},  {"style", 7, "X型"},
    };
    kx_drawing* d = nullptr;
    ASSERT_EQ(kx_drawing_new(&d), 1);
    Handle drawing(d);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    for (const auto& example : examples) {
        SCOPED_TRACE(std::string(example.field) + " " + std::to_string(example.code));
        // The static lookup needs no record, yet must agree with what the record itself answers
        // for the same code a few lines below.
        EXPECT_STREQ(kx_field_code_text(KX_RECORD_FRAME, example.field, example.code), example.text);
        ASSERT_EQ(kx_record_set_int(frame, example.field, example.code), 1);
        int back = 0;
        EXPECT_EQ(kx_record_get_int(&back, frame, example.field), 1);
        EXPECT_EQ(back, example.code);  // kept as given, as the C++ field keeps it
        EXPECT_EQ(Text(frame, example.field), example.text);
    }
    // A null answer is possible for a field the table does have, so a caller must test the pointer
    // before using the text.
    EXPECT_EQ(kx_field_code_text(KX_RECORD_FRAME, "tfSel", 0), nullptr);

    // Numbers as the write stores them.
    ASSERT_EQ(kx_record_set_real(frame, "extend", 1.5), 1);
    // The text depends on the field's real_format. extend shows six decimals, 1.5 as "1.500000";
    // a1Sheets is KX_REAL_G4, four significant digits, so 0.123456 becomes "0.1235".
    EXPECT_EQ(Text(frame, "extend"), "1.500000");
    ASSERT_EQ(kx_record_set_real(d, "a1Sheets", 0.123456), 1);
    EXPECT_EQ(Text(d, "a1Sheets"), "0.1235");
    double real = 0;
    EXPECT_EQ(kx_record_get_real(&real, d, "a1Sheets"), 1);
    // Exact comparison of doubles is right here: the record holds the number as it was set, and
    // the rounding to "0.1235" touches just the text.
    EXPECT_EQ(real, 0.123456);
    ASSERT_EQ(kx_record_set_int(d, "pieces", -7), 1);
    EXPECT_EQ(Text(d, "pieces"), "-7");
}

// Every stored field of the table lands in the file under its key: the table says what the
// record's write does.
TEST(CApiFields, EveryStoredFieldIsWrittenUnderItsKey) {
    // Works in two passes around a single write: the first gives the stored fields recognisable
    // values, the second looks for each value beside its key in the raw file. The table drives
    // both passes, so a field added to it is covered without a change here, provided the write
    // accepts the value chosen by its kind.
    TempDir dir;
    const std::string path = SampleCopy(dir);
    Handle folio = ReadFolio(path);
    kx_drawing* d = Drawing(folio.get(), 0);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
    kx_stamp_item* item = nullptr;
    ASSERT_EQ(kx_stamp_find_item(&item, stamp, "设计"), 1);
    kx_person* person = nullptr;
    ASSERT_EQ(kx_stamp_item_get_person(&person, item, 0), 1);
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_materials(&list, d), 1);
    ASSERT_EQ(kx_record_set_int(d, "skipLists", 0), 1);

    // Each handle is paired with its type because the field loops ask the table by type. All of
    // them hang below the one folio, and nothing between here and the end of the checks moves a
    // record, so none turns stale.
    struct Part {
        kx_record* record;
        int type;
    } parts[] = {{folio.get(), KX_RECORD_FOLIO}, {d, KX_RECORD_DRAWING},   {frame, KX_RECORD_FRAME},
                 {item, KX_RECORD_STAMP_ITEM},   {person, KX_RECORD_PERSON}, {list, KX_RECORD_MATERIAL_LIST}};
    for (Part& part : parts) {
        for (int i = 0; i < kx_field_count(part.type); ++i) {
            const kx_field_info* f = kx_field_at(part.type, i);
            // Made a std::string so that the comparisons below are of text and not of addresses.
            // The names skipped here keep the values they were read with and are still looked for
            // in the second pass, which leaves out only KX_STORED_NOT.
            const std::string name = f->name;
            // Identities the write keys on, and the one the write computes.
            if (f->storage == KX_STORED_NOT || name == "fileGuid" || name == "number" || name == "ztSelText" ||
                name == "item")
                continue;
            // Values differ from field to field where the kind allows it, so a value stored under
            // a neighbour's key shows up. Row 3 of a table would get 43 as an integer or 5.25 as a
            // real, and docTitle gets "v-docTitle". Code fields all get 1, a code within range.
            switch (f->kind) {
            case KX_KIND_TEXT:
                ASSERT_EQ(kx_record_set_text(part.record, f->name, (std::string("v-") + f->name).c_str()), 1);
                break;
            case KX_KIND_INTEGER: ASSERT_EQ(kx_record_set_int(part.record, f->name, 40 + i), 1); break;
            case KX_KIND_REAL: ASSERT_EQ(kx_record_set_real(part.record, f->name, 2.25 + i), 1); break;
            case KX_KIND_CODE: ASSERT_EQ(kx_record_set_int(part.record, f->name, 1), 1); break;
            }
        }
    }
    // One write of the folio must carry the fields of every part, down to the person inside a
    // stamp item; no part is written on its own.
    ASSERT_EQ(kx_folio_write(folio.get()), 1) << kx_last_error_message();
    const std::string file = ReadFile(path);
    for (Part& part : parts) {
        for (int i = 0; i < kx_field_count(part.type); ++i) {
            const kx_field_info* f = kx_field_at(part.type, i);
            if (f->storage == KX_STORED_NOT) continue;
            SCOPED_TRACE(f->name);
            // The expected value is read back through the getter rather than rebuilt here, so
            // number formats and code texts follow the field's own rules.
            const std::string stored = Text(part.record, f->name);
            // Two layouts exist in the file. A property is an element with the field's key and
            // value as two attributes; other stored fields are an attribute named by the key
            // itself. The values set above hold no character that XML would escape, so a plain
            // text search finds them.
            const std::string wanted = f->storage == KX_STORED_PROPERTY
                                           ? "key=\"" + std::string(f->key) + "\" value=\"" + stored + "\""
                                           : std::string(f->key) + "=\"" + stored + "\"";
            EXPECT_NE(file.find(wanted), std::string::npos) << wanted;
        }
    }
}

// Each misuse must end in KX_ERROR with KX_CAUSE_ARGUMENT. Since the cause is the same throughout,
// a piece of the message shows that the call was refused for the reason meant and not for another
// one.
TEST(CApiErrors, MisuseIsRefusedWithItsCause) {
    kx_drawing* d = nullptr;
    ASSERT_EQ(kx_drawing_new(&d), 1);
    Handle drawing(d);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
    kx_stamp_item* item = nullptr;
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&list, d), 1);
    kx_row* row = nullptr;
    // The answer is the index of the new row, not a success flag: the list of a fresh drawing is
    // empty, so its first row is 0.
    ASSERT_EQ(kx_list_add_row(&row, list), 0);
    int i = 0;
    double r = 0;
    const char* t = nullptr;
    // Calls are wrapped in functions so that they run one at a time inside the loop, each under
    // its own trace. They capture the locals above by reference. The bytes C3 28 are refused
    // because C3 opens a two-byte character and 28 cannot continue one.
    struct {
        const char* what;
        std::function<int()> call;
        const char* message;
    } examples[] = {
        {"null handle", [&] { return kx_record_set_text(nullptr, "docTitle", "x"); }, "NULL"},
        {"unknown field", [&] { return kx_record_set_text(d, "doc_title", "x"); }, "doc_title"},
        {"null field name", [&] { return kx_record_get_int(&i, d, nullptr); }, "NULL"},
        {"text into an integer", [&] { return kx_record_set_text(d, "pieces", "3"); }, "pieces"},
        {"integer from a text", [&] { return kx_record_get_int(&i, d, "docTitle"); }, "docTitle"},
        {"real from a code", [&] { return kx_record_get_real(&r, frame, "ztSel"); }, "ztSel"},
        {"not UTF-8", [&] { return kx_record_set_text(d, "docTitle", "\xC3\x28"); }, "UTF-8"},
        {"null text", [&] { return kx_record_set_text(d, "docTitle", nullptr); }, "NULL"},
        {"record of another type", [&] { return kx_frame_read(d); }, "another type"},
        {"a drawing as a folio", [&] { return kx_folio_drawing_count(d); }, "another type"},
        {"index out of range", [&] { return kx_stamp_get_item(&item, stamp, 0); }, "outside"},
        {"negative count", [&] { return kx_row_set_value_count(row, -1); }, "negative"},
        {"null out-parameter", [&] { return kx_record_get_text(nullptr, nullptr, d, "docTitle"); }, "out-parameter"},
        {"null row", [&] { return kx_row_get_value(&t, nullptr, 0); }, "NULL"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.what);
        // The call comes first and the last-error queries right after it, since the next call that
        // records a result replaces what they report.
        EXPECT_EQ(example.call(), KX_ERROR);
        EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
        EXPECT_NE(std::strstr(kx_last_error_message(), example.message), nullptr) << kx_last_error_message();
    }
    // A call that succeeds clears it.
    EXPECT_EQ(kx_record_set_text(d, "docTitle", "图"), 1);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_NONE);
    EXPECT_STREQ(kx_last_error_message(), "");
}

TEST(CApiErrors, TheLibrarysCausesCrossWithTheirDetails) {
    TempDir dir;
    kx_folio* f = nullptr;
    ASSERT_EQ(kx_folio_new(&f), 1);
    Handle folio(f);

    const std::string missing = dir.path("missing.xml");
    // Init succeeds although the file does not exist: it binds the path, and the file is looked
    // for by the read. That read answers 0 with a cause, not KX_ERROR, which is kept for misuse
    // and exceptions.
    ASSERT_EQ(kx_folio_init(f, missing.c_str(), nullptr), 1);
    EXPECT_EQ(kx_folio_read(f), 0);
    EXPECT_EQ(kx_last_error()->cause, KX_CAUSE_NO_SUCH_FILE);
    EXPECT_EQ(kx_last_error()->path, missing);

    const std::string broken = dir.path("broken.xml");
    WriteFile(broken, "<?xml version=\"1.0\"?>\n<VORLA>\n<SGTS></SGT>\n</VORLA>\n");
    EXPECT_EQ(kx_is_xml_file_valid(broken.c_str()), 0);
    EXPECT_EQ(kx_last_error()->cause, KX_CAUSE_NOT_WELL_FORMED);
    EXPECT_EQ(kx_last_error()->line, 3);
    // A null path answers 0 here, as any file that does not pass does, where the record calls
    // answer KX_ERROR for a null handle.
    EXPECT_EQ(kx_is_xml_file_valid(nullptr), 0);
}

TEST(CApiErrors, AnExceptionBecomesACauseAndTheFileStaysAsItWas) {
    TempDir dir;
    const std::string path = SampleCopy(dir);
    // The bytes from before the attempt, compared at the end: a write that raises must leave the
    // file exactly as it was.
    const std::string before = ReadFile(path);
    Handle folio = ReadFolio(path);
    // U+0001 is valid UTF-8 but no XML can carry it: the C++ write raises.
    ASSERT_EQ(kx_record_set_text(Drawing(folio.get(), 1), "docTitle", "a\x01z"), 1);
    // The setter accepted the character because it is proper UTF-8, so the refusal first appears
    // at the write, as KX_ERROR with an XML cause rather than KX_CAUSE_ARGUMENT.
    EXPECT_EQ(kx_folio_write(folio.get()), KX_ERROR);
    EXPECT_EQ(kx_last_error()->cause, KX_CAUSE_XML);
    EXPECT_EQ(kx_last_error()->xml_code, 0x80070057u);
    EXPECT_GT(std::strlen(kx_last_error()->message), 0u);
    EXPECT_EQ(ReadFile(path), before);
}

// Checked in both directions: a new thread must not see this thread's failure, and successful
// calls over there must not clear it here.
TEST(CApiErrors, EachThreadHasItsOwnLastFailure) {
    EXPECT_EQ(kx_record_set_text(nullptr, "docTitle", "x"), KX_ERROR);
    int other = -1;
    // The cause is read before the new thread makes another call, so it shows the state a thread
    // starts with. Joining at once means other is written before it is compared.
    std::thread([&] {
        other = kx_last_error_cause();
        kx_drawing* d = nullptr;
        kx_drawing_new(&d);
        kx_record_free(d);
    }).join();
    EXPECT_EQ(other, KX_CAUSE_NONE);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
}

// Goes from the smallest move to the largest. Adding a row invalidates the row handles of that
// list alone; reading the folio again invalidates everything lent below it. A stale handle can
// still be passed in, and the call then answers KX_ERROR with KX_CAUSE_STALE_HANDLE instead of
// touching the moved record.
TEST(CApiHandles, AChildTurnsStaleWhenWhatHoldsItMoves) {
    TempDir dir;
    Handle folio = ReadFolio(SampleCopy(dir));
    kx_drawing* d = Drawing(folio.get(), 1);
    EXPECT_EQ(Drawing(folio.get(), 1), d);  // lent once, not again and again
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&list, d), 1);
    kx_row* row = nullptr;
    ASSERT_EQ(kx_list_get_row(&row, list, 0), 1);

    // A row added moves the rows, not the list or the drawing.
    kx_row* added = nullptr;
    // The sample's equipment list has three rows, so the new one gets index 3 and the count
    // becomes 4 further down.
    const int at = kx_list_add_row(&added, list);
    ASSERT_EQ(at, 3);
    // row was lent before the addition and points at row 0, whose position did not change, yet it
    // is stale all the same: after adding a row, fetch the row handles again.
    EXPECT_EQ(kx_row_value_count(row), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_STALE_HANDLE);
    // Setting cell 1 of the new row lengthens the row to two cells, so no count has to be set
    // first.
    EXPECT_EQ(kx_row_set_value(added, 1, "x"), 1);
    EXPECT_EQ(kx_row_value_count(added), 2);
    EXPECT_EQ(kx_list_row_count(list), 4);
    EXPECT_EQ(Text(d, "docTitle"), "加药泵安装图");

    // A read of the folio moves everything below it.
    ASSERT_EQ(kx_folio_read(folio.get()), 1);
    EXPECT_EQ(kx_record_get_type(d), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_STALE_HANDLE);
    EXPECT_EQ(kx_list_row_count(list), KX_ERROR);
    // The root handle survives its own read, so fetching the drawing through it again is the way
    // back to a working child handle.
    kx_drawing* again = Drawing(folio.get(), 1);
    EXPECT_EQ(kx_record_get_type(again), KX_RECORD_DRAWING);
    EXPECT_EQ(Text(again, "docTitle"), "加药泵安装图");

    // A child is never freed by kx_record_free; its root frees it.
    kx_record_free(again);
    // The free above must have been without effect, so the handle still answers. Were it to
    // release the child, the folio would be left with a lent handle that no longer exists.
    EXPECT_EQ(kx_record_get_type(again), KX_RECORD_DRAWING);
}

// Changes one drawing through the array calls, writes it, then reads the file through a second
// folio. The second half relies on that file alone, so it shows what was stored and not what the
// first folio still held in memory.
TEST(CApiArrays, StampItemsPeopleRowsAndColumns) {
    TempDir dir;
    const std::string path = SampleCopy(dir);
    Handle folio = ReadFolio(path);
    kx_drawing* d = Drawing(folio.get(), 1);
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
    const int items = kx_stamp_item_count(stamp);
    ASSERT_GT(items, 0);
    const char* page = nullptr;
    ASSERT_EQ(kx_stamp_get_page_number(&page, stamp), 1);
    EXPECT_STREQ(page, "1/2");
    // Starts as a non-null dummy, never dereferenced, so that the null checked below proves the
    // call itself cleared it.
    kx_stamp_item* none = reinterpret_cast<kx_stamp_item*>(1);
    // Not found is 0, an ordinary answer, as opposed to KX_ERROR.
    EXPECT_EQ(kx_stamp_find_item(&none, stamp, "无此项"), 0);
    EXPECT_EQ(none, nullptr);

    kx_stamp_item* item = nullptr;
    // Adding answers the index of the new item. Items are appended, so it equals the count taken
    // before.
    ASSERT_EQ(kx_stamp_add_item(&item, stamp, "审定"), items);
    ASSERT_EQ(kx_record_set_int(item, "isPersonInfo", 1), 1);
    kx_person* person = nullptr;
    ASSERT_EQ(kx_stamp_item_add_person(&person, item), 0);
    ASSERT_EQ(kx_record_set_text(person, "name", "陈静"), 1);
    ASSERT_EQ(kx_record_set_text(person, "code", "S3001"), 1);

    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&list, d), 1);
    const int columns = kx_list_column_count(list);
    ASSERT_GT(columns, 0);
    // An unknown column name gives -1, whereas asking for the name at an index past the end, as
    // below, is an error. Valid indexes run from 0 to columns - 1.
    EXPECT_EQ(kx_list_column_index(list, "没有"), -1);
    const char* name = nullptr;
    EXPECT_EQ(kx_list_get_column_name(&name, list, columns), KX_ERROR);
    // Later rows move up: the former second row, {E2}, becomes row 0, and two of the three rows
    // remain. The row handle is fetched after the removal for that reason.
    EXPECT_EQ(kx_list_remove_row(list, 0), 1);
    kx_row* row = nullptr;
    ASSERT_EQ(kx_list_get_row(&row, list, 0), 1);
    EXPECT_EQ(Text(row, "itemGuid"), "{E2}");
    ASSERT_EQ(kx_record_set_int(d, "skipLists", 0), 1);
    ASSERT_EQ(kx_folio_write(folio.get()), 1);

    // stamp, item, person, list and row are reused from here on for handles lent by this second
    // folio; the first folio stays alive beside it.
    Handle back = ReadFolio(path);
    kx_drawing* b = Drawing(back.get(), 1);
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, b), 1);
    ASSERT_EQ(kx_stamp_find_item(&item, stamp, "审定"), 1);
    ASSERT_EQ(kx_stamp_item_person_count(item), 1);
    ASSERT_EQ(kx_stamp_item_get_person(&person, item, 0), 1);
    EXPECT_EQ(Text(person, "name"), "陈静");
    ASSERT_EQ(kx_drawing_get_equipment(&list, b), 1);
    EXPECT_EQ(kx_list_row_count(list), 2);
    ASSERT_EQ(kx_list_get_row(&row, list, 0), 1);
    EXPECT_EQ(Text(row, "itemGuid"), "{E2}");
    const char* empty = nullptr;
    // A cell beyond the end of a row reads as an empty text and succeeds, unlike a column index
    // out of range. Rows may be shorter than the list is wide, so callers need no length check to
    // read them.
    EXPECT_EQ(kx_row_get_value(&empty, row, 1000), 1);
    EXPECT_STREQ(empty, "");
}

// The inserted drawing stays a root of its own: d is changed and inserted again after the first
// copy was deleted, and fresh still frees it. What the folio holds is therefore separate from the
// handle given to it.
TEST(CApiFolio, DrawingsInsertedFoundAndDeleted) {
    TempDir dir;
    const std::string path = SampleCopy(dir);
    Handle folio = ReadFolio(path);
    kx_drawing* d = nullptr;
    ASSERT_EQ(kx_drawing_new(&d), 1);
    Handle fresh(d);
    ASSERT_EQ(kx_record_set_text(d, "fileGuid", "{NEW-1}"), 1);
    ASSERT_EQ(kx_record_set_text(d, "docTitle", "新图"), 1);
    ASSERT_EQ(kx_record_set_text(d, "fileNumber", "ABC-9"), 1);
    ASSERT_EQ(kx_record_set_text(d, "localPath", "drawings/ABC-9.dwg"), 1);
    ASSERT_EQ(kx_record_set_text(d, "pageNumber", "1/1"), 1);
    ASSERT_EQ(kx_folio_insert_drawing(folio.get(), KX_INSERT_AT_END, d), 1) << kx_last_error_message();
    ASSERT_EQ(kx_folio_insert_drawing(folio.get(), KX_INSERT_AT_END, d), 0);  // its GUID is there already

    kx_strings* paths = nullptr;
    // Both sheets of ABC-2 share one drawing file, listed once.
    ASSERT_EQ(kx_folio_drawing_paths(&paths, folio.get()), 3);
    // The folio holds four drawings by now, but two are sheets of one file, which leaves three
    // distinct paths with the new one last.
    EXPECT_EQ(kx_strings_count(paths), 3);
    EXPECT_STREQ(kx_strings_at(paths, 2), "drawings/ABC-9.dwg");
    // One past the last entry gives null, so the list can also be walked until null.
    EXPECT_EQ(kx_strings_at(paths, 3), nullptr);
    // A list of strings belongs to the caller and has a free function of its own; kx_record_free
    // is for records.
    kx_strings_free(paths);

    kx_drawing* found = nullptr;
    // With null for the page the file number alone decides; the delete below names page 1/1 as
    // well.
    ASSERT_EQ(kx_folio_find_drawing(&found, folio.get(), "ABC-9", nullptr), 1);
    EXPECT_EQ(Text(found, "docTitle"), "新图");
    ASSERT_EQ(kx_folio_delete_drawing(folio.get(), "ABC-9", "1/1"), 1);
    EXPECT_EQ(kx_record_get_type(found), KX_ERROR);  // the delete moved the drawings
    EXPECT_EQ(kx_folio_find_drawing(&found, folio.get(), "ABC-9", nullptr), 0);
    // The failed search writes null into found, which held the stale handle until now, so a caller
    // who tests the pointer cannot go on with an old one.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(kx_folio_drawing_count(folio.get()), 3);
    // A new GUID is set before the second insertion because an insertion is refused, with 0, when
    // the folio already has a drawing of that GUID.
    ASSERT_EQ(kx_record_set_text(d, "fileGuid", "{NEW-0}"), 1);
    ASSERT_EQ(kx_record_set_text(d, "docTitle", "首图"), 1);
    ASSERT_EQ(kx_folio_insert_drawing(folio.get(), KX_INSERT_AT_FRONT, d), 1) << kx_last_error_message();
    EXPECT_EQ(Text(Drawing(folio.get(), 0), "docTitle"), "首图");

    kx_folio* empty = nullptr;
    ASSERT_EQ(kx_folio_new(&empty), 1);
    Handle unbound(empty);
    // A folio that was never bound to a file answers -1 here. paths still holds the address of the
    // list freed above, so the call has to overwrite it with null even when it fails.
    EXPECT_EQ(kx_folio_drawing_paths(&paths, empty), -1);
    EXPECT_EQ(paths, nullptr);
}

// The items are kept per kind. Reading people from a file of departments finds 0 and leaves the
// three departments already held in place.
TEST(CApiSelection, ItemsOfAKind) {
    kx_selection* s = nullptr;
    ASSERT_EQ(kx_selection_new(&s), 1);
    Handle selection(s);
    const std::string path = kestrix::test::DataPath("selection/depts3.xml");
    EXPECT_EQ(kx_selection_read(s, KX_SELECTION_DEPARTMENT, path.c_str()), 3);
    EXPECT_EQ(kx_selection_read(s, KX_SELECTION_PERSON, path.c_str()), 0);
    EXPECT_EQ(kx_selection_count(s, KX_SELECTION_DEPARTMENT), 3);
    kx_selection_item* item = nullptr;
    ASSERT_EQ(kx_selection_get_item(&item, s, KX_SELECTION_DEPARTMENT, 1), 1);
    EXPECT_EQ(kx_record_get_type(item), KX_RECORD_DEPARTMENT_ITEM);
    EXPECT_EQ(Text(item, "name"), "Electrical");
    // An unknown kind is an error, while a known kind with nothing in it counts 0.
    EXPECT_EQ(kx_selection_count(s, 0), KX_ERROR);
}

TEST(CApiLock, ASecondHolderIsKeptOut) {
    TempDir dir;
    const std::string path = SampleCopy(dir);
    // With no waiting time the second attempt answers at once instead of holding up the test. The
    // value returned here is handed back at the end, so that later tests run with the former
    // setting.
    const int wait = kx_set_lock_wait(0);
    kx_lock* lock = nullptr;
    ASSERT_EQ(kx_lock_new(&lock, path.c_str()), 1);
    EXPECT_EQ(kx_lock_is_locked(lock), 1);
    // The file was there before the lock was taken, so the lock reports that it did not make it.
    EXPECT_EQ(kx_lock_made_file(lock), 0);
    int other = -1, cause = -1;
    // The rival runs on a thread of its own, and the cause is fetched inside it because the last
    // failure is kept per thread; read from the main thread it would not be this one. Being kept
    // out is 0 with KX_CAUSE_LOCKED, not KX_ERROR.
    std::thread([&] {
        kx_lock* second = nullptr;
        other = kx_lock_new(&second, path.c_str());
        cause = kx_last_error_cause();
        kx_lock_free(second);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(cause, KX_CAUSE_LOCKED);
    kx_lock_free(lock);
    kx_set_lock_wait(wait);
}

TEST(CApiModule, VersionAndMessageBox) {
    EXPECT_EQ(kx_abi_version(), KX_ABI_VERSION);
    EXPECT_STREQ(kx_version(), KestrixVersionString());
    std::string shown;
    // A lambda without captures converts to the plain function pointer that C expects; the string
    // it writes to travels through the user pointer instead.
    ASSERT_EQ(kx_set_message_box([](const char* text, void* user) { *static_cast<std::string*>(user) = text; },
                                 &shown),
              1);
    // Raised through the C++ call with wide text, it reaches the C callback as UTF-8.
    BcStMessageBox(L"个数：3");
    EXPECT_EQ(shown, "个数：3");
    // The callback has to be taken out before the function ends: its user pointer is the address
    // of the local shown, which is gone afterwards.
    ASSERT_EQ(kx_set_message_box(nullptr, nullptr), 1);
}

}  // namespace

namespace {

// Each record's own read and write, reached through the C interface, answer as the C++ call
// does and leave its cause.
TEST(CApiRecords, OwnReadsAndWritesCrossWithTheirResults) {
    // Parts of a folio can be read and written by themselves. The order matters: the folio stays
    // current through its own frame write, then turns outdated through an outside change, after
    // which a fresh folio is read for the list checks.
    TempDir dir;
    const std::string path = SampleCopy(dir);
    Handle folio = ReadFolio(path);
    EXPECT_EQ(kx_folio_changed_since_read(folio.get()), 0);

    // The frame alone: written, and read back by a drawing of its own.
    kx_drawing* d = Drawing(folio.get(), 0);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    ASSERT_EQ(kx_record_set_int(frame, "ztSel", 2), 1);
    ASSERT_EQ(kx_frame_write(frame), 1) << kx_last_error_message();
    kx_drawing* alone = nullptr;
    ASSERT_EQ(kx_drawing_new(&alone), 1);
    Handle aloneRoot(alone);
    // The stand-alone drawing finds its record in the file by this GUID. The title "x" is a
    // placeholder that the read must replace, which shows that the values come from the file.
    ASSERT_EQ(kx_record_set_text(alone, "fileGuid", Text(d, "fileGuid").c_str()), 1);
    ASSERT_EQ(kx_record_set_text(alone, "docTitle", "x"), 1);
    ASSERT_EQ(kx_drawing_init(alone, path.c_str(), nullptr), 1);
    ASSERT_EQ(kx_drawing_read(alone), 1);
    EXPECT_EQ(Text(alone, "docTitle"), "加药间平面布置图");
    kx_frame* aloneFrame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&aloneFrame, alone), 1);
    EXPECT_EQ(Text(aloneFrame, "ztSel"), "电气");

    // The folio's own writes do not make it stale; another writer's change does.
    EXPECT_EQ(kx_folio_changed_since_read(folio.get()), 0);
    // A single line break at the end changes nothing in the XML content but does change the file,
    // and that is enough for the folio to count as outdated.
    WriteFile(path, ReadFile(path) + "\n");
    EXPECT_EQ(kx_folio_changed_since_read(folio.get()), 1);

    // A stamp of a drawing the file does not hold: 0 and a cause, the stamp unchanged.
    kx_drawing* stranger = nullptr;
    ASSERT_EQ(kx_drawing_new(&stranger), 1);
    Handle strangerRoot(stranger);
    ASSERT_EQ(kx_record_set_text(stranger, "fileGuid", "{NOT-THERE}"), 1);
    ASSERT_EQ(kx_record_set_text(stranger, "docTitle", "x"), 1);
    // Init succeeds for a GUID the file does not contain, so the absence comes to light in the
    // read, which answers 0.
    ASSERT_EQ(kx_drawing_init(stranger, path.c_str(), nullptr), 1);
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, stranger), 1);
    EXPECT_EQ(kx_stamp_read(stamp), 0);
    EXPECT_NE(kx_last_error_cause(), KX_CAUSE_NONE);
    EXPECT_EQ(kx_stamp_item_count(stamp), 0);

    // Column names that would lose a cell make the C++ write raise: KX_ERROR, the file as it was.
    Handle again = ReadFolio(path);
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&list, Drawing(again.get(), 1)), 1);
    const char* first = nullptr;
    ASSERT_EQ(kx_list_get_column_name(&first, list, 0), 1);
    // first points at text the library keeps for this list, so it is copied into a string before
    // the call that changes the list's column names.
    ASSERT_EQ(kx_list_set_column_name(list, 1, std::string(first).c_str()), 1);  // two columns, one name
    const std::string before = ReadFile(path);
    EXPECT_EQ(kx_list_write(list), KX_ERROR);
    EXPECT_EQ(kx_last_error()->cause, KX_CAUSE_XML);
    EXPECT_EQ(kx_last_error()->xml_code, 0x80070057u);
    // Compares with EXPECT_TRUE so that a failure reports the expression without printing two
    // whole files.
    EXPECT_TRUE(ReadFile(path) == before);

    kx_strings* numbers = nullptr;
    // The drawing file name is matched without regard to case: "abc-2.DWG" finds both sheets of
    // ABC-2, and their file numbers come in the order of the sheets.
    ASSERT_EQ(kx_folio_file_numbers(&numbers, again.get(), "abc-2.DWG"), 2);
    EXPECT_STREQ(kx_strings_at(numbers, 0), "ABC-2-1");
    EXPECT_STREQ(kx_strings_at(numbers, 1), "ABC-2-2");
    kx_strings_free(numbers);
}

TEST(CApiRecords, BlockDescriptionInAFileOfItsOwn) {
    TempDir dir;
    const std::string path = dir.path("blocks.xml");
    kx_block_description* t = nullptr;
    ASSERT_EQ(kx_block_description_new(&t), 1);
    Handle table(t);
    ASSERT_EQ(kx_block_description_init(t, path.c_str()), 1);
    // Reading before the file exists is a plain 0 with its cause and does not spoil the handle:
    // the same one then writes the file that the second handle reads.
    EXPECT_EQ(kx_block_description_read(t), 0);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_NO_SUCH_FILE);
    ASSERT_EQ(kx_record_set_text(t, "blockDesc", "加药设备"), 1);
    ASSERT_EQ(kx_block_description_write(t), 1) << kx_last_error_message();

    kx_block_description* back = nullptr;
    ASSERT_EQ(kx_block_description_new(&back), 1);
    Handle backRoot(back);
    ASSERT_EQ(kx_block_description_init(back, path.c_str()), 1);
    ASSERT_EQ(kx_block_description_read(back), 1);
    EXPECT_EQ(Text(back, "blockDesc"), "加药设备");
}

}  // namespace

// ---- Many values in one call ----

namespace {

// The texts of a buffer of NUL-terminated texts, checking that it ends with a NUL.
std::vector<std::string> Split(const char* texts, size_t length) {
    // The length counts the NUL that ends each text, so empty texts survive. For the five bytes a,
    // NUL, NUL, b, NUL the loop stands at 0, 2 and 3, gives "a", "" and "b", and ends at 5. A
    // length of 0 means no texts at all, not one empty text.
    std::vector<std::string> out;
    EXPECT_TRUE(length == 0 || texts[length - 1] == '\0');
    for (size_t at = 0; at < length;) {
        out.emplace_back(texts + at);
        at += out.back().size() + 1;
    }
    return out;
}

std::vector<std::string> Values(const kx_record* r) {
    const char* texts = nullptr;
    // Starts at 99 so that a call which forgot to set the length would not pass for an empty
    // answer.
    size_t length = 99;
    EXPECT_EQ(kx_record_get_values(&texts, &length, r), 1) << kx_last_error_message();
    return Split(texts, length);
}

// What the one-by-one calls give for every field of r, as get_values gives them.
std::vector<std::string> OneByOne(const kx_record* r) {
    // Builds the reference the bulk call is checked against, from calls that fetch one field each.
    // Codes go through kx_record_get_int like integers, as the bulk call gives the number held and
    // not the text. NaN is spelled out because its text from std::to_string varies between
    // platforms.
    std::vector<std::string> out;
    const int type = kx_record_get_type(r);
    for (int i = 0; i < kx_field_count(type); ++i) {
        const kx_field_info* f = kx_field_at(type, i);
        if (f->kind == KX_KIND_TEXT) {
            out.push_back(Text(r, f->name));
        } else if (f->kind == KX_KIND_REAL) {
            double value = 0;
            EXPECT_EQ(kx_record_get_real(&value, r, f->name), 1);
            out.push_back(std::isnan(value) ? "nan" : std::to_string(value));
        } else {
            int value = 0;
            EXPECT_EQ(kx_record_get_int(&value, r, f->name), 1);
            out.push_back(std::to_string(value));
        }
    }
    return out;
}

// get_values' texts of r with every real read back as a number, as OneByOne formats it.
std::vector<std::string> ValuesRealsReadBack(const kx_record* r) {
    std::vector<std::string> out = Values(r);
    const int type = kx_record_get_type(r);
    // Bounded by both counts, so a wrong number of texts shows up as unequal lists in the caller
    // rather than as an index out of range here.
    for (int i = 0; i < static_cast<int>(out.size()) && i < kx_field_count(type); ++i) {
        std::string& value = out[static_cast<std::size_t>(i)];
        // Bulk reals carry all their digits and the reference carries six decimals; parsing and
        // printing again brings both to one form, "0.25" to "0.250000" for example.
        if (kx_field_at(type, i)->kind == KX_KIND_REAL && value != "nan") value = std::to_string(std::stod(value));
    }
    return out;
}

}  // namespace

// First gathers a handle to the folio and to each frame, list, row, stamp item and person below
// it, then compares bulk and single reads for all of them. Gathering only lends handles and adds
// nothing, so the earlier ones are still good when the second loop reaches them.
TEST(CApiBulk, ValuesOfEveryRecordAreTheOneByOneValuesInTableOrder) {
    TempDir dir;
    Handle folio = ReadFolio(SampleCopy(dir));
    std::vector<const kx_record*> records{folio.get()};
    for (int i = 0; i < kx_folio_drawing_count(folio.get()); ++i) {
        kx_drawing* d = Drawing(folio.get(), i);
        records.push_back(d);
        // One kx_record pointer serves for frames and lists alike because the handle types are the
        // same type to the compiler. A wrong kind of handle is therefore found at run time, by the
        // check for a record of another type.
        kx_record* part = nullptr;
        ASSERT_EQ(kx_drawing_get_frame(&part, d), 1);
        records.push_back(part);
        for (auto get : {kx_drawing_get_equipment, kx_drawing_get_materials}) {
            ASSERT_EQ(get(&part, d), 1);
            records.push_back(part);
            for (int r = 0; r < kx_list_row_count(part); ++r) {
                kx_row* row = nullptr;
                ASSERT_EQ(kx_list_get_row(&row, part, r), 1);
                records.push_back(row);
            }
        }
        kx_stamp* stamp = nullptr;
        ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
        for (int s = 0; s < kx_stamp_item_count(stamp); ++s) {
            kx_stamp_item* item = nullptr;
            ASSERT_EQ(kx_stamp_get_item(&item, stamp, s), 1);
            records.push_back(item);
            for (int p = 0; p < kx_stamp_item_person_count(item); ++p) {
                kx_person* person = nullptr;
                ASSERT_EQ(kx_stamp_item_get_person(&person, item, p), 1);
                records.push_back(person);
            }
        }
    }
    for (const kx_record* r : records) {
        SCOPED_TRACE(kx_record_get_type(r));
        const std::vector<std::string> values = Values(r);
        EXPECT_EQ(static_cast<int>(values.size()), kx_field_count(kx_record_get_type(r)));
        EXPECT_EQ(ValuesRealsReadBack(r), OneByOne(r));
    }

    // A record type without fields gives no texts at all.
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, Drawing(folio.get(), 0)), 1);
    const char* texts = nullptr;
    // Again a value the call must overwrite. No fields still means success: 1, a length of 0, and
    // a pointer to an empty text rather than null.
    size_t length = 99;
    ASSERT_EQ(kx_record_get_values(&texts, &length, stamp), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(texts, "");
}

TEST(CApiBulk, NumbersAreTheValuesNotTheirStoredTexts) {
    kx_drawing* d = nullptr;
    ASSERT_EQ(kx_drawing_new(&d), 1);
    Handle drawing(d);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    // Turns a field name into its place among the bulk values, which come in table order. A name
    // not found is reported as a failure and answers 0, so that the indexing at the call still has
    // a place to look at.
    const auto at = [](int type, const char* name) {
        for (int i = 0; i < kx_field_count(type); ++i)
            if (std::strcmp(kx_field_at(type, i)->name, name) == 0) return static_cast<std::size_t>(i);
        ADD_FAILURE() << name;
        return std::size_t{0};
    };
    // The text must read back as the very same double, so 0.1 + 0.2 needs 17 digits, where the
    // stored text of a1Sheets keeps four. NaN and infinity are not numbers XML readers agree on,
    // so their spelling is fixed here.
    struct {
        double real;
        const char* text;
    } reals[] = {
        {0.1 + 0.2, "0.30000000000000004"},  // every digit a double needs, not "%.4g"'s four
        {-2.5, "-2.5"},
        {1e300, "1e+300"},
        {NAN, "nan"},
        {-INFINITY, "-inf"},
    };
    for (const auto& example : reals) {
        SCOPED_TRACE(example.text);
        ASSERT_EQ(kx_record_set_real(d, "a1Sheets", example.real), 1);
        EXPECT_EQ(Values(d)[at(KX_RECORD_DRAWING, "a1Sheets")], example.text);
    }
    // A code outside its range is given as held, not as the fallback's text a write stores.
    ASSERT_EQ(kx_record_set_int(frame, "ztSel", 9), 1);
    EXPECT_EQ(Values(frame)[at(KX_RECORD_FRAME, "ztSel")], "9");
    ASSERT_EQ(kx_record_set_int(d, "pieces", -7), 1);
    EXPECT_EQ(Values(d)[at(KX_RECORD_DRAWING, "pieces")], "-7");

    // A NUL inside a text (only C++ can put one there) would shift every later field: refused.
    static_cast<BcStFtInfo*>(d->object)->docTitle = std::wstring(L"a\0b", 3);
    const char* texts = nullptr;
    // The length may be left out, but the texts pointer may not, as the call below shows; a null
    // record is refused as well.
    EXPECT_EQ(kx_record_get_values(&texts, nullptr, d), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
    EXPECT_EQ(kx_record_get_values(nullptr, nullptr, d), KX_ERROR);
    EXPECT_EQ(kx_record_get_values(&texts, nullptr, nullptr), KX_ERROR);
}

// Cells come as one flat run in which each row starts with its number of cells. Without that count
// a row with no cells and a row with one empty cell could not be told from each other.
TEST(CApiBulk, CellsOfEveryRowTellAnEmptyRowFromAnEmptyCell) {
    kx_drawing* d = nullptr;
    ASSERT_EQ(kx_drawing_new(&d), 1);
    Handle drawing(d);
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_materials(&list, d), 1);
    const char* texts = nullptr;
    size_t length = 99;
    // The answer is the number of rows, so 0 here means an empty list and not a failure.
    ASSERT_EQ(kx_list_get_cells(&texts, &length, list), 0);
    EXPECT_EQ(length, 0u);

    // Rows: none, one empty cell, "a" "" "b", "多" (two bytes and more of UTF-8).
    const std::vector<std::vector<const char*>> rows{{}, {""}, {"a", "", "b"}, {"多"}};
    for (const auto& cells : rows) {
        kx_row* row = nullptr;
        ASSERT_GE(kx_list_add_row(&row, list), 0);
        // Sets the number of cells explicitly, since the row of none and the row with one empty
        // cell differ in nothing else.
        ASSERT_EQ(kx_row_set_value_count(row, static_cast<int>(cells.size())), 1);
        for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(kx_row_set_value(row, static_cast<int>(i), cells[i]), 1);
    }
    ASSERT_EQ(kx_list_get_cells(&texts, &length, list), 4);
    // Rows of 0, 1, 3 and 1 cells. The literal is cut into pieces because "\0" followed directly
    // by a digit would be read as one octal escape: "\01" is a single byte.
    const char expected[] = "0\0" "1\0\0" "3\0a\0\0b\0" "1\0多\0";
    // sizeof counts the NUL the compiler adds to the literal, hence the minus one. The reported
    // length covers the NUL after each text, and the line below checks for one more beyond it.
    EXPECT_EQ(std::string(texts, length), std::string(expected, sizeof expected - 1));
    EXPECT_EQ(texts[length], '\0');

    // The equipment list is the other type of list; a frame is no list.
    kx_list* equipment = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&equipment, d), 1);
    EXPECT_EQ(kx_list_get_cells(&texts, &length, equipment), 0);
    kx_frame* frame = nullptr;
    ASSERT_EQ(kx_drawing_get_frame(&frame, d), 1);
    EXPECT_EQ(kx_list_get_cells(&texts, &length, frame), KX_ERROR);
    EXPECT_EQ(kx_list_get_cells(nullptr, &length, list), KX_ERROR);
}

// The bulk call must lend the very handles the single getters lend, in the same order, so both
// ways can be mixed. Failing calls come last because the second read of the folio turns the
// handles used before it stale.
TEST(CApiBulk, ChildrenAreLentAsOneByOne) {
    TempDir dir;
    Handle folio = ReadFolio(SampleCopy(dir));
    kx_drawing* d = Drawing(folio.get(), 1);
    kx_stamp* stamp = nullptr;
    ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
    kx_list* list = nullptr;
    ASSERT_EQ(kx_drawing_get_equipment(&list, d), 1);
    // Any stamp item with at least one person will do; the people row of the table below needs a
    // parent whose array is not empty.
    kx_stamp_item* signed_item = nullptr;
    for (int i = 0; i < kx_stamp_item_count(stamp) && !signed_item; ++i) {
        kx_stamp_item* item = nullptr;
        ASSERT_EQ(kx_stamp_get_item(&item, stamp, i), 1);
        if (kx_stamp_item_person_count(item) > 0) signed_item = item;
    }
    ASSERT_NE(signed_item, nullptr);

    // The getters share one signature, so the loop can treat four kinds of parent alike. Counts
    // are taken from the single calls beforehand.
    struct {
        const char* what;
        kx_record* parent;
        int count;
        int (*get)(kx_record**, kx_record*, int);
    } examples[] = {
        {"drawings", folio.get(), kx_folio_drawing_count(folio.get()), kx_folio_get_drawing},
        {"stamp items", stamp, kx_stamp_item_count(stamp), kx_stamp_get_item},
        {"people", signed_item, kx_stamp_item_person_count(signed_item), kx_stamp_item_get_person},
        {"rows", list, kx_list_row_count(list), kx_list_get_row},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.what);
        kx_record* const* children = nullptr;
        ASSERT_EQ(kx_record_get_children(&children, nullptr, nullptr, example.parent), example.count);
        ASSERT_GT(example.count, 0);
        // Copied because the array belongs to the library, and the next call fills children anew;
        // the copy is what the second answer is compared with.
        const std::vector<kx_record*> lent(children, children + example.count);
        const char* texts = nullptr;
        size_t length = 0;
        ASSERT_EQ(kx_record_get_children(&children, &texts, &length, example.parent), example.count);
        EXPECT_EQ(std::vector<kx_record*>(children, children + example.count), lent);
        // Split into strings before the inner loop makes further bulk calls for the single
        // children, so the comparison does not depend on how long the buffer lasts.
        const std::vector<std::string> values = Split(texts, length);
        std::vector<std::string> expected;
        for (int i = 0; i < example.count; ++i) {
            kx_record* one = nullptr;
            ASSERT_EQ(example.get(&one, example.parent, i), 1);
            EXPECT_EQ(lent[static_cast<std::size_t>(i)], one);
            for (const std::string& v : Values(one)) expected.push_back(v);
        }
        EXPECT_EQ(values, expected);  // each child's fields, child after child
    }

    // Children of an empty array, of a record without one, of a stale handle.
    kx_record* const* children = reinterpret_cast<kx_record* const*>(1);
    kx_drawing* fresh = nullptr;
    ASSERT_EQ(kx_drawing_new(&fresh), 1);
    Handle freshDrawing(fresh);
    kx_list* none = nullptr;
    ASSERT_EQ(kx_drawing_get_materials(&none, fresh), 1);
    EXPECT_EQ(kx_record_get_children(&children, nullptr, nullptr, none), 0);
    // A drawing has several different parts but no single array of children, so it is refused,
    // while a list without rows just answers 0. The refusal also sets children to null.
    EXPECT_EQ(kx_record_get_children(&children, nullptr, nullptr, d), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
    EXPECT_EQ(children, nullptr);
    // The out-parameter may be null when only the index is wanted: 3, as the sample list had three
    // rows.
    ASSERT_EQ(kx_list_add_row(nullptr, list), 3);
    kx_row* row = nullptr;
    ASSERT_EQ(kx_list_get_row(&row, list, 0), 1);
    ASSERT_EQ(kx_folio_read(folio.get()), 1);
    EXPECT_EQ(kx_record_get_children(&children, nullptr, nullptr, list), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_STALE_HANDLE);
    EXPECT_EQ(kx_record_get_children(nullptr, nullptr, nullptr, folio.get()), KX_ERROR);
}

// Rebuilds by hand the two parallel results of the tree call: the handles in order, and one run of
// texts. The order is frame, stamp, items each followed by their people, then equipment and
// materials, each list followed by its rows.
TEST(CApiBulk, ADrawingsTreeIsItsRecordsLentAndReadOneByOne) {
    TempDir dir;
    Handle folio = ReadFolio(SampleCopy(dir));
    for (int i = 0; i < kx_folio_drawing_count(folio.get()); ++i) {
        SCOPED_TRACE(i);
        kx_drawing* d = Drawing(folio.get(), i);
        // The documented order, assembled from the one-by-one calls.
        std::vector<kx_record*> lent;
        std::vector<std::string> expected;
        // Adds a record's handle and its field values together, which keeps both results in step.
        // Stamps are added without it, since they have no fields and contribute a count instead.
        const auto add = [&](kx_record* r) {
            lent.push_back(r);
            for (const std::string& v : Values(r)) expected.push_back(v);
        };
        kx_record* part = nullptr;
        ASSERT_EQ(kx_drawing_get_frame(&part, d), 1);
        add(part);
        kx_stamp* stamp = nullptr;
        ASSERT_EQ(kx_drawing_get_stamp(&stamp, d), 1);
        lent.push_back(stamp);
        // Each count stands directly before what it counts. A reader of the flat run has no other
        // way to know where the items end and the next record's values begin.
        expected.push_back(std::to_string(kx_stamp_item_count(stamp)));
        for (int s = 0; s < kx_stamp_item_count(stamp); ++s) {
            kx_stamp_item* item = nullptr;
            ASSERT_EQ(kx_stamp_get_item(&item, stamp, s), 1);
            add(item);
            // The number of people follows the item's own fields, so an item without people still
            // leaves a "0" in the texts.
            expected.push_back(std::to_string(kx_stamp_item_person_count(item)));
            for (int p = 0; p < kx_stamp_item_person_count(item); ++p) {
                kx_person* person = nullptr;
                ASSERT_EQ(kx_stamp_item_get_person(&person, item, p), 1);
                add(person);
            }
        }
        for (auto get : {kx_drawing_get_equipment, kx_drawing_get_materials}) {
            ASSERT_EQ(get(&part, d), 1);
            add(part);
            // For a list the run is its fields, the number of columns, their names, the number of
            // rows, then per row its fields, the number of cells and the cells.
            expected.push_back(std::to_string(kx_list_column_count(part)));
            for (int c = 0; c < kx_list_column_count(part); ++c) {
                const char* name = nullptr;
                ASSERT_EQ(kx_list_get_column_name(&name, part, c), 1);
                expected.push_back(name);
            }
            expected.push_back(std::to_string(kx_list_row_count(part)));
            for (int r = 0; r < kx_list_row_count(part); ++r) {
                kx_row* row = nullptr;
                ASSERT_EQ(kx_list_get_row(&row, part, r), 1);
                add(row);
                expected.push_back(std::to_string(kx_row_value_count(row)));
                for (int v = 0; v < kx_row_value_count(row); ++v) {
                    const char* value = nullptr;
                    ASSERT_EQ(kx_row_get_value(&value, row, v), 1);
                    expected.push_back(value);
                }
            }
        }
        kx_record* const* handles = nullptr;
        const char* texts = nullptr;
        size_t length = 0;
        // The result counts handles, not texts: columns, cells and counts add texts but no handle.
        ASSERT_EQ(kx_drawing_get_tree(&handles, &texts, &length, d), static_cast<int>(lent.size()));
        EXPECT_EQ(std::vector<kx_record*>(handles, handles + lent.size()), lent);
        EXPECT_EQ(Split(texts, length), expected);
        EXPECT_EQ(texts[length], '\0');
    }

    // A stand-alone drawing at its defaults: a frame, an empty stamp, two empty lists.
    kx_drawing* fresh = nullptr;
    ASSERT_EQ(kx_drawing_new(&fresh), 1);
    Handle freshDrawing(fresh);
    kx_record* const* handles = nullptr;
    const char* texts = nullptr;
    size_t length = 0;
    // The four handles are frame, stamp, equipment list and material list, at 0 to 3. Index 2 is
    // used below to add a row to the equipment list.
    ASSERT_EQ(kx_drawing_get_tree(&handles, &texts, &length, fresh), 4);
    EXPECT_EQ(kx_record_get_type(handles[1]), KX_RECORD_STAMP);
    EXPECT_EQ(kx_record_get_type(handles[3]), KX_RECORD_MATERIAL_LIST);

    // A text with a NUL of its own would shift every later value; a record of another type, a
    // stale handle and a NULL out-parameter are refused.
    kx_row* row = nullptr;
    ASSERT_EQ(kx_drawing_get_tree(&handles, &texts, nullptr, fresh), 4);
    ASSERT_GE(kx_list_add_row(&row, handles[2]), 0);
    // The cell must exist before the next line writes to it directly through the C++ record behind
    // the handle.
    ASSERT_EQ(kx_row_set_value_count(row, 1), 1);
    // The length 3 is given because a wide string built from the literal alone would stop at its
    // NUL and hold just "a".
    static_cast<BcStRowData*>(row->object)->values[0] = std::wstring(L"a\0b", 3);
    EXPECT_EQ(kx_drawing_get_tree(&handles, &texts, &length, fresh), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
    EXPECT_EQ(kx_drawing_get_tree(&handles, &texts, &length, folio.get()), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_ARGUMENT);
    // This handle is lent before the folio is read again, so by the next tree call it is stale and
    // gets that cause, not the one for a wrong argument.
    kx_drawing* d = Drawing(folio.get(), 0);
    ASSERT_EQ(kx_folio_read(folio.get()), 1);
    EXPECT_EQ(kx_drawing_get_tree(&handles, &texts, &length, d), KX_ERROR);
    EXPECT_EQ(kx_last_error_cause(), KX_CAUSE_STALE_HANDLE);
    // Handles and texts are both required; the length is the one out-parameter that may be null,
    // as an earlier call here left it out.
    EXPECT_EQ(kx_drawing_get_tree(nullptr, &texts, &length, fresh), KX_ERROR);
    EXPECT_EQ(kx_drawing_get_tree(&handles, nullptr, &length, fresh), KX_ERROR);
}
