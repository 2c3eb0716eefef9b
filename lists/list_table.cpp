// BcStSbTable, BcStClTable: the equipment and material lists, one implementation for both,
// told apart only by their table of texts.
#include "lists/sections.h"


namespace kestrix::detail {

// Reads and writes the equipment and material lists of a data file and exports their rows to a
// table. Each list is one element under LISTS and its kind's container, found by the file guid.
// The file calls open the document and run the same WriteList and ReadList templates that the
// section functions run on a document already open. Both directions report to the list's PartSeen
// record, which a later write checks before it changes anything. The rows themselves go through
// WriteRows and ReadRows.
const ListTexts kEquipmentListTexts = {"EQP_LISTS", "EQP_LIST", L"设备表1", "EQP_BlkDesc", "EQP_WriteStyle", "EQP"};
const ListTexts kMaterialListTexts = {"MAT_LISTS", "MAT_LIST", L"材料表1", "MAT_BlkDesc", "MAT_WriteStyle", "MAT"};

namespace {

const wchar_t* const kUpward = L"向上";

// Overload resolution picks the texts from the list's class at compile time, so the templates need
// no kind flag.
const ListTexts& TextsOf(const BcStSbTable&) { return kEquipmentListTexts; }
const ListTexts& TextsOf(const BcStClTable&) { return kMaterialListTexts; }

template <class List>
int WriteList(const List& list, DataDocument& d) {
    const ListTexts& texts = TextsOf(list);
    // The title is only required here, not stored: the element is matched by guid alone.
    if (list.drawingTitle.empty() || list.fileGuid.empty()) return 0;
    PartSeen& seen = RecordAccess::Seen(list);
    // This look-up does not create, so a refused write returns before a container or list element
    // is added.
    if (!d.StillAsSeen(seen, FindListElement(d, texts, list.fileGuid))) return 0;
    Element element = FindOrCreateListElement(d, texts, list.fileGuid);
    d.WillHaveSeen(seen, element);
    element.Set(texts.blockDescAttr, list.blockDesc);
    element.Set(texts.writeStyleAttr, list.writeStyle);
    // The stored rows are made to match list.rows: with five stored and three given, the last two
    // are removed, and an empty set removes them all.
    WriteRows(list.rows, list.nameTransContext, element, texts.rowElement);
    return 1;
}

template <class List>
int ReadList(List& list, DataDocument& d) {
    const ListTexts& texts = TextsOf(list);
    if (list.fileGuid.empty()) return 0;
    Element element = FindListElement(d, texts, list.fileGuid);
    // Recorded before the null test, so that a list that was not found is noted as well.
    DataDocument::Saw(RecordAccess::Seen(list), element);
    if (!element) return 0;
    list.blockDesc = element.Get(texts.blockDescAttr);
    list.writeStyle = element.Get(texts.writeStyleAttr);
    // ReadRows gives 1 for a list without rows too, so 0 from this function means an empty guid or
    // no such list.
    return ReadRows(list.rows, list.nameTransContext, element, texts.rowElement);
}

// The public operations: each opens the data file afresh, never creating it.
template <class List>
int WriteListFile(const List& list) {
    if (!StartFileCall(list.dataFilePath)) return 0;
    if (!HasTitleAndGuid(list.dataFilePath, list.drawingTitle, list.fileGuid)) return 0;
    return WithDataDocument(list.dataFilePath, [&](DataDocument& d) {
        // Save runs only after WriteList gives 1. A refusal returns 0, and a raise from the rows
        // leaves before Save is reached.
        return WriteList(list, d) ? d.Save(list.dataFilePath) : 0;
    });
}

template <class List>
int ReadListFile(List& list) {
    if (!StartFileCall(list.dataFilePath)) return 0;
    if (!HasTitleAndGuid(list.dataFilePath, list.drawingTitle, list.fileGuid, false, true)) return 0;
    return NoSuchRecordUnlessRecorded(
        ReadDataDocument(list.dataFilePath, [&](DataDocument& d) { return ReadList(list, d); }), list.dataFilePath,
        "no list of this kind for this drawing");
}

template <class List>
void InitList(List& list, const std::wstring& path, const std::wstring& context, const std::wstring& title,
              const std::wstring& guid) {
    // Must come before the assignments, since it compares the old path and guid with the new ones.
    ForgetIfRebound(RecordAccess::Seen(list), list.dataFilePath, path, list.fileGuid, guid);
    list.dataFilePath = path;
    list.nameTransContext = context;
    list.drawingTitle = title;
    list.fileGuid = guid;
}

template <class List>
int ExportList(List& list, BcNuvoC3& table) {
    // Flag 1 sends each row through CZR at position argument 0, flag 0 through JZR. Any style
    // other than kUpward, an empty one included, gives 0.
    return list.rows.ConvertValuesToTable(table, EqualsNoCase(list.writeStyle, kUpward) ? 1 : 0);
}

}  // namespace

Element FindListElement(DataDocument& d, const ListTexts& texts, const std::wstring& fileGuid) {
    return d.FindByGuid(d.Sgt().Find({"LISTS", texts.container}), texts.listElement, fileGuid);
}

// Unlike FindListElement, this adds the LISTS element and the container when they are absent, so
// only writing paths should call it.
Element ListContainer(DataDocument& d, const ListTexts& texts) {
    return d.Sgt().ChildOrAppend("LISTS").ChildOrAppend(texts.container);
}

Element FindOrCreateListElement(DataDocument& d, const ListTexts& texts, const std::wstring& fileGuid) {
    Element container = ListContainer(d, texts);
    GuidIndex& index = d.Index(container, texts.listElement);
    if (Element found = index.Find(fileGuid)) return found;
    Element created = container.Append(texts.listElement);
    StartListElement(created, texts, fileGuid);
    // Keeps the index in step with the document, so that a later call with this guid finds the new
    // element instead of appending a second one.
    index.Added(fileGuid, created);
    return created;
}

// Sets only the name and guid of a new element; WriteList adds the description, style and rows
// afterwards.
void StartListElement(Element list, const ListTexts& texts, const std::wstring& fileGuid) {
    list.Add("name", texts.newListName).Add("fil_guid", fileGuid);
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

// Both classes' members forward to the templates above; only the class name differs.
#define KESTRIX_LIST_MEMBERS(List)                                                                               \
    List::List() : writeStyle(kUpward) {}                                                                        \
    List::List(const List& other) = default;                                                                     \
    List& List::operator=(const List& other) = default;                                                          \
    List::List(List&& other) noexcept = default;                                                                 \
    List& List::operator=(List&& other) noexcept = default;                                                      \
    List::~List() = default;                                                                                     \
    void List::Init(const std::wstring& path, const std::wstring& context, const std::wstring& title,            \
                    const std::wstring& guid) {                                                                  \
        InitList(*this, path, context, title, guid);                                                             \
    }                                                                                                            \
    int List::WriteDataToFile() { return WriteListFile(*this); }                                                 \
    int List::GetDataFromFile() { return ReadListFile(*this); }                                                  \
    int List::ConvertValuesToTable(BcNuvoC3& table) { return ExportList(*this, table); }                         \
    int kestrix::detail::WriteListSection(const List& list, DataDocument& d) { return WriteList(list, d); }        \
    int kestrix::detail::ReadListSection(List& list, DataDocument& d) { return ReadList(list, d); }

// A new object starts with kUpward, so it exports with flag 1 until its style is changed or read
// from a file.
KESTRIX_LIST_MEMBERS(BcStSbTable)
KESTRIX_LIST_MEMBERS(BcStClTable)

#undef KESTRIX_LIST_MEMBERS
