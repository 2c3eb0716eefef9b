/**
 * @file
 * The C interface of Kestrix: the same library, reachable from C, from C++ built with any
 * compiler or C++ runtime, and from any language's foreign-function layer (Python's ctypes,
 * .NET's P/Invoke). It calls the same records as the C++ classes and has no behaviour of its
 * own; read the C++ headers for what a read or a write does to the data file.
 *
 * Stability rules:
 * - Every type is opaque (a handle) or a struct the library owns and hands out by pointer;
 *   no struct is ever allocated by the caller, so the library may append members to them.
 * - Functions are only ever added; an existing one keeps its name, parameters and meaning.
 *   Enumerators and field names are only ever added, with new numbers.
 * - KX_ABI_VERSION (and kx_abi_version(), the loaded library's) goes up when anything is
 *   added; a change that could break a host built against an older header never happens
 *   within a major version of the library.
 * - No C++ type, no exception and no memory the caller must free with its own allocator
 *   crosses this interface: what the library allocates, the library frees (kx_*_free).
 *
 * Conventions:
 * - Text is UTF-8, NUL-terminated, both ways; paths too. A text that is not valid UTF-8 is
 *   refused (KX_CAUSE_ARGUMENT).
 * - A call that can fail returns an int and puts its out-parameters first, then the handle
 *   it works on, then the rest. Results are what the C++ call gives (1 or 0, a count, -1 for a
 *   query that cannot tell). KX_ERROR (-2) is the C interface's own failure: the C++ call
 *   raised (its exception is caught here and becomes a cause), or the call was misused (a null
 *   handle, an index out of range, a field name the record does not have, a field of another
 *   kind, a handle whose record is gone). After 0, -1 or KX_ERROR, kx_last_error() says why.
 * - A text handed out (const char**) is owned by the library and stays valid until this
 *   thread's next kx_ call (kx_last_error and the field listing excepted); copy it to keep it.
 *   Texts of the field listing and of kx_version live as long as the library.
 * - Handles are not safe to use from two threads at once; separate handles are.
 *
 * Handles: every record is a kx_record. The named types below are the same type, named for
 * what a function expects; a function given a record of another type answers KX_ERROR.
 * A root (a folio, a stand-alone drawing, a block description, a selection) is made by its
 * kx_*_new and freed by kx_record_free. A child (a drawing of a folio, its frame, its stamp,
 * a stamp item, a person, a list, a row) is lent by its parent: never free it (kx_record_free
 * ignores it). A child stays valid while its root lives and the arrays above it keep their
 * length and are not read again: a read, an add or a remove on its parent (or above) makes
 * it stale, and a stale handle answers KX_ERROR (KX_CAUSE_STALE_HANDLE) instead of reaching
 * freed memory; fetch it again. A child of a freed root must not be used.
 */
#ifndef KESTRIX_C_API_H
#define KESTRIX_C_API_H

#include <stddef.h>

/** @def KX_API
 * Marks a function of the C interface: exported from the kestrix library (imported by a
 * host on Windows) under its plain name. */
#if defined(_WIN32)
#  if defined(KESTRIX_STATIC)
#    define KX_API
#  elif defined(KESTRIX_BUILD)
#    define KX_API __declspec(dllexport)
#  else
#    define KX_API __declspec(dllimport)
#  endif
#else
#  define KX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The version of this header's interface; see kx_abi_version. */
#define KX_ABI_VERSION 3

/** The result of a call the C interface refused or whose C++ call raised; kx_last_error says why. */
#define KX_ERROR (-2)

/** The position kx_folio_insert_drawing takes for the folio's front. */
#define KX_INSERT_AT_FRONT (-65535)
/** The position kx_folio_insert_drawing takes for the folio's end. */
#define KX_INSERT_AT_END (-65534)

/** A record of the library (see the file text for roots and children). */
typedef struct kx_record kx_record;
/** A folio: the drawing set and its drawings (a root). */
typedef kx_record kx_folio;
/** A drawing entry of a folio (a child), or a stand-alone one made by kx_drawing_new (a root). */
typedef kx_record kx_drawing;
/** The title frame settings of a drawing (a child). */
typedef kx_record kx_frame;
/** The title stamp of a drawing: its items (a child). */
typedef kx_record kx_stamp;
/** One item of a title stamp with its people (a child). */
typedef kx_record kx_stamp_item;
/** One person who signs a stamp item (a child). */
typedef kx_record kx_person;
/** The equipment or the material list of a drawing: its rows and column names (a child). */
typedef kx_record kx_list;
/** One row of a list: its identifiers and cell values (a child). */
typedef kx_record kx_row;
/** The block description, in a file of its own (a root, or the folio's, a child). */
typedef kx_record kx_block_description;
/** The lists read from the host's selection files (a root). */
typedef kx_record kx_selection;
/** One item of a selection list (a child). */
typedef kx_record kx_selection_item;

/** A list of texts a query answered, owned by the caller until kx_strings_free. */
typedef struct kx_strings kx_strings;
/** A held lock on a data file, until kx_lock_free. */
typedef struct kx_lock kx_lock;

/** The kinds of record, as kx_record_get_type answers and the field listing takes them. */
typedef enum kx_record_type {
    KX_RECORD_FOLIO = 1,              /**< the folio */
    KX_RECORD_DRAWING = 2,            /**< a drawing entry */
    KX_RECORD_FRAME = 3,              /**< a drawing's title frame settings */
    KX_RECORD_STAMP = 4,              /**< a drawing's title stamp (no fields: its items) */
    KX_RECORD_STAMP_ITEM = 5,         /**< a title stamp item */
    KX_RECORD_PERSON = 6,             /**< a person of a stamp item */
    KX_RECORD_EQUIPMENT_LIST = 7,     /**< a drawing's equipment list */
    KX_RECORD_ROW = 8,                /**< a row of a list */
    KX_RECORD_BLOCK_DESCRIPTION = 9,  /**< the block description */
    KX_RECORD_SELECTION = 10,         /**< the selection lists (no fields: its items) */
    KX_RECORD_EQUIPMENT_ITEM = 11,    /**< a selection item: equipment or material */
    KX_RECORD_PERSON_ITEM = 12,       /**< a selection item: a person */
    KX_RECORD_PROJECT_ITEM = 13,      /**< a selection item: a project code entry */
    KX_RECORD_DOC_TYPE_ITEM = 14,     /**< a selection item: a document type */
    KX_RECORD_PBS_ITEM = 15,          /**< a selection item: a PBS entry */
    KX_RECORD_SPECIALITY_ITEM = 16,   /**< a selection item: a speciality */
    KX_RECORD_DEPARTMENT_ITEM = 17,   /**< a selection item: a department */
    KX_RECORD_MATERIAL_LIST = 18      /**< a drawing's material list */
} kx_record_type;

/** The kinds of selection file, one list each (the record type of its items beside). */
typedef enum kx_selection_kind {
    KX_SELECTION_EQUIPMENT = 1,   /**< "EQPMSEL", items KX_RECORD_EQUIPMENT_ITEM */
    KX_SELECTION_PERSON = 2,      /**< "PERSONSEL", items KX_RECORD_PERSON_ITEM */
    KX_SELECTION_PROJECT = 3,     /**< "PRJCODESEL", items KX_RECORD_PROJECT_ITEM */
    KX_SELECTION_DOC_TYPE = 4,    /**< "DOCTYPESEL", items KX_RECORD_DOC_TYPE_ITEM */
    KX_SELECTION_PBS = 5,         /**< "PBSSEL", items KX_RECORD_PBS_ITEM */
    KX_SELECTION_SPECIALITY = 6,  /**< "SPECSEL", items KX_RECORD_SPECIALITY_ITEM */
    KX_SELECTION_DEPARTMENT = 7   /**< "DEPTSEL", items KX_RECORD_DEPARTMENT_ITEM */
} kx_selection_kind;

/** Why the last failing call of this thread failed. Below 100 the library's own causes (the
 * C++ BcStFailure, with the same numbers); from 100 the C interface's. */
typedef enum kx_cause {
    KX_CAUSE_NONE = 0,                 /**< nothing recorded: the call did not fail */
    KX_CAUSE_NO_SUCH_FILE = 1,         /**< the file (or its folder) is not there */
    KX_CAUSE_LOCKED = 2,               /**< another program or thread held the file locked for longer than the wait */
    KX_CAUSE_NOT_READABLE = 3,         /**< the file could not be read */
    KX_CAUSE_NOT_WELL_FORMED = 4,      /**< the file is not well-formed XML (line and column say where) */
    KX_CAUSE_NOT_DATA_FILE = 5,        /**< well-formed XML, but not a data file (or another root than the record's) */
    KX_CAUSE_CHANGED_SINCE_READ = 6,   /**< the part the write would replace changed since the record's read */
    KX_CAUSE_DISK_REFUSED = 7,         /**< the disk refused the write (full, a quota, an I/O error) */
    KX_CAUSE_PATH_REFUSED = 8,         /**< the path is refused (empty, a folder, a link loop, too long) */
    KX_CAUSE_TOO_MANY_DRAWINGS = 9,    /**< the folio holds more drawings than the library reads or writes */
    KX_CAUSE_NOT_WRITABLE = 10,        /**< the file may not be written */
    KX_CAUSE_OTHER = 11,               /**< another failure of the library (out of memory, for one) */
    KX_CAUSE_REPLACED_UNREADABLE = 12, /**< a notice after success: a write replaced a file that was no XML the library reads; the message names the copy that keeps its bytes */
    KX_CAUSE_DUPLICATE_GUID = 13,      /**< the folio already holds a drawing with this GUID */
    KX_CAUSE_NO_FOLIO = 14,            /**< a data file without the folio element (or its files element) the call needs */
    KX_CAUSE_INCOMPLETE_RECORD = 15,   /**< the record lacks what the call needs: a GUID or a drawing title */
    KX_CAUSE_NO_SUCH_RECORD = 16,      /**< no such record: no drawing of that GUID or number, no title frame, stamp or list of the drawing */
    KX_CAUSE_USES_DTD_ENTITIES = 17,   /**< well-formed XML that refers to entities its document type declaration declares, which the library does not read */
    KX_CAUSE_READ_ONLY_FILE_SYSTEM = 18, /**< the file (or its folder) is on a file system mounted read-only (or a write-protected disk) */
    KX_CAUSE_XML = 100,                /**< the call raised an XML error: a name or text XML cannot carry, or another parser failure (xml_code says which) */
    KX_CAUSE_ARGUMENT = 101,           /**< the call was misused: a null handle or text, an index out of range, an unknown field, a field of another kind, text that is not UTF-8 */
    KX_CAUSE_STALE_HANDLE = 102        /**< the handle's record is gone (its parent was read again or its array changed length) */
} kx_cause;

/** The last failure of this thread, owned by the library (members are only ever appended). */
typedef struct kx_error {
    int cause;                     /**< a kx_cause */
    const char* message;           /**< the cause in plain words, one line of UTF-8 ("" for none) */
    int system_error;              /**< the system's error as an errno number, 0 for none */
    long long line;                /**< with KX_CAUSE_NOT_WELL_FORMED: the line of the fault, from 1 (0 unknown) */
    long long column;              /**< with KX_CAUSE_NOT_WELL_FORMED: the column in characters, from 1 (0 unknown) */
    long long waited_milliseconds; /**< with KX_CAUSE_LOCKED: how long the lock was waited for */
    const char* path;              /**< the file concerned, UTF-8 ("" for none) */
    unsigned int xml_code;         /**< with KX_CAUSE_XML: the 32-bit result code (0x80070057 a text or name XML cannot carry) */
} kx_error;

/** The kinds of field: how a field is got and set. */
typedef enum kx_kind {
    KX_KIND_TEXT = 1,     /**< text: kx_record_get_text / kx_record_set_text */
    KX_KIND_INTEGER = 2,  /**< a whole number: kx_record_get_int / kx_record_set_int */
    KX_KIND_REAL = 3,     /**< a real number: kx_record_get_real / kx_record_set_real */
    KX_KIND_CODE = 4      /**< a code 0..code_count-1 stored as its text: get and set as an integer, its texts from kx_field_code_text */
} kx_kind;

/** How a real field is written into the file. */
typedef enum kx_real_format {
    KX_REAL_NONE = 0,    /**< not a real field */
    KX_REAL_FIXED6 = 1,  /**< fixed with six decimals ("%f") */
    KX_REAL_G4 = 2       /**< at most four significant digits ("%.4g") */
} kx_real_format;

/** Where a field is stored. */
typedef enum kx_storage {
    KX_STORED_NOT = 0,        /**< kept in memory only (a flag for the write, a running total, a host's text) */
    KX_STORED_ATTRIBUTE = 1,  /**< as an attribute of the record's element */
    KX_STORED_PROPERTY = 2    /**< as a property of the record's property list */
} kx_storage;

/** What a read does with a stored value it does not know. */
typedef enum kx_on_unknown {
    KX_UNKNOWN_TAKEN = 0,           /**< text: any value is taken as it stands */
    KX_UNKNOWN_NUMBER_PREFIX = 1,   /**< a number: the value's leading number is taken, 0 when there is none */
    KX_UNKNOWN_KEEPS_FIELD = 2,     /**< a code: a text it does not list leaves the field as it was */
    KX_UNKNOWN_CODE_ZERO = 3        /**< a code: a text it does not list reads as code 0 */
} kx_on_unknown;

/** One field of a record, as the library's table of fields describes it; owned by the library
 * and valid as long as it is loaded (members are only ever appended). */
typedef struct kx_field_info {
    const char* name;       /**< the field's name, as the C++ member is named ("docTitle") */
    const char* key;        /**< the stored attribute or property key ("dDocTitle"), "" when not stored */
    int kind;               /**< a kx_kind */
    int storage;            /**< a kx_storage */
    int real_format;        /**< a kx_real_format (KX_REAL_NONE for other kinds) */
    int code_count;         /**< with KX_KIND_CODE: the number of codes (0..code_count-1), else 0 */
    int code_fallback;      /**< with KX_KIND_CODE: the code whose text a write stores for a code outside the range */
    int on_unknown;         /**< a kx_on_unknown */
    const char* label;      /**< a short English label for showing the field ("Title") */
} kx_field_info;

/* ---- Version, errors, module-wide settings ---- */

/** The loaded library's version, "major.minor.patch"; lives as long as the library. Never fails. */
KX_API const char* kx_version(void);
/** The loaded library's interface version (KX_ABI_VERSION of the header it was built with):
 * a host built against a header with a greater KX_ABI_VERSION may call functions this library
 * lacks. Never fails. */
KX_API int kx_abi_version(void);
/** The last failure of this thread: never NULL; cause KX_CAUSE_NONE when the thread's last
 * call that can fail did not (calls that cannot fail, kx_version, kx_abi_version, kx_strings_*
 * and the *_free calls, leave it as it was). Valid until this thread's next kx_ call other
 * than kx_last_error*. */
KX_API const kx_error* kx_last_error(void);
/** The cause of this thread's last failure (kx_last_error()->cause). Never fails. */
KX_API int kx_last_error_cause(void);
/** The message of this thread's last failure (kx_last_error()->message), never NULL. */
KX_API const char* kx_last_error_message(void);

/** 1 when path names a loadable data file, else 0 (also for an empty or NULL path), the cause
 * in kx_last_error. The file is not changed. */
KX_API int kx_is_xml_file_valid(const char* path);
/** Sets how long later operations of this process wait for a locked data file, in milliseconds
 * (0 tries once; default 30000), and returns the wait it replaces; a negative value changes
 * nothing. */
KX_API int kx_set_lock_wait(int milliseconds);
/** The message box: a function that shows one UTF-8 text and returns once it was seen; it
 * must return normally (no longjmp, no exception). */
typedef void (*kx_message_box_fn)(const char* text, void* user);
/** Installs fn (with user handed back to it) as the process's message box; NULL restores
 * the default (one line on standard error). Install it before other threads use the library.
 * 1, or KX_ERROR when the library could not install it. */
KX_API int kx_set_message_box(kx_message_box_fn fn, void* user);

/* ---- The table of fields ---- */

/** The number of fields of records of type type (0 for a type without fields), or KX_ERROR
 * for an unknown type. */
KX_API int kx_field_count(int type);
/** Field index of records of type type, NULL when either is out of range. */
KX_API const kx_field_info* kx_field_at(int type, int index);
/** The field named name (exactly, as kx_field_info.name) of records of type type, or NULL. */
KX_API const kx_field_info* kx_field_find(int type, const char* name);
/** The text that code stands for in the code field name of records of type type (what a write
 * stores for it: a code outside the range gives code_fallback's text), or NULL when the field
 * is not a code field. Lives as long as the library. */
KX_API const char* kx_field_code_text(int type, const char* name, int code);

/* ---- Any record ---- */

/** The record's kx_record_type, or KX_ERROR (a null or stale handle). */
KX_API int kx_record_get_type(const kx_record* record);
/** Frees a root and with it every child it lent. NULL and children are ignored. */
KX_API void kx_record_free(kx_record* record);

/** Sets *out to the text of field (any kind: a text as it stands, a number or code as the
 * write stores it) and *out_length (when not NULL) to its length in bytes: 1, or KX_ERROR.
 * The text is valid until this thread's next kx_ call. */
KX_API int kx_record_get_text(const char** out, size_t* out_length, const kx_record* record, const char* field);
/** Sets the text field to value (UTF-8): 1, or KX_ERROR (not a text field, not UTF-8). */
KX_API int kx_record_set_text(kx_record* record, const char* field, const char* value);
/** Sets *out to the integer or code field's value: 1, or KX_ERROR. */
KX_API int kx_record_get_int(int* out, const kx_record* record, const char* field);
/** Sets the integer or code field to value (a code outside the range is kept as given and
 * written as the field's code_fallback): 1, or KX_ERROR. */
KX_API int kx_record_set_int(kx_record* record, const char* field, int value);
/** Sets *out to the real field's value: 1, or KX_ERROR. */
KX_API int kx_record_get_real(double* out, const kx_record* record, const char* field);
/** Sets the real field to value: 1, or KX_ERROR. A write stores NaN as 0 and an infinity as
 * the largest finite number of its sign, as the C++ records do. */
KX_API int kx_record_set_real(kx_record* record, const char* field, double value);

/* ---- Many values in one call (for bindings, where every call costs) ---- */

/** Sets *out to every field of record in table order (kx_field_at's), each a NUL-terminated
 * UTF-8 text one after the other, and *out_length (when not NULL) to the length of them all in
 * bytes, the last NUL included (0 for a record type without fields). A text field is given as
 * it stands; an integer or code field as its integer in decimal, what kx_record_get_int gives;
 * a real field as the shortest decimal that reads back as the same double, what
 * kx_record_get_real gives ("nan", "inf", "-inf" for those). A text that holds a NUL of its own
 * is refused (KX_CAUSE_ARGUMENT), as it could not be told from the next. 1, or KX_ERROR. The
 * texts are valid until this thread's next kx_ call. */
KX_API int kx_record_get_values(const char** out, size_t* out_length, const kx_record* record);
/** Sets *out to every cell value of every row of list, row after row, as NUL-terminated UTF-8
 * texts one after the other: for each row first its number of cell values in decimal
 * (kx_row_value_count's), then that many values; *out_length (when not NULL) is the length of
 * it all in bytes, the last NUL included (0 for a list without rows). A value that holds a NUL
 * of its own is refused (KX_CAUSE_ARGUMENT). The number of rows, or KX_ERROR. Valid until this
 * thread's next kx_ call. */
KX_API int kx_list_get_cells(const char** out, size_t* out_length, const kx_list* list);
/** Lends every child in an array of record into *out, in order, as an array of handles owned
 * by the library: a folio's drawings, a stamp's items, a stamp item's people, a list's rows
 * (as kx_folio_get_drawing, kx_stamp_get_item, kx_stamp_item_get_person, kx_list_get_row lend
 * them one by one). When out_values is not NULL, sets it to every field of every child, child
 * after child, each child's as kx_record_get_values gives them, and *out_length (when not NULL)
 * to their length in bytes. The number of children (*out may then be NULL for 0), or KX_ERROR
 * for a record of another type. The array and the texts are valid until this thread's next
 * kx_ call; the handles as their lending says. */
KX_API int kx_record_get_children(kx_record* const** out, const char** out_values, size_t* out_length, kx_record* record);
/** Lends every record below drawing in one call, for a host that walks them all. *out is set to
 * an array of handles owned by the library, in this order: the frame, the stamp, each stamp item
 * followed by its people, the equipment list followed by its rows, the material list followed
 * by its rows (as kx_drawing_get_frame, kx_stamp_get_item, ... lend them one by one).
 * *out_values is set to NUL-terminated UTF-8 texts in the same order: the frame's fields; the
 * number of stamp items in decimal, then per item its fields, its number of people and each
 * person's fields; per list its fields, its number of column names, the names, its number of
 * rows, then per row its fields, its number of cell values and the values. Fields are as
 * kx_record_get_values gives them. *out_length (when not NULL) is the length of the texts in
 * bytes, the last NUL included. The number of handles, or KX_ERROR (a value holding a NUL of
 * its own is refused with KX_CAUSE_ARGUMENT). The array and the texts are valid until this
 * thread's next kx_ call; the handles as their lending says. Since interface version 3. */
KX_API int kx_drawing_get_tree(kx_record* const** out, const char** out_values, size_t* out_length, kx_drawing* drawing);

/* ---- Lists of texts ---- */

/** The number of texts in list (0 for NULL). */
KX_API int kx_strings_count(const kx_strings* list);
/** Text index of list, NULL when out of range; valid until the list is freed. */
KX_API const char* kx_strings_at(const kx_strings* list, int index);
/** Frees list; NULL is ignored. */
KX_API void kx_strings_free(kx_strings* list);

/* ---- Folio ---- */

/** Makes an empty folio (every field at its default, no drawings) into *out: 1, or KX_ERROR. */
KX_API int kx_folio_new(kx_folio** out);
/** Binds the folio, its drawings and its block description to the data file (Init); touches
 * no file. context may be NULL (empty). 1, or KX_ERROR. */
KX_API int kx_folio_init(kx_folio* folio, const char* data_file_path, const char* name_trans_context);
/** Reads the folio and all its drawings from its data file (GetDataFromFile): 1 or 0, or
 * KX_ERROR. Stales every child of the folio. */
KX_API int kx_folio_read(kx_folio* folio);
/** Writes the folio and all its drawings into its data file, saving it once (WriteDataToFile):
 * 1 when on disk, 0 (the file as it was), or KX_ERROR (a text XML cannot carry; nothing saved). */
KX_API int kx_folio_write(kx_folio* folio);
/** 1 when another process changed the data file since the folio read it, 0 when not, -1 when it
 * cannot tell (FileChangedSinceRead); KX_ERROR for a bad handle. */
KX_API int kx_folio_changed_since_read(const kx_folio* folio);
/** The number of drawings of the folio, or KX_ERROR. */
KX_API int kx_folio_drawing_count(const kx_folio* folio);
/** Lends drawing index of the folio into *out: 1, or KX_ERROR. */
KX_API int kx_folio_get_drawing(kx_drawing** out, kx_folio* folio, int index);
/** Lends the folio's data-file entry (the one a write fills) into *out: 1, or KX_ERROR. */
KX_API int kx_folio_get_data_file_entry(kx_drawing** out, kx_folio* folio);
/** Lends the folio's block description (its table, bound by kx_folio_init) into *out: 1, or KX_ERROR. */
KX_API int kx_folio_get_block_description(kx_block_description** out, kx_folio* folio);
/** Lends into *out the first drawing numbered number whose page has the index of page (FindFt);
 * page NULL splits number as a full file number ("ABC-1-2"). 1, 0 when none (*out NULL), or KX_ERROR. */
KX_API int kx_folio_find_drawing(kx_drawing** out, kx_folio* folio, const char* number, const char* page);
/** Appends a drawing at its defaults to the folio in memory (no file is touched) and lends it
 * into *out (may be NULL): its index, or KX_ERROR. Stales the folio's drawings. */
KX_API int kx_folio_add_drawing(kx_drawing** out, kx_folio* folio);
/** Removes drawing index from the folio in memory (no file is touched): 1, or KX_ERROR.
 * Stales the folio's drawings. */
KX_API int kx_folio_remove_drawing(kx_folio* folio, int index);
/** Inserts a copy of drawing (any drawing handle) at position (KX_INSERT_AT_FRONT,
 * KX_INSERT_AT_END, else an index as InsFt takes it) and writes the folio (InsFt):
 * 1 or 0, or KX_ERROR. Stales the folio's drawings. */
KX_API int kx_folio_insert_drawing(kx_folio* folio, int position, const kx_drawing* drawing);
/** Removes the first drawing with this number and page and writes the folio (DelFtByNumber);
 * page NULL splits number as a full file number. 1 or 0, or KX_ERROR. Stales the folio's drawings. */
KX_API int kx_folio_delete_drawing(kx_folio* folio, const char* number, const char* page);
/** The drawings' local paths as the data file holds them (GetAllDwgFileName) into a new list
 * *out: their count, -1 (*out NULL) when the file cannot tell, or KX_ERROR. */
KX_API int kx_folio_drawing_paths(kx_strings** out, const kx_folio* folio);
/** The file numbers of the file elements naming electronic_file_name
 * (GetAllFileNumberByDwgFile) into a new list *out: their count, -1 (*out NULL), or KX_ERROR. */
KX_API int kx_folio_file_numbers(kx_strings** out, const kx_folio* folio, const char* electronic_file_name);

/* ---- Drawing ---- */

/** Makes a stand-alone drawing entry at its defaults into *out (a root, for
 * kx_folio_insert_drawing or a drawing's own read and write): 1, or KX_ERROR. */
KX_API int kx_drawing_new(kx_drawing** out);
/** Binds the drawing and its four records to the data file (Init), with its docTitle and
 * fileGuid as they are now; context may be NULL. 1, or KX_ERROR. */
KX_API int kx_drawing_init(kx_drawing* drawing, const char* data_file_path, const char* name_trans_context);
/** Reads the drawing and its records by its fileGuid (GetDataFromFile): 1 or 0, or KX_ERROR.
 * Stales its children. */
KX_API int kx_drawing_read(kx_drawing* drawing);
/** Writes the drawing and, as its flags say, its records (WriteDataToFile): 1 or 0, or KX_ERROR. */
KX_API int kx_drawing_write(kx_drawing* drawing);
/** Lends the drawing's title frame settings into *out: 1, or KX_ERROR. */
KX_API int kx_drawing_get_frame(kx_frame** out, kx_drawing* drawing);
/** Lends the drawing's title stamp into *out: 1, or KX_ERROR. */
KX_API int kx_drawing_get_stamp(kx_stamp** out, kx_drawing* drawing);
/** Lends the drawing's equipment list into *out: 1, or KX_ERROR. */
KX_API int kx_drawing_get_equipment(kx_list** out, kx_drawing* drawing);
/** Lends the drawing's material list into *out: 1, or KX_ERROR. */
KX_API int kx_drawing_get_materials(kx_list** out, kx_drawing* drawing);

/* ---- Title frame ---- */

/** Reads the frame settings from the data file its drawing's Init bound (GetDataFromFile):
 * 1 or 0, or KX_ERROR. */
KX_API int kx_frame_read(kx_frame* frame);
/** Writes the frame settings and saves the data file (WriteDataToFile): 1 or 0, or KX_ERROR. */
KX_API int kx_frame_write(kx_frame* frame);

/* ---- Title stamp, its items and people ---- */

/** Reads the stamp's items (GetDataFromFile): 1 or 0, or KX_ERROR. Stales its items. */
KX_API int kx_stamp_read(kx_stamp* stamp);
/** Writes the stamp's items and saves the data file (WriteDataToFile): 1 or 0, or KX_ERROR. */
KX_API int kx_stamp_write(kx_stamp* stamp);
/** The number of items of the stamp, or KX_ERROR. */
KX_API int kx_stamp_item_count(const kx_stamp* stamp);
/** Lends item index of the stamp into *out: 1, or KX_ERROR. */
KX_API int kx_stamp_get_item(kx_stamp_item** out, kx_stamp* stamp, int index);
/** Lends into *out the first item named name (ignoring case): 1, 0 when none (*out NULL), or KX_ERROR. */
KX_API int kx_stamp_find_item(kx_stamp_item** out, kx_stamp* stamp, const char* name);
/** Appends an item named name (its other fields empty) and lends it into *out (may be NULL):
 * its index, or KX_ERROR. Stales the stamp's items. */
KX_API int kx_stamp_add_item(kx_stamp_item** out, kx_stamp* stamp, const char* name);
/** Removes item index of the stamp with its people: 1, or KX_ERROR. Stales the stamp's items. */
KX_API int kx_stamp_remove_item(kx_stamp* stamp, int index);
/** Sets *out to the value of the stamp's first "页次" item, "" when none (GetPageNumber): 1, or KX_ERROR. */
KX_API int kx_stamp_get_page_number(const char** out, const kx_stamp* stamp);
/** The number of people of the stamp item, or KX_ERROR. */
KX_API int kx_stamp_item_person_count(const kx_stamp_item* item);
/** Lends person index of the stamp item into *out: 1, or KX_ERROR. */
KX_API int kx_stamp_item_get_person(kx_person** out, kx_stamp_item* item, int index);
/** Appends a person (every field empty) to the stamp item and lends it into *out (may be NULL):
 * its index, or KX_ERROR. Stales the item's people. */
KX_API int kx_stamp_item_add_person(kx_person** out, kx_stamp_item* item);
/** Removes person index of the stamp item: 1, or KX_ERROR. Stales the item's people. */
KX_API int kx_stamp_item_remove_person(kx_stamp_item* item, int index);

/* ---- Lists and rows ---- */

/** Reads the list (GetDataFromFile): 1 or 0, or KX_ERROR. Stales its rows. */
KX_API int kx_list_read(kx_list* list);
/** Writes the list and saves the data file (WriteDataToFile): 1 or 0, or KX_ERROR (column
 * names that would lose a cell). */
KX_API int kx_list_write(kx_list* list);
/** The number of rows of the list, or KX_ERROR. */
KX_API int kx_list_row_count(const kx_list* list);
/** Lends row index of the list into *out: 1, or KX_ERROR. */
KX_API int kx_list_get_row(kx_row** out, kx_list* list, int index);
/** Appends an empty row and lends it into *out (may be NULL): its index, or KX_ERROR. Stales the list's rows. */
KX_API int kx_list_add_row(kx_row** out, kx_list* list);
/** Removes row index: 1, or KX_ERROR. Stales the list's rows. */
KX_API int kx_list_remove_row(kx_list* list, int index);
/** The number of column names of the list, or KX_ERROR. */
KX_API int kx_list_column_count(const kx_list* list);
/** Sets *out to column name index: 1, or KX_ERROR. */
KX_API int kx_list_get_column_name(const char** out, const kx_list* list, int index);
/** Sets column name index to name, first growing the names to index + 1 with empty ones: 1, or KX_ERROR. */
KX_API int kx_list_set_column_name(kx_list* list, int index, const char* name);
/** Makes the list hold count column names (new ones empty): 1, or KX_ERROR. */
KX_API int kx_list_set_column_count(kx_list* list, int count);
/** The index of the first column named name (exactly), -1 when none, or KX_ERROR. */
KX_API int kx_list_column_index(const kx_list* list, const char* name);
/** The number of cell values of the row, or KX_ERROR. */
KX_API int kx_row_value_count(const kx_row* row);
/** Sets *out to cell value index of the row ("" past the row's values): 1, or KX_ERROR. */
KX_API int kx_row_get_value(const char** out, const kx_row* row, int index);
/** Sets cell value index of the row, first growing the values to index + 1 with empty ones: 1, or KX_ERROR. */
KX_API int kx_row_set_value(kx_row* row, int index, const char* value);
/** Makes the row hold count cell values (new ones empty): 1, or KX_ERROR. */
KX_API int kx_row_set_value_count(kx_row* row, int count);

/* ---- Block description ---- */

/** Makes an empty block description into *out (a root): 1, or KX_ERROR. */
KX_API int kx_block_description_new(kx_block_description** out);
/** Binds the block description to its file (Init): 1, or KX_ERROR. */
KX_API int kx_block_description_init(kx_block_description* table, const char* file_path);
/** Reads the block description (GetDataFromFile): 1 or 0, or KX_ERROR. */
KX_API int kx_block_description_read(kx_block_description* table);
/** Writes the block description and saves its file (WriteDataToFile): 1 or 0, or KX_ERROR. */
KX_API int kx_block_description_write(kx_block_description* table);

/* ---- Selection files ---- */

/** Makes empty selection lists into *out (a root): 1, or KX_ERROR. */
KX_API int kx_selection_new(kx_selection** out);
/** Reads the selection file at path into the list of kind (Read*SelInfo): the list's count
 * after the read (0 when the file could not be read; the list is then unchanged), or
 * KX_ERROR. Stales that list's items. */
KX_API int kx_selection_read(kx_selection* selection, int kind, const char* path);
/** The number of items in the list of kind, or KX_ERROR. */
KX_API int kx_selection_count(const kx_selection* selection, int kind);
/** Lends item index of the list of kind into *out: 1, or KX_ERROR. */
KX_API int kx_selection_get_item(kx_selection_item** out, kx_selection* selection, int kind, int index);

/* ---- Host lock ---- */

/** Takes the exclusive lock on the data file at path into a new *out (BcStDataFileLock),
 * waiting at most the lock wait: 1 when held (or nothing to lock), 0 when another kept it
 * (*out is made all the same; free it), or KX_ERROR (*out NULL). Record calls of this thread
 * on that file use the lock while it is held. */
KX_API int kx_lock_new(kx_lock** out, const char* path);
/** 1 when the lock was had, 0 when not, KX_ERROR for NULL. */
KX_API int kx_lock_is_locked(const kx_lock* lock);
/** 1 when the lock made the file (removed again when nothing was saved into it), 0 when not,
 * KX_ERROR for NULL. */
KX_API int kx_lock_made_file(const kx_lock* lock);
/** Ends the lock and frees it; NULL is ignored. */
KX_API void kx_lock_free(kx_lock* lock);

#ifdef __cplusplus
}
#endif

#endif
