// The equipment and material lists: one implementation for both, told apart only by their
// table of texts.
#include "lists/sections.h"

#include "xml/envelope.h"
#include "xml/section_context.h"

namespace kestrix::detail {

const ListTexts kEquipmentListTexts = {L"EQP_LISTS", L"EQP_LIST", L"设备表1", L"EQP_BlkDesc", L"EQP_WriteStyle", L"EQP"};
const ListTexts kMaterialListTexts = {L"MAT_LISTS", L"MAT_LIST", L"材料表1", L"MAT_BlkDesc", L"MAT_WriteStyle", L"MAT"};

namespace {

const std::wstring kLists = L"LISTS";
const std::wstring kGuidAttr = L"fil_guid";
const wchar_t* const kUpward = L"向上";

const ListTexts& TextsOf(const BcStSbTable&) { return kEquipmentListTexts; }
const ListTexts& TextsOf(const BcStClTable&) { return kMaterialListTexts; }

// parent's first child named name, appended when there is none; none when it cannot be had.
BcStDomNodeRef ChildOrAppended(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const std::wstring& name) {
    BcStDomNodeRef child = parent.SelectSingleNode(name);
    if (!child.IsNull()) return child;
    BcStDomNodeRef created = doc.CreateElement(name);
    return created.IsNull() ? created : parent.AppendChild(created);
}

template <class List>
int WriteList(const List& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    const ListTexts& texts = TextsOf(list);
    if (list.drawingTitle.empty() || list.fileGuid.empty() || !doc.IsValid() || !sgt.IsValid()) return 0;
    BcStDomXmlNode element(FindOrCreateListElement(doc, sgt, texts, list.fileGuid, ctx), 1);
    if (!element.IsValid()) return 0;
    element.SetAttribute(texts.blockDescAttr, list.blockDesc);
    element.SetAttribute(texts.writeStyleAttr, list.writeStyle);
    list.rows.WriteDataToFile(list.nameTransContext, doc, element, texts.rowElement);
    return 1;
}

template <class List>
int ReadList(List& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    const ListTexts& texts = TextsOf(list);
    if (list.fileGuid.empty() || !doc.IsValid()) return 0;
    BcStDomXmlNode element(FindListElement(sgt, texts, list.fileGuid, ctx), 1);
    if (!element.IsValid()) return 0;
    list.blockDesc = element.GetAttribute(texts.blockDescAttr);
    list.writeStyle = element.GetAttribute(texts.writeStyleAttr);
    return list.rows.GetDataFromFile(list.nameTransContext, doc, element, texts.rowElement);
}

// The public operations: each opens the data file afresh, never creating it.
template <class List>
int WriteListFile(const List& list) {
    if (list.dataFilePath.empty() || list.drawingTitle.empty() || list.fileGuid.empty()) return 0;
    return WithDataDocument(list.dataFilePath, [&](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        if (!WriteList(list, doc, sgt, nullptr)) return 0;
        return doc.Save(list.dataFilePath);
    });
}

template <class List>
int ReadListFile(List& list) {
    if (list.dataFilePath.empty() || list.fileGuid.empty()) return 0;
    return ReadDataDocument(list.dataFilePath, [&](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        return ReadList(list, doc, sgt, nullptr);
    });
}

template <class List>
void InitList(List& list, const std::wstring& path, const std::wstring& context, const std::wstring& title,
              const std::wstring& guid) {
    list.dataFilePath = path;
    list.nameTransContext = context;
    list.drawingTitle = title;
    list.fileGuid = guid;
}

template <class List>
int ExportList(List& list, BcNuvoC3& table) {
    return list.rows.ConvertValuesToTable(table, EqualsNoCase(list.writeStyle, kUpward) ? 1 : 0);
}

}  // namespace

BcStDomNodeRef FindListElement(const BcStDomXmlNode& sgt, const ListTexts& texts, const std::wstring& fileGuid,
                               SectionContext* ctx) {
    BcStDomXmlNode container(sgt.SelectSingleNode(kLists + L"/" + texts.container), 1);
    if (!container.IsValid()) return {};
    return FindChildByKey(ctx, container, texts.listElement, kGuidAttr, fileGuid);
}

BcStDomNodeRef ListContainer(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const ListTexts& texts) {
    BcStDomXmlNode lists(ChildOrAppended(doc, sgt, kLists), 1);
    if (!lists.IsValid()) return {};
    return ChildOrAppended(doc, lists, texts.container);
}

BcStDomNodeRef FindOrCreateListElement(BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const ListTexts& texts,
                                       const std::wstring& fileGuid, SectionContext* ctx) {
    BcStDomXmlNode container(ListContainer(doc, sgt, texts), 1);
    if (!container.IsValid()) return {};
    BcStDomNodeRef found = FindChildByKey(ctx, container, texts.listElement, kGuidAttr, fileGuid);
    if (!found.IsNull()) return found;
    BcStDomXmlNode created(doc.CreateElement(texts.listElement), 1);
    if (!created.IsValid()) return {};
    created.SetAttribute(L"name", texts.newListName);
    created.SetAttribute(kGuidAttr, fileGuid);
    BcStDomNodeRef appended = container.AppendChild(created.GetNode());
    if (ctx != nullptr && !appended.IsNull())
        ctx->Index(container.GetNode(), texts.listElement, kGuidAttr).Added(fileGuid, appended);
    return appended;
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
    int kestrix::detail::WriteListSection(const List& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt,        \
                                          SectionContext* ctx) {                                                 \
        return WriteList(list, doc, sgt, ctx);                                                                   \
    }                                                                                                            \
    int kestrix::detail::ReadListSection(List& list, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt,               \
                                         SectionContext* ctx) {                                                  \
        return ReadList(list, doc, sgt, ctx);                                                                    \
    }

KESTRIX_LIST_MEMBERS(BcStSbTable)
KESTRIX_LIST_MEMBERS(BcStClTable)

#undef KESTRIX_LIST_MEMBERS
