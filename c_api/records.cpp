// The records' calls through the C interface: each checks its handles and texts, calls the
// C++ record and hands its result back as it is.
#include "c_api/handles.h"

#include <kestrix/xml.h>

#include <vector>

struct kx_strings {
    std::vector<std::string> items;
};

struct kx_lock {
    std::unique_ptr<BcStDataFileLock> lock;
};

static_assert(KX_INSERT_AT_FRONT == kestrix::kInsertAtFront && KX_INSERT_AT_END == kestrix::kInsertAtEnd);

namespace kestrix::capi {

namespace {

int NullOut() { return Fail(KX_CAUSE_ARGUMENT, "the out-parameter is NULL"); }

// Checks index against an array of count elements.
bool InRange(int index, int count) {
    if (index >= 0 && index < count) return true;
    Fail(KX_CAUSE_ARGUMENT, "the index " + std::to_string(index) + " is outside 0.." + std::to_string(count - 1));
    return false;
}

// Calls a C++ record operation that opens a file and hands its result back with its cause.
template <class Call>
int FileCall(Call&& call) {
    const int result = call();
    TakeLibraryCause();
    return result;
}

// Lends the element at index of array (a record of type type held by parent) into *out.
template <class Array>
int LendAt(kx_record** out, kx_record* parent, Array& array, int index, int type) {
    if (out == nullptr) return NullOut();
    if (!InRange(index, array.GetSize())) return KX_ERROR;
    *out = Lend(parent, &array[index], type);
    return 1;
}

// Appends a default element to array, the handles below parent turning stale, and lends it.
template <class Array>
int AddTo(kx_record** out, kx_record* parent, Array& array, int type) {
    const int at = array.Add(typename std::remove_reference_t<decltype(array[0])>());
    Moved(parent);
    if (out != nullptr) *out = Lend(parent, &array[at], type);
    return at;
}

template <class Array>
int RemoveFrom(kx_record* parent, Array& array, int index) {
    if (!InRange(index, array.GetSize())) return KX_ERROR;
    array.RemoveAt(index);
    Moved(parent);
    return 1;
}

// The C++ list of a list handle, for either list type.
template <class Body>
int WithList(const kx_record* h, Body&& body) {
    if (h != nullptr && h->type == KX_RECORD_MATERIAL_LIST) {
        BcStClTable* list = Need<BcStClTable>(h, KX_RECORD_MATERIAL_LIST);
        return list ? body(*list) : KX_ERROR;
    }
    BcStSbTable* list = Need<BcStSbTable>(h, KX_RECORD_EQUIPMENT_LIST);
    return list ? body(*list) : KX_ERROR;
}

// Splits by page as FindFt and DelFtByNumber do: page NULL takes number as a full file number.
template <class ByPage, class Whole>
int ByNumber(const char* number, const char* page, ByPage&& byPage, Whole&& whole) {
    std::wstring n;
    if (!In(number, n)) return KX_ERROR;
    if (page == nullptr) return whole(n);
    std::wstring p;
    if (!In(page, p)) return KX_ERROR;
    return byPage(n, p);
}

int ToStrings(kx_strings** out, const BcStStringArray& texts, int result) {
    *out = nullptr;
    if (result < 0) return result;
    auto list = std::make_unique<kx_strings>();
    for (const std::wstring& t : texts) list->items.push_back(ToUtf8(t));
    *out = list.release();
    return result;
}

// The selection list of kind and the record type of its items.
template <class Body>
int WithSelectionList(BcStParaGet& s, int kind, Body&& body) {
    switch (kind) {
    case KX_SELECTION_EQUIPMENT: return body(s.eqpMItems, KX_RECORD_EQUIPMENT_ITEM, &BcStParaGet::ReadEqpMSelInfo);
    case KX_SELECTION_PERSON: return body(s.personItems, KX_RECORD_PERSON_ITEM, &BcStParaGet::ReadPersonSelInfo);
    case KX_SELECTION_PROJECT: return body(s.prjCodeItems, KX_RECORD_PROJECT_ITEM, &BcStParaGet::ReadPrjCodeSelInfo);
    case KX_SELECTION_DOC_TYPE: return body(s.docTypeItems, KX_RECORD_DOC_TYPE_ITEM, &BcStParaGet::ReadDocTypeSelInfo);
    case KX_SELECTION_PBS: return body(s.pbsItems, KX_RECORD_PBS_ITEM, &BcStParaGet::ReadPBSSelInfo);
    case KX_SELECTION_SPECIALITY: return body(s.specItems, KX_RECORD_SPECIALITY_ITEM, &BcStParaGet::ReadSpecSelInfo);
    case KX_SELECTION_DEPARTMENT: return body(s.deptItems, KX_RECORD_DEPARTMENT_ITEM, &BcStParaGet::ReadDeptSelInfo);
    default: return Fail(KX_CAUSE_ARGUMENT, "no selection kind has this number");
    }
}

// Runs body on the record behind h, a current handle of type type, inside the guard.
template <class T, class Body>
int On(const kx_record* h, int type, Body&& body) {
    return Guard([&] {
        T* record = Need<T>(h, type);
        return record ? body(*record) : KX_ERROR;
    });
}

// Init of a record bound to a data file with a translation context.
template <class T>
int Bind(kx_record* h, int type, const char* path, const char* context) {
    return On<T>(h, type, [&](T& r) {
        std::wstring p, c;
        if (!In(path, p) || !In(context, c, true)) return KX_ERROR;
        r.Init(p, c);
        return 1;
    });
}

// A record's own read, which turns every handle lent below it stale, and its own write.
template <class T>
int ReadAgain(kx_record* h, int type) {
    return On<T>(h, type, [&](T& r) {
        Moved(h);
        return FileCall([&] { return r.GetDataFromFile(); });
    });
}
template <class T>
int Write(kx_record* h, int type) {
    return On<T>(h, type, [&](T& r) { return FileCall([&] { return r.WriteDataToFile(); }); });
}

template <class T>
int MakeRoot(kx_record** out, int type) {
    if (out == nullptr) return NullOut();
    *out = nullptr;
    *out = NewRoot<T>(type);
    return 1;
}

}  // namespace

}  // namespace kestrix::capi

using namespace kestrix::capi;

extern "C" {

// ---- Module-wide ----

int kx_is_xml_file_valid(const char* path) {
    return Guard([&] {
        std::wstring p;
        if (!In(path, p, true)) return KX_ERROR;
        return FileCall([&] { return IsXMLFileValid(p); });
    });
}

int kx_set_lock_wait(int milliseconds) {
    return Guard([&] { return BcStSetLockWait(milliseconds); });
}

int kx_set_message_box(kx_message_box_fn fn, void* user) {
    return Guard([&] {
        if (fn == nullptr) {
            BcStSetMessageBox({});
            return 1;
        }
        BcStSetMessageBox([fn, user](const std::wstring& text) {
            const std::string utf8 = kestrix::ToUtf8(text);
            fn(utf8.c_str(), user);
        });
        return 1;
    });
}

// ---- Lists of texts ----

int kx_strings_count(const kx_strings* list) { return list ? static_cast<int>(list->items.size()) : 0; }

const char* kx_strings_at(const kx_strings* list, int index) {
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->items.size()) return nullptr;
    return list->items[static_cast<std::size_t>(index)].c_str();
}

void kx_strings_free(kx_strings* list) { delete list; }

// ---- Folio ----

int kx_folio_new(kx_folio** out) {
    return Guard([&] { return MakeRoot<BcStTtInfo>(out, KX_RECORD_FOLIO); });
}

int kx_folio_init(kx_folio* folio, const char* data_file_path, const char* name_trans_context) {
    return Bind<BcStTtInfo>(folio, KX_RECORD_FOLIO, data_file_path, name_trans_context);
}

int kx_folio_read(kx_folio* folio) {
    return ReadAgain<BcStTtInfo>(folio, KX_RECORD_FOLIO);
}

int kx_folio_write(kx_folio* folio) {
    return Write<BcStTtInfo>(folio, KX_RECORD_FOLIO);
}

int kx_folio_changed_since_read(const kx_folio* folio) {
    return On<BcStTtInfo>(folio, KX_RECORD_FOLIO, [&](BcStTtInfo& f) {
        return FileCall([&] { return f.FileChangedSinceRead(); });
    });
}

int kx_folio_drawing_count(const kx_folio* folio) {
    return On<BcStTtInfo>(folio, KX_RECORD_FOLIO, [&](BcStTtInfo& f) { return f.files.GetSize(); });
}

int kx_folio_get_drawing(kx_drawing** out, kx_folio* folio, int index) {
    return On<BcStTtInfo>(folio, KX_RECORD_FOLIO, [&](BcStTtInfo& f) {
        return LendAt(out, folio, f.files, index, KX_RECORD_DRAWING);
    });
}

int kx_folio_get_data_file_entry(kx_drawing** out, kx_folio* folio) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        *out = Lend(folio, &f->files.dataFileEntry, KX_RECORD_DRAWING);
        return 1;
    });
}

int kx_folio_get_block_description(kx_block_description** out, kx_folio* folio) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        *out = Lend(folio, &f->dlTable, KX_RECORD_BLOCK_DESCRIPTION);
        return 1;
    });
}

int kx_folio_find_drawing(kx_drawing** out, kx_folio* folio, const char* number, const char* page) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        BcStFtInfo* found = nullptr;
        const int result = ByNumber(
            number, page, [&](const std::wstring& n, const std::wstring& p) { return f->FindFt(found, n, p); },
            [&](const std::wstring& n) { return f->FindFt(found, n); });
        if (result == 1) *out = Lend(folio, found, KX_RECORD_DRAWING);
        return result;
    });
}

int kx_folio_add_drawing(kx_drawing** out, kx_folio* folio) {
    return On<BcStTtInfo>(folio, KX_RECORD_FOLIO, [&](BcStTtInfo& f) {
        return AddTo(out, folio, f.files, KX_RECORD_DRAWING);
    });
}

int kx_folio_remove_drawing(kx_folio* folio, int index) {
    return On<BcStTtInfo>(folio, KX_RECORD_FOLIO, [&](BcStTtInfo& f) {
        return RemoveFrom(folio, f.files, index);
    });
}

int kx_folio_insert_drawing(kx_folio* folio, int position, const kx_drawing* drawing) {
    return Guard([&] {
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        const BcStFtInfo* d = Need<BcStFtInfo>(drawing, KX_RECORD_DRAWING);
        if (!d) return KX_ERROR;
        // A copy first: the drawing may be one of this folio's, which the insert moves.
        const BcStFtInfo entry = *d;
        Moved(folio);
        return FileCall([&] { return f->InsFt(position, entry); });
    });
}

int kx_folio_delete_drawing(kx_folio* folio, const char* number, const char* page) {
    return Guard([&] {
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        return ByNumber(
            number, page,
            [&](const std::wstring& n, const std::wstring& p) {
                Moved(folio);
                return FileCall([&] { return f->DelFtByNumber(n, p); });
            },
            [&](const std::wstring& n) {
                Moved(folio);
                return FileCall([&] { return f->DelFtByNumber(n); });
            });
    });
}

int kx_folio_drawing_paths(kx_strings** out, const kx_folio* folio) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        if (!f) return KX_ERROR;
        BcStStringArray paths;
        const int result = FileCall([&] { return f->GetAllDwgFileName(paths); });
        return ToStrings(out, paths, result);
    });
}

int kx_folio_file_numbers(kx_strings** out, const kx_folio* folio, const char* electronic_file_name) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        BcStTtInfo* f = Need<BcStTtInfo>(folio, KX_RECORD_FOLIO);
        std::wstring name;
        if (!f || !In(electronic_file_name, name)) return KX_ERROR;
        BcStStringArray numbers;
        const int result = FileCall([&] { return f->GetAllFileNumberByDwgFile(numbers, name); });
        return ToStrings(out, numbers, result);
    });
}

// ---- Drawing ----

int kx_drawing_new(kx_drawing** out) {
    return Guard([&] { return MakeRoot<BcStFtInfo>(out, KX_RECORD_DRAWING); });
}

int kx_drawing_init(kx_drawing* drawing, const char* data_file_path, const char* name_trans_context) {
    return Bind<BcStFtInfo>(drawing, KX_RECORD_DRAWING, data_file_path, name_trans_context);
}

int kx_drawing_read(kx_drawing* drawing) {
    return ReadAgain<BcStFtInfo>(drawing, KX_RECORD_DRAWING);
}

int kx_drawing_write(kx_drawing* drawing) {
    return Write<BcStFtInfo>(drawing, KX_RECORD_DRAWING);
}

#define KX_DRAWING_PART(function, member, type_)                      \
    int function(kx_record** out, kx_drawing* drawing) {              \
        return Guard([&] {                                            \
            if (out == nullptr) return NullOut();                     \
            BcStFtInfo* d = Need<BcStFtInfo>(drawing, KX_RECORD_DRAWING); \
            if (!d) return KX_ERROR;                                  \
            *out = Lend(drawing, &d->member, type_);                  \
            return 1;                                                 \
        });                                                           \
    }
KX_DRAWING_PART(kx_drawing_get_frame, tkData, KX_RECORD_FRAME)
KX_DRAWING_PART(kx_drawing_get_stamp, tc, KX_RECORD_STAMP)
KX_DRAWING_PART(kx_drawing_get_equipment, sbTable, KX_RECORD_EQUIPMENT_LIST)
KX_DRAWING_PART(kx_drawing_get_materials, clTable, KX_RECORD_MATERIAL_LIST)
#undef KX_DRAWING_PART

// ---- Title frame ----

int kx_frame_read(kx_frame* frame) {
    return ReadAgain<BcStTkData>(frame, KX_RECORD_FRAME);
}

int kx_frame_write(kx_frame* frame) {
    return Write<BcStTkData>(frame, KX_RECORD_FRAME);
}

// ---- Title stamp ----

int kx_stamp_read(kx_stamp* stamp) {
    return ReadAgain<BcStTc>(stamp, KX_RECORD_STAMP);
}

int kx_stamp_write(kx_stamp* stamp) {
    return Write<BcStTc>(stamp, KX_RECORD_STAMP);
}

int kx_stamp_item_count(const kx_stamp* stamp) {
    return On<BcStTc>(stamp, KX_RECORD_STAMP, [&](BcStTc& s) { return s.GetSize(); });
}

int kx_stamp_get_item(kx_stamp_item** out, kx_stamp* stamp, int index) {
    return On<BcStTc>(stamp, KX_RECORD_STAMP, [&](BcStTc& s) {
        return LendAt(out, stamp, s, index, KX_RECORD_STAMP_ITEM);
    });
}

int kx_stamp_find_item(kx_stamp_item** out, kx_stamp* stamp, const char* name) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        BcStTc* s = Need<BcStTc>(stamp, KX_RECORD_STAMP);
        std::wstring n;
        if (!s || !In(name, n)) return KX_ERROR;
        for (BcStTcValue& item : *s) {
            if (kestrix::EqualsNoCase(item.item, n)) {
                *out = Lend(stamp, &item, KX_RECORD_STAMP_ITEM);
                return 1;
            }
        }
        return 0;
    });
}

int kx_stamp_add_item(kx_stamp_item** out, kx_stamp* stamp, const char* name) {
    return Guard([&] {
        BcStTc* s = Need<BcStTc>(stamp, KX_RECORD_STAMP);
        std::wstring n;
        if (!s || !In(name, n)) return KX_ERROR;
        kx_record* item = nullptr;
        const int at = AddTo(&item, stamp, *s, KX_RECORD_STAMP_ITEM);
        (*s)[at].item = std::move(n);
        if (out != nullptr) *out = item;
        return at;
    });
}

int kx_stamp_remove_item(kx_stamp* stamp, int index) {
    return On<BcStTc>(stamp, KX_RECORD_STAMP, [&](BcStTc& s) { return RemoveFrom(stamp, s, index); });
}

int kx_stamp_get_page_number(const char** out, const kx_stamp* stamp) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        const BcStTc* s = Need<BcStTc>(stamp, KX_RECORD_STAMP);
        if (!s) return KX_ERROR;
        *out = Out(s->GetPageNumber());
        return 1;
    });
}

int kx_stamp_item_person_count(const kx_stamp_item* item) {
    return On<BcStTcValue>(item, KX_RECORD_STAMP_ITEM, [&](BcStTcValue& v) { return v.persons.GetSize(); });
}

int kx_stamp_item_get_person(kx_person** out, kx_stamp_item* item, int index) {
    return On<BcStTcValue>(item, KX_RECORD_STAMP_ITEM, [&](BcStTcValue& v) {
        return LendAt(out, item, v.persons, index, KX_RECORD_PERSON);
    });
}

int kx_stamp_item_add_person(kx_person** out, kx_stamp_item* item) {
    return On<BcStTcValue>(item, KX_RECORD_STAMP_ITEM, [&](BcStTcValue& v) {
        return AddTo(out, item, v.persons, KX_RECORD_PERSON);
    });
}

int kx_stamp_item_remove_person(kx_stamp_item* item, int index) {
    return On<BcStTcValue>(item, KX_RECORD_STAMP_ITEM, [&](BcStTcValue& v) {
        return RemoveFrom(item, v.persons, index);
    });
}

// ---- Lists and rows ----

int kx_list_read(kx_list* list) {
    return Guard([&] {
        return WithList(list, [&](auto& l) {
            Moved(list);
            return FileCall([&] { return l.GetDataFromFile(); });
        });
    });
}

int kx_list_write(kx_list* list) {
    return Guard([&] {
        return WithList(list, [&](auto& l) { return FileCall([&] { return l.WriteDataToFile(); }); });
    });
}

int kx_list_row_count(const kx_list* list) {
    return Guard([&] { return WithList(list, [](auto& l) { return l.rows.GetSize(); }); });
}

int kx_list_get_row(kx_row** out, kx_list* list, int index) {
    return Guard([&] {
        return WithList(list, [&](auto& l) { return LendAt(out, list, l.rows, index, KX_RECORD_ROW); });
    });
}

int kx_list_add_row(kx_row** out, kx_list* list) {
    return Guard([&] { return WithList(list, [&](auto& l) { return AddTo(out, list, l.rows, KX_RECORD_ROW); }); });
}

int kx_list_remove_row(kx_list* list, int index) {
    return Guard([&] { return WithList(list, [&](auto& l) { return RemoveFrom(list, l.rows, index); }); });
}

int kx_list_column_count(const kx_list* list) {
    return Guard([&] { return WithList(list, [](auto& l) { return l.rows.columnNames.GetSize(); }); });
}

int kx_list_get_column_name(const char** out, const kx_list* list, int index) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        return WithList(list, [&](auto& l) {
            if (!InRange(index, l.rows.columnNames.GetSize())) return KX_ERROR;
            *out = Out(l.rows.columnNames[index]);
            return 1;
        });
    });
}

int kx_list_set_column_name(kx_list* list, int index, const char* name) {
    return Guard([&] {
        return WithList(list, [&](auto& l) {
            std::wstring n;
            if (!In(name, n)) return KX_ERROR;
            if (index < 0) return Fail(KX_CAUSE_ARGUMENT, "the index is negative");
            l.rows.columnNames.SetAtGrow(index, n);
            return 1;
        });
    });
}

int kx_list_set_column_count(kx_list* list, int count) {
    return Guard([&] {
        return WithList(list, [&](auto& l) {
            if (count < 0) return Fail(KX_CAUSE_ARGUMENT, "the count is negative");
            l.rows.columnNames.SetSize(count);
            return 1;
        });
    });
}

int kx_list_column_index(const kx_list* list, const char* name) {
    return Guard([&] {
        return WithList(list, [&](auto& l) {
            std::wstring n;
            if (!In(name, n)) return KX_ERROR;
            const BcStStringArray& names = l.rows.columnNames;
            for (int i = 0; i < names.GetSize(); ++i)
                if (names[i] == n) return i;
            return -1;
        });
    });
}

int kx_row_value_count(const kx_row* row) {
    return On<BcStRowData>(row, KX_RECORD_ROW, [&](BcStRowData& r) { return r.values.GetSize(); });
}

int kx_row_get_value(const char** out, const kx_row* row, int index) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        const BcStRowData* r = Need<BcStRowData>(row, KX_RECORD_ROW);
        if (!r) return KX_ERROR;
        if (index < 0) return Fail(KX_CAUSE_ARGUMENT, "the index is negative");
        *out = Out(index < r->values.GetSize() ? r->values[index] : std::wstring());
        return 1;
    });
}

int kx_row_set_value(kx_row* row, int index, const char* value) {
    return Guard([&] {
        BcStRowData* r = Need<BcStRowData>(row, KX_RECORD_ROW);
        std::wstring v;
        if (!r || !In(value, v)) return KX_ERROR;
        if (index < 0) return Fail(KX_CAUSE_ARGUMENT, "the index is negative");
        r->values.SetAtGrow(index, v);
        return 1;
    });
}

int kx_row_set_value_count(kx_row* row, int count) {
    return Guard([&] {
        BcStRowData* r = Need<BcStRowData>(row, KX_RECORD_ROW);
        if (!r) return KX_ERROR;
        if (count < 0) return Fail(KX_CAUSE_ARGUMENT, "the count is negative");
        r->values.SetSize(count);
        return 1;
    });
}

int kx_list_get_cells(const char** out, size_t* out_length, const kx_list* list) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        return WithList(list, [&](auto& l) {
            Texts texts;
            for (const BcStRowData& row : l.rows) {
                texts.AddNumber(row.values.GetSize());
                for (const std::wstring& value : row.values)
                    if (!texts.Add(value)) return KX_ERROR;
            }
            *out = texts.Out(out_length);
            return l.rows.GetSize();
        });
    });
}

// ---- Many children in one call ----

int kx_record_get_children(kx_record* const** out, const char** out_values, size_t* out_length, kx_record* record) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        thread_local std::vector<kx_record*> lent;
        lent.clear();
        const auto lendAll = [&](auto& array, int type) {
            lent.reserve(static_cast<std::size_t>(array.GetSize()));
            for (auto& child : array) lent.push_back(Lend(record, &child, type));
            if (out_values != nullptr) {
                Texts texts;
                for (const auto& child : array)
                    if (AddValues(texts, type, &child) != 1) return KX_ERROR;
                *out_values = texts.Out(out_length);
            }
            *out = lent.data();
            return static_cast<int>(lent.size());
        };
        if (record == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the handle is NULL");
        switch (record->type) {
        case KX_RECORD_FOLIO: {
            BcStTtInfo* f = Need<BcStTtInfo>(record, KX_RECORD_FOLIO);
            return f ? lendAll(f->files, KX_RECORD_DRAWING) : KX_ERROR;
        }
        case KX_RECORD_STAMP: {
            BcStTc* s = Need<BcStTc>(record, KX_RECORD_STAMP);
            return s ? lendAll(*s, KX_RECORD_STAMP_ITEM) : KX_ERROR;
        }
        case KX_RECORD_STAMP_ITEM: {
            BcStTcValue* v = Need<BcStTcValue>(record, KX_RECORD_STAMP_ITEM);
            return v ? lendAll(v->persons, KX_RECORD_PERSON) : KX_ERROR;
        }
        case KX_RECORD_EQUIPMENT_LIST:
        case KX_RECORD_MATERIAL_LIST:
            return WithList(record, [&](auto& l) { return lendAll(l.rows, KX_RECORD_ROW); });
        default:
            if (!Need(record, record->type)) return KX_ERROR;
            return Fail(KX_CAUSE_ARGUMENT, "the record has no array of children");
        }
    });
}

int kx_drawing_get_tree(kx_record* const** out, const char** out_values, size_t* out_length, kx_drawing* drawing) {
    return Guard([&] {
        if (out == nullptr || out_values == nullptr) return NullOut();
        *out = nullptr;
        BcStFtInfo* d = Need<BcStFtInfo>(drawing, KX_RECORD_DRAWING);
        if (!d) return KX_ERROR;
        thread_local std::vector<kx_record*> lent;
        lent.clear();
        Texts texts;
        // Lends child below parent and appends its fields; its handle is returned for its own children.
        const auto add = [&](kx_record* parent, auto& child, int type) -> kx_record* {
            kx_record* h = Lend(parent, &child, type);
            lent.push_back(h);
            return AddValues(texts, type, &child) == 1 ? h : nullptr;
        };
        if (!add(drawing, d->tkData, KX_RECORD_FRAME)) return KX_ERROR;
        kx_record* stamp = Lend(drawing, &d->tc, KX_RECORD_STAMP);
        lent.push_back(stamp);
        texts.AddNumber(d->tc.GetSize());
        for (BcStTcValue& item : d->tc) {
            kx_record* h = add(stamp, item, KX_RECORD_STAMP_ITEM);
            if (!h) return KX_ERROR;
            texts.AddNumber(item.persons.GetSize());
            for (auto& person : item.persons)
                if (!add(h, person, KX_RECORD_PERSON)) return KX_ERROR;
        }
        const auto addList = [&](auto& list, int type) {
            kx_record* h = add(drawing, list, type);
            if (!h) return false;
            texts.AddNumber(list.rows.columnNames.GetSize());
            for (const std::wstring& name : list.rows.columnNames)
                if (!texts.Add(name)) return false;
            texts.AddNumber(list.rows.GetSize());
            for (BcStRowData& row : list.rows) {
                if (!add(h, row, KX_RECORD_ROW)) return false;
                texts.AddNumber(row.values.GetSize());
                for (const std::wstring& value : row.values)
                    if (!texts.Add(value)) return false;
            }
            return true;
        };
        if (!addList(d->sbTable, KX_RECORD_EQUIPMENT_LIST) || !addList(d->clTable, KX_RECORD_MATERIAL_LIST))
            return KX_ERROR;
        *out_values = texts.Out(out_length);
        *out = lent.data();
        return static_cast<int>(lent.size());
    });
}

// ---- Block description ----

int kx_block_description_new(kx_block_description** out) {
    return Guard([&] { return MakeRoot<BcStDlTable>(out, KX_RECORD_BLOCK_DESCRIPTION); });
}

int kx_block_description_init(kx_block_description* table, const char* file_path) {
    return Guard([&] {
        BcStDlTable* t = Need<BcStDlTable>(table, KX_RECORD_BLOCK_DESCRIPTION);
        std::wstring path;
        if (!t || !In(file_path, path)) return KX_ERROR;
        t->Init(path);
        return 1;
    });
}

int kx_block_description_read(kx_block_description* table) {
    return ReadAgain<BcStDlTable>(table, KX_RECORD_BLOCK_DESCRIPTION);
}

int kx_block_description_write(kx_block_description* table) {
    return Write<BcStDlTable>(table, KX_RECORD_BLOCK_DESCRIPTION);
}

// ---- Selection files ----

int kx_selection_new(kx_selection** out) {
    return Guard([&] { return MakeRoot<BcStParaGet>(out, KX_RECORD_SELECTION); });
}

int kx_selection_read(kx_selection* selection, int kind, const char* path) {
    return Guard([&] {
        BcStParaGet* s = Need<BcStParaGet>(selection, KX_RECORD_SELECTION);
        std::wstring p;
        if (!s || !In(path, p, true)) return KX_ERROR;
        return WithSelectionList(*s, kind, [&](auto&, int, auto read) {
            Moved(selection);
            return FileCall([&] { return (s->*read)(p); });
        });
    });
}

int kx_selection_count(const kx_selection* selection, int kind) {
    return Guard([&] {
        BcStParaGet* s = Need<BcStParaGet>(selection, KX_RECORD_SELECTION);
        if (!s) return KX_ERROR;
        return WithSelectionList(*s, kind, [](auto& items, int, auto) { return items.GetSize(); });
    });
}

int kx_selection_get_item(kx_selection_item** out, kx_selection* selection, int kind, int index) {
    return Guard([&] {
        BcStParaGet* s = Need<BcStParaGet>(selection, KX_RECORD_SELECTION);
        if (!s) return KX_ERROR;
        return WithSelectionList(*s, kind,
                                 [&](auto& items, int type, auto) {
                                     return LendAt(out, selection, items, index, type);
                                 });
    });
}

// ---- Host lock ----

int kx_lock_new(kx_lock** out, const char* path) {
    return Guard([&] {
        if (out == nullptr) return NullOut();
        *out = nullptr;
        std::wstring p;
        if (!In(path, p)) return KX_ERROR;
        auto lock = std::make_unique<kx_lock>();
        lock->lock = std::make_unique<BcStDataFileLock>(p);
        TakeLibraryCause();
        const int held = lock->lock->IsLocked();
        *out = lock.release();
        return held;
    });
}

int kx_lock_is_locked(const kx_lock* lock) {
    return Guard([&] { return lock ? lock->lock->IsLocked() : Fail(KX_CAUSE_ARGUMENT, "the lock is NULL"); });
}

int kx_lock_made_file(const kx_lock* lock) {
    return Guard([&] { return lock ? lock->lock->MadeFile() : Fail(KX_CAUSE_ARGUMENT, "the lock is NULL"); });
}

void kx_lock_free(kx_lock* lock) { delete lock; }

}  // extern "C"
