/// @file
/// Kestrix lists and tables: the rows of a list (BcStRowData, BcStRowDataS), the equipment
/// and material lists of a drawing (BcStSbTable, BcStClTable) kept in the data file under
/// LISTS and found by the drawing's file GUID, the block-description table (BcStDlTable) with
/// its own small file, the PBS and material-item records (BcStPbsInfo, BcStWlInfo) stored
/// under a node the caller holds, and the export of rows to the sibling library's table.
/// Column names pass through BcNuvoC4::DRK on their way into and out of a file.
///
/// Records that take a document and a node work inside a document the caller opened and
/// never save it; the lists and the block-description table open, edit and save their file
/// themselves. Names or texts XML cannot carry make a write throw BcStXmlError (0x80070057);
/// other XML failures pass out as BcStXmlError too. After a 0 from a call that opens its
/// file, BcStGetLastError says why.
#pragma once

#include <kestrix/base.h>
#include <kestrix/xml.h>

#include <bcnuvo/bcnuvo.h>

#include <string>

class BcStFtInfo;

/// One row: cell values by column position and two identifiers. WriteDataToFile returns 1
/// when the row element was appended, 0 for an invalid document or parent or an empty element
/// name; GetDataFromFile returns 0 for an invalid document or row or an element with fewer
/// than two attributes (the row is then unchanged). Both raise BcStXmlError for names or texts
/// XML cannot carry.
class KESTRIX_API BcStRowData {
public:
    /// Both identifiers empty, no values.
    BcStRowData();
    /// A copy of the identifiers and the values.
    BcStRowData(const BcStRowData& other);
    /// Copies the identifiers and the values; assigning a row to itself changes nothing.
    BcStRowData& operator=(const BcStRowData& other);
    /// Takes over the identifiers and the values; other is left valid.
    BcStRowData(BcStRowData&& other) noexcept;
    /// Takes over the identifiers and the values; other is left valid.
    BcStRowData& operator=(BcStRowData&& other) noexcept;
    /// Destroys the row.
    virtual ~BcStRowData();

    /// Appends this row as an element named elementName under parent: "itm_guid", "pbs_guid",
    /// then values[i] under the attribute name names[i] (already translated) for each column
    /// that has both a value and a name; an empty name leaves the column out, and values past
    /// the end of names are not written. Raises 0x80070057 when a value of the row would go
    /// under an attribute name given twice or an identifier's name.
    int WriteDataToFile(const BcStStringArray& names, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName) const;
    /// Reads this row from the element row: "itm_guid" and "pbs_guid" (ignoring case; an absent
    /// one keeps its value) and every other attribute, in the order it stands, as the next
    /// value. names is emptied first and receives the column name of every value read,
    /// translated back with context.
    int GetDataFromFile(BcStStringArray& names, const std::wstring& context, BcStDomXmlDocument& doc,
                        BcStDomXmlNode& row);

    std::wstring itemGuid;  ///< the row's item, stored as "itm_guid"
    std::wstring pbsGuid;   ///< the row's PBS entry, stored as "pbs_guid"
    BcStStringArray values; ///< cell values: values[i] belongs to column i
};

/// The rows of one list and its column names. WriteDataToFile and GetDataFromFile return 0 for an
/// invalid document or parent or an empty element name (nothing changed), else 1; they raise
/// BcStXmlError for names or texts XML cannot carry. Array misuse throws std::invalid_argument.
///
/// No cell is lost or moved by column names: a write whose rows have a value under an empty
/// column name, under two columns of one attribute name (after translation) or under a column
/// whose attribute name is "itm_guid" or "pbs_guid" ignoring case raises BcStXmlError
/// (0x80070057) before anything changes. A named column that the translation turns into the
/// empty name is left out, as the translation asks. A read fills columnNames when it is empty:
/// the attribute names of the row with the most columns, each through the translation's read
/// direction (for the built-in one the exact inverse of writing), so that columnNames[i] names
/// values[i] and writing the rows back keeps every cell. Rows that do not each name a leading
/// part of one list of columns (other programs write such lists) are named by the union of
/// their names in order of first appearance instead, every value placed under its own name
/// (empty where a row lacks that column). Names a host has set are kept.
class KESTRIX_API BcStRowDataS : public BcStArray<BcStRowData> {
public:
    /// No rows, no column names.
    BcStRowDataS();
    /// A copy of the column names and the rows.
    BcStRowDataS(const BcStRowDataS& other);
    /// Copies the column names and the rows; assigning a set to itself changes nothing.
    BcStRowDataS& operator=(const BcStRowDataS& other);
    /// Takes over the column names and the rows; other is left valid.
    BcStRowDataS(BcStRowDataS&& other) noexcept;
    /// Takes over the column names and the rows; other is left valid.
    BcStRowDataS& operator=(BcStRowDataS&& other) noexcept;
    /// Destroys the rows.
    ~BcStRowDataS() override;

    /// Makes parent's elementName children hold these rows (also when there are none), in
    /// place: row i goes into the i-th element (its identifiers and cells set; a cell the row no
    /// longer has taken off; an identifier or cell the element lacks whose value is empty not
    /// added, so that an unchanged row stays as it was; other children of the element stay),
    /// rows beyond the elements get new elements after the last one, elements beyond the rows
    /// go. Every column name is translated once, with context, first (BcNuvoC4::DRK,
    /// "VORLA_NAMETRANS_WRITE") and checked before anything changes. 1 also when single rows
    /// could not be written.
    int WriteDataToFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName) const;
    /// Replaces the rows by those of parent's elementName children, one row per element in
    /// document order (an element of one attribute gives a row holding that identifier or that
    /// one cell, so that it survives a read and a write); names
    /// the columns when columnNames is empty, else leaves it alone.
    int GetDataFromFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName);
    /// Empties table (SCA), shows the row count in the message box ("个数：" and the count; the
    /// call waits for the handler), hands every row's values to table in order (CZR at 0 when
    /// upward is non-zero, so the last row ends first; else JZR) and returns what
    /// table.QTLCD() returns. Touches no file.
    int ConvertValuesToTable(BcNuvoC3& table, int upward);

    BcStStringArray columnNames; ///< the list's column names as the host shows them: columnNames[i] names values[i] of every row
};

/// The equipment list of one drawing, stored as LISTS/EQP_LISTS/EQP_LIST (found by
/// "fil_guid") with one "EQP" element per row. WriteDataToFile returns the save's result (0,
/// the file untouched, when the path, title or GUID is empty or the data file is missing or
/// has no envelope); GetDataFromFile returns the row read's result, 0 (fields unchanged) when
/// the path or GUID is empty, the file cannot be opened or holds no list for the GUID.
class KESTRIX_API BcStSbTable {
public:
    /// writeStyle starts as "向上" (upward); every other text empty, no rows, no owner.
    BcStSbTable();
    /// A copy of every field of other, owner included.
    BcStSbTable(const BcStSbTable& other);
    /// Copies every field of other, owner included; assigning a list to itself changes nothing.
    BcStSbTable& operator=(const BcStSbTable& other);
    /// Takes over every field of other, owner included; other is left valid.
    BcStSbTable(BcStSbTable&& other) noexcept;
    /// Takes over every field of other, owner included; other is left valid.
    BcStSbTable& operator=(BcStSbTable&& other) noexcept;
    /// Destroys the list and its rows.
    virtual ~BcStSbTable();

    /// Stores the four texts; note the order (context second, GUID last). Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext,
              const std::wstring& drawingTitle, const std::wstring& fileGuid);
    /// Rewrites the drawing's EQP_LIST and saves the data file: creates LISTS, EQP_LISTS and the
    /// drawing's EQP_LIST (named "设备表1") when missing, sets its block description and write
    /// style, and writes rows into its "EQP" rows in place as BcStRowDataS::WriteDataToFile
    /// does (column names translated with nameTransContext); its stored "name" and whatever
    /// else it holds stay. Never creates the data file.
    int WriteDataToFile();
    /// Reads the drawing's EQP_LIST: blockDesc, writeStyle and the rows, whose columns are named
    /// when rows.columnNames is empty (see BcStRowDataS). Never writes the file.
    int GetDataFromFile();
    /// Hands the rows to table, upward when writeStyle is "向上" ignoring case; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring writeStyle;        ///< stored as "EQP_WriteStyle"
    std::wstring blockDesc;         ///< stored as "EQP_BlkDesc"
    std::wstring fileGuid;          ///< set by Init; matched against "fil_guid" ignoring case
    BcStRowDataS rows;              ///< the list's rows and column names ("EQP" elements)
    std::wstring dataFilePath;      ///< path of the data file; set by Init
    std::wstring drawingTitle;      ///< set by Init; must not be empty for writing; never stored
    std::wstring nameTransContext;  ///< handed to the column-name translation
    BcStFtInfo* owner = nullptr;    ///< the embedding drawing entry, not owned; copied, never followed

private:
    friend struct kestrix::detail::RecordAccess;
    // What this record saw of its part of the data file at its last read or write.
    mutable kestrix::PartSeen seen_;
};

/// The material list of one drawing: the equipment list's twin under MAT_LISTS/MAT_LIST with
/// rows named "MAT". Results as for BcStSbTable.
class KESTRIX_API BcStClTable {
public:
    /// writeStyle starts as "向上" (upward); every other text empty, no rows, no owner.
    BcStClTable();
    /// A copy of every field of other, owner included.
    BcStClTable(const BcStClTable& other);
    /// Copies every field of other, owner included; assigning a list to itself changes nothing.
    BcStClTable& operator=(const BcStClTable& other);
    /// Takes over every field of other, owner included; other is left valid.
    BcStClTable(BcStClTable&& other) noexcept;
    /// Takes over every field of other, owner included; other is left valid.
    BcStClTable& operator=(BcStClTable&& other) noexcept;
    /// Destroys the list and its rows.
    virtual ~BcStClTable();

    /// Stores the four texts; note the order (context second, GUID last). Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext,
              const std::wstring& drawingTitle, const std::wstring& fileGuid);
    /// Rewrites the drawing's MAT_LIST and saves the data file: creates LISTS, MAT_LISTS and the
    /// drawing's MAT_LIST (named "材料表1") when missing, sets its block description and write
    /// style, and writes rows into its "MAT" rows in place as BcStRowDataS::WriteDataToFile
    /// does (column names translated with nameTransContext); its stored "name" and whatever
    /// else it holds stay. Never creates the data file.
    int WriteDataToFile();
    /// Reads the drawing's MAT_LIST: blockDesc, writeStyle and the rows, whose columns are named
    /// when rows.columnNames is empty (see BcStRowDataS). Never writes the file.
    int GetDataFromFile();
    /// Hands the rows to table, upward when writeStyle is "向上" ignoring case; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring writeStyle;        ///< stored as "MAT_WriteStyle"
    std::wstring blockDesc;         ///< stored as "MAT_BlkDesc"
    std::wstring fileGuid;          ///< set by Init; matched against "fil_guid" ignoring case
    BcStRowDataS rows;              ///< the list's rows and column names ("MAT" elements)
    std::wstring dataFilePath;      ///< path of the data file; set by Init
    std::wstring drawingTitle;      ///< set by Init; must not be empty for writing; never stored
    std::wstring nameTransContext;  ///< handed to the column-name translation
    BcStFtInfo* owner = nullptr;    ///< the embedding drawing entry, not owned; copied, never followed

private:
    friend struct kestrix::detail::RecordAccess;
    // What this record saw of its part of the data file at its last read or write.
    mutable kestrix::PartSeen seen_;
};

/// A block description kept as TtInfo/DlTable "BlockDesc" in a file of its own, and rows for
/// the table export that are never stored. WriteDataToFile returns the save's result (0 for an
/// empty path); a file that cannot be loaded is replaced, its bytes kept beside it.
/// GetDataFromFile returns 1 when TtInfo/DlTable was found, else 0 with blockDesc unchanged.
class KESTRIX_API BcStDlTable {
public:
    /// Every text empty, no rows.
    BcStDlTable();
    /// A copy of every field of other.
    BcStDlTable(const BcStDlTable& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStDlTable& operator=(const BcStDlTable& other);
    /// Takes over every field of other; other is left valid.
    BcStDlTable(BcStDlTable&& other) noexcept;
    /// Takes over every field of other; other is left valid.
    BcStDlTable& operator=(BcStDlTable&& other) noexcept;
    /// Destroys the record.
    virtual ~BcStDlTable();

    /// Stores the file path: a block-description file of its own. Touches no file.
    void Init(const std::wstring& filePath);
    /// Puts a fresh DlTable with "BlockDesc" in place of the old one under the file's document
    /// element and saves the file. A missing file is created (root element "TtInfo"); an
    /// unreadable one is replaced, its bytes kept beside it (BcStGetLastError then says where,
    /// kReplacedUnreadable). The table of a folio (bound by BcStTtInfo::Init) writes into the
    /// folio's data file: under its VORLA root, a missing or unreadable file made a data file,
    /// a well-formed file of another root refused (kNotDataFile) as the folio's write refuses
    /// it. The rows are not stored. 1 when saved, else 0.
    int WriteDataToFile();
    /// Reads blockDesc from the DlTable under the file's document element, whatever its name
    /// (TtInfo in a file of its own, VORLA in a data file): 1 when found, else 0 with blockDesc
    /// unchanged (kNotDataFile when there is none). Never writes the file.
    int GetDataFromFile();
    /// Hands the rows to table, never upward; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring blockDesc;  ///< the block description, stored as "BlockDesc"
    BcStRowDataS rows;       ///< rows for the table export only, never stored
    std::wstring filePath;   ///< path of the block-description file; set by Init (the folio's Init gives its data file path)

private:
    friend class BcStTtInfo;
    // Bound by the folio's Init: the file is the folio's data file, and a write makes one.
    bool inDataFile_ = false;
};

/// A node of the product breakdown structure, stored as a PBSInfo element with a property list
/// under a node the caller holds; nothing is saved. WriteDataToFile appends one PBSInfo and
/// returns 1, 0 for an invalid document or parent; GetDataFromFile returns 1 when a PBSInfo
/// property list was found (spelled "Properties"/"Property" or "properties"/"property"), else 0
/// with the fields unchanged.
class KESTRIX_API BcStPbsInfo {
public:
    /// Every field empty.
    BcStPbsInfo();
    /// A copy of every field of other.
    BcStPbsInfo(const BcStPbsInfo& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStPbsInfo& operator=(const BcStPbsInfo& other);
    /// Destroys the record.
    virtual ~BcStPbsInfo();

    /// Stores text in dataFilePath, which no operation reads. Touches no file.
    void Init(const std::wstring& text);
    /// Appends a PBSInfo with the four properties (in field order) under parent, in doc;
    /// saves nothing.
    int WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const;
    /// Reads the fields from parent's first PBSInfo property list; keys match ignoring case,
    /// unknown keys are ignored, absent ones keep their fields.
    int GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent);

    std::wstring dataFilePath;  ///< set by Init; no operation reads it
    std::wstring inSideId;    ///< internal identifier of the structure node ("InSideID")
    std::wstring pbsTopWlId;  ///< top material item of the structure ("PBSTopWlID")
    std::wstring structType;  ///< structure type ("StructType")
    std::wstring structName;  ///< structure name ("StructName")
};

/// A material item, stored as a WlInfo element with a property list under a node the caller
/// holds; nothing is saved. Results as for BcStPbsInfo.
class KESTRIX_API BcStWlInfo {
public:
    /// Every field empty.
    BcStWlInfo();
    /// A copy of every field of other.
    BcStWlInfo(const BcStWlInfo& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStWlInfo& operator=(const BcStWlInfo& other);
    /// Destroys the record.
    virtual ~BcStWlInfo();

    /// Appends a WlInfo with the eight properties (in field order) under parent, in doc;
    /// saves nothing.
    int WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const;
    /// Reads the fields from parent's first WlInfo property list; keys match ignoring case,
    /// unknown keys are ignored, absent ones keep their fields.
    int GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent);

    std::wstring wlId;             ///< material item identifier ("WlID")
    std::wstring wlName;           ///< material item name ("WlName")
    std::wstring wlDesc;           ///< material item description ("WlDesc")
    std::wstring factory;          ///< maker ("Factory")
    std::wstring userWlStyle;      ///< the user's material style ("UserWlStyle")
    std::wstring wlStyleId;        ///< material style identifier ("WlStyleID")
    std::wstring wlType;           ///< material item type ("WlType")
    std::wstring parentWlStyleId;  ///< parent material style identifier ("ParentWlStyleID")
};
