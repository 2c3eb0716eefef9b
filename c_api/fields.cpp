// Fields by name: the listing bindings are generated from, and get and set by kind, both
// walking the table of fields.
#include "c_api/handles.h"
#include "fields/field_table.h"

#include <type_traits>
#include <vector>

namespace kestrix::capi {

namespace {

using fields::Field;
using fields::FieldsOf;
using fields::Kind;

// True for record types that have a table of rows. The others still pass through WithType; the if
// constexpr tests below then give them an empty listing, no values and no field of any name.
template <class T>
concept HasFields = requires { fields::table::Of<T>::rows; };

// Calls f with a T* typed null for the C++ type of records of type type; KX_ERROR (the cause
// recorded) for an unknown type.
template <class F>
int WithType(int type, F&& f) {
    // The pointer carries a type and no object, so f must not dereference it. f is instantiated
    // for every case, which means its body has to compile for all these types and return an int. A
    // new record type is reached by the functions below only once it has a case here.
    switch (type) {
    case KX_RECORD_FOLIO: return f(static_cast<BcStTtInfo*>(nullptr));
    case KX_RECORD_DRAWING: return f(static_cast<BcStFtInfo*>(nullptr));
    case KX_RECORD_FRAME: return f(static_cast<BcStTkData*>(nullptr));
    case KX_RECORD_STAMP: return f(static_cast<BcStTc*>(nullptr));
    case KX_RECORD_STAMP_ITEM: return f(static_cast<BcStTcValue*>(nullptr));
    case KX_RECORD_PERSON: return f(static_cast<BcStPerson*>(nullptr));
    case KX_RECORD_EQUIPMENT_LIST: return f(static_cast<BcStSbTable*>(nullptr));
    case KX_RECORD_MATERIAL_LIST: return f(static_cast<BcStClTable*>(nullptr));
    case KX_RECORD_ROW: return f(static_cast<BcStRowData*>(nullptr));
    case KX_RECORD_BLOCK_DESCRIPTION: return f(static_cast<BcStDlTable*>(nullptr));
    case KX_RECORD_SELECTION: return f(static_cast<BcStParaGet*>(nullptr));
    case KX_RECORD_EQUIPMENT_ITEM: return f(static_cast<BcStEqpMSelItem*>(nullptr));
    case KX_RECORD_PERSON_ITEM: return f(static_cast<BcStPersonSelItem*>(nullptr));
    case KX_RECORD_PROJECT_ITEM: return f(static_cast<BcStPrjCodeSelItem*>(nullptr));
    case KX_RECORD_DOC_TYPE_ITEM: return f(static_cast<BcStDocTypeSelItem*>(nullptr));
    case KX_RECORD_PBS_ITEM: return f(static_cast<BcStPBSSelItem*>(nullptr));
    case KX_RECORD_SPECIALITY_ITEM: return f(static_cast<BcStSpecSelItem*>(nullptr));
    case KX_RECORD_DEPARTMENT_ITEM: return f(static_cast<BcStDeptSelItem*>(nullptr));
    default: return Fail(KX_CAUSE_ARGUMENT, "no record type has this number");
    }
}

// The C numbers are mapped one by one, so reordering the C++ enumerators can't change what callers
// of the C interface see. The switches have no default, which lets a compiler warn about an
// enumerator left out; the 0 after them is for a value outside the enumeration.
int ToC(Kind k) {
    switch (k) {
    case Kind::kText: return KX_KIND_TEXT;
    case Kind::kInteger: return KX_KIND_INTEGER;
    case Kind::kReal: return KX_KIND_REAL;
    case Kind::kCode: return KX_KIND_CODE;
    }
    return 0;
}
int ToC(fields::Storage s) {
    switch (s) {
    case fields::Storage::kNone: return KX_STORED_NOT;
    case fields::Storage::kAttribute: return KX_STORED_ATTRIBUTE;
    case fields::Storage::kProperty: return KX_STORED_PROPERTY;
    }
    return 0;
}
int ToC(fields::RealFormat f) {
    switch (f) {
    case fields::RealFormat::kNone: return KX_REAL_NONE;
    case fields::RealFormat::kFixed6: return KX_REAL_FIXED6;
    case fields::RealFormat::kG4: return KX_REAL_G4;
    }
    return 0;
}
int ToC(fields::OnUnknown u) {
    switch (u) {
    case fields::OnUnknown::kTaken: return KX_UNKNOWN_TAKEN;
    case fields::OnUnknown::kNumberPrefix: return KX_UNKNOWN_NUMBER_PREFIX;
    case fields::OnUnknown::kKeepsField: return KX_UNKNOWN_KEEPS_FIELD;
    case fields::OnUnknown::kCodeZero: return KX_UNKNOWN_CODE_ZERO;
    }
    return 0;
}

// The listing of records of type T in C, with its texts in UTF-8, made once.
struct Listing {
    // The key pointers in infos point into the strings of keys, so a Listing may be moved, which
    // hands over the vectors' storage, but a copy would still point into its source. Entry i of
    // all three vectors belongs to row i of the table.
    std::vector<kx_field_info> infos;
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> codeTexts;
};

template <class T>
const Listing& ListingOf() {
    // Initialised on first use, once even when threads race for it, and kept until the program
    // ends. That is why the kx_field_ functions can hand out pointers into it that later calls
    // leave valid.
    static const Listing listing = [] {
        Listing l;
        if constexpr (HasFields<T>) {
            const auto rows = FieldsOf<T>();
            l.keys.reserve(rows.size());
            for (const Field<T>& f : rows) {
                l.keys.push_back(ToUtf8(f.key));
                std::vector<std::string> texts;
                // A list is pushed for each field, with codes or without, so that
                // kx_field_code_text can find it by the field's position in the table.
                for (const wchar_t* t : f.codes.texts) texts.push_back(ToUtf8(t));
                l.codeTexts.push_back(std::move(texts));
            }
            // A second pass, because c_str() may be taken only once the strings have stopped
            // moving: a vector that grows moves them, and a short string's characters move with
            // it.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Field<T>& f = rows[i];
                // The values follow the member order of kx_field_info. Fields that are not codes
                // report a count and a fallback of 0.
                l.infos.push_back({f.name, l.keys[i].c_str(), ToC(f.kind), ToC(f.storage), ToC(f.format),
                                   f.kind == Kind::kCode ? f.codes.count() : 0,
                                   f.kind == Kind::kCode ? f.codes.fallback : 0, ToC(f.onUnknown), f.label});
            }
        }
        return l;
    }();
    return listing;
}

// The field named name of records of type T, nullptr (the cause recorded) when T has none.
template <class T>
const Field<T>* FieldNamed(const char* name) {
    // Tested first because both the search and the message at the end read name.
    if (name == nullptr) {
        Fail(KX_CAUSE_ARGUMENT, "the field name is NULL");
        return nullptr;
    }
    if constexpr (HasFields<T>) {
        if (const Field<T>* f = fields::FindField<T>(name)) return f;
    }
    Fail(KX_CAUSE_ARGUMENT, std::string("the record has no field \"") + name + "\"");
    return nullptr;
}

// Runs use(record, field) on the field named name of the record behind h, after checking h.
template <class Use>
int WithField(const kx_record* h, const char* name, Use&& use) {
    // h is tested before WithType reads its type. A stale handle is then reported ahead of a wrong
    // field name, as Need runs before FieldNamed.
    if (h == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the handle is NULL");
    return WithType(h->type, [&](auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        // Passing the handle's own type makes the type test in Need hold by itself, so what
        // remains is the test for staleness. The cast to T fits because the same number chose T in
        // WithType.
        T* record = Need<T>(h, h->type);
        if (record == nullptr) return KX_ERROR;
        const Field<T>* f = FieldNamed<T>(name);
        if (f == nullptr) return KX_ERROR;
        return use(*record, *f);
    });
}

// wanted brings its article along, to read as a sentence: the field "x" is not a real number.
int WrongKind(const char* name, const char* wanted) {
    return Fail(KX_CAUSE_ARGUMENT, std::string("the field \"") + name + "\" is not " + wanted);
}

}  // namespace

// object must really be a record of this type, as the cast from void* checks nothing. Codes go in
// as their numbers, not their texts. After a failure the values added so far stay in the buffer,
// so the caller must not hand it out.
int AddValues(Texts& texts, int type, const void* object) {
    return WithType(type, [&](auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        if constexpr (HasFields<T>) {
            const T& r = *static_cast<const T*>(object);
            for (const Field<T>& f : FieldsOf<T>()) {
                switch (f.kind) {
                case Kind::kText:
                    if (!texts.Add(f.Text(r))) return KX_ERROR;
                    break;
                case Kind::kInteger:
                case Kind::kCode: texts.AddNumber(f.Integer(r)); break;
                case Kind::kReal: texts.AddReal(f.Real(r)); break;
                }
            }
        }
        return 1;
    });
}

}  // namespace kestrix::capi

using namespace kestrix::capi;

extern "C" {

// A known type without a table counts 0 fields, while an unknown type gives KX_ERROR.
int kx_field_count(int type) {
    return Guard([&] {
        return WithType(type, [](auto* typed) {
            return static_cast<int>(ListingOf<std::remove_pointer_t<decltype(typed)>>().infos.size());
        });
    });
}

const kx_field_info* kx_field_at(int type, int index) {
    const kx_field_info* found = nullptr;
    Guard([&] {
        return WithType(type, [&](auto* typed) {
            const auto& infos = ListingOf<std::remove_pointer_t<decltype(typed)>>().infos;
            // An index out of range leaves found null with no cause recorded, so a caller can walk
            // up from 0 until NULL. An unknown type also gives NULL, but with a cause.
            if (index >= 0 && static_cast<std::size_t>(index) < infos.size())
                found = &infos[static_cast<std::size_t>(index)];
            return 1;
        });
    });
    return found;
}

const kx_field_info* kx_field_find(int type, const char* name) {
    const kx_field_info* found = nullptr;
    Guard([&] {
        return WithType(type, [&](auto* typed) {
            // A NULL or unknown name gives NULL without a cause, unlike FieldNamed, which records
            // one.
            if (name == nullptr) return 0;
            for (const kx_field_info& info : ListingOf<std::remove_pointer_t<decltype(typed)>>().infos)
                if (std::string_view(info.name) == name) found = &info;
            return 1;
        });
    });
    return found;
}

const char* kx_field_code_text(int type, const char* name, int code) {
    const char* found = nullptr;
    Guard([&] {
        return WithType(type, [&](auto* typed) {
            using T = std::remove_pointer_t<decltype(typed)>;
            const Field<T>* f = FieldNamed<T>(name);
            // A name that is missing has its cause from FieldNamed; a field that exists but has no
            // codes gives NULL without one.
            if (f == nullptr || f->kind != Kind::kCode) return 0;
            if constexpr (HasFields<T>) {
                // f points into the table itself, so its distance from the first row is its index
                // in the listing.
                const auto& texts = ListingOf<T>().codeTexts[static_cast<std::size_t>(f - FieldsOf<T>().data())];
                // A code out of range takes the fallback's text: with three codes and a fallback
                // of 0, code 7 gives the text of code 0.
                const int at = code >= 0 && code < f->codes.count() ? code : f->codes.fallback;
                found = texts[static_cast<std::size_t>(at)].c_str();
            }
            return 1;
        });
    });
    return found;
}

int kx_record_get_text(const char** out, size_t* out_length, const kx_record* record, const char* field) {
    return Guard([&] {
        if (out == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the out-parameter is NULL");
        // No test of the kind here, unlike the typed getters: StoredText takes a field of any
        // kind. The result lies in the thread's buffer, which the next text handed out replaces.
        return WithField(record, field, [&](const auto& r, const auto& f) {
            *out = Out(kestrix::fields::StoredText(f, r), out_length);
            return 1;
        });
    });
}

int kx_record_get_values(const char** out, size_t* out_length, const kx_record* record) {
    return Guard([&] {
        if (out == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the out-parameter is NULL");
        // Needed before the next line, which reads record->type.
        if (record == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the handle is NULL");
        const void* r = Need(record, record->type);
        if (r == nullptr) return KX_ERROR;
        Texts texts;
        // out is set only after all values went in, so a refused value never leaves the caller
        // with part of a list.
        if (AddValues(texts, record->type, r) != 1) return KX_ERROR;
        *out = texts.Out(out_length);
        return 1;
    });
}

int kx_record_set_text(kx_record* record, const char* field, const char* value) {
    return Guard([&] {
        return WithField(record, field, [&](auto& r, const auto& f) {
            if (f.kind != Kind::kText) return WrongKind(f.name, "a text");
            // Converted into a local first, so that a NULL or malformed value leaves the field as
            // it was.
            std::wstring text;
            if (!In(value, text)) return KX_ERROR;
            *f.text(r) = std::move(text);
            return 1;
        });
    });
}

int kx_record_get_int(int* out, const kx_record* record, const char* field) {
    return Guard([&] {
        if (out == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the out-parameter is NULL");
        return WithField(record, field, [&](const auto& r, const auto& f) {
            // Codes count as integers here; kx_field_code_text turns the number into its text.
            if (f.kind != Kind::kInteger && f.kind != Kind::kCode) return WrongKind(f.name, "an integer or a code");
            *out = f.Integer(r);
            return 1;
        });
    });
}

int kx_record_set_int(kx_record* record, const char* field, int value) {
    return Guard([&] {
        return WithField(record, field, [&](auto& r, const auto& f) {
            // The number is stored as given, with no comparison against the count of codes.
            if (f.kind != Kind::kInteger && f.kind != Kind::kCode) return WrongKind(f.name, "an integer or a code");
            *f.integer(r) = value;
            return 1;
        });
    });
}

int kx_record_get_real(double* out, const kx_record* record, const char* field) {
    return Guard([&] {
        if (out == nullptr) return Fail(KX_CAUSE_ARGUMENT, "the out-parameter is NULL");
        return WithField(record, field, [&](const auto& r, const auto& f) {
            // Integer fields are refused, not widened to double.
            if (f.kind != Kind::kReal) return WrongKind(f.name, "a real number");
            *out = f.Real(r);
            return 1;
        });
    });
}

int kx_record_set_real(kx_record* record, const char* field, double value) {
    return Guard([&] {
        return WithField(record, field, [&](auto& r, const auto& f) {
            if (f.kind != Kind::kReal) return WrongKind(f.name, "a real number");
            *f.real(r) = value;
            return 1;
        });
    });
}

}  // extern "C"
