// Kestrix lists and tables: the rows of a list (BcStRowData, BcStRowDataS), the equipment
// and material lists of a drawing (BcStSbTable, BcStClTable) kept in the data file under
// LISTS and found by the drawing's file GUID, the block-description table (BcStDlTable) with
// its own small file, the PBS and material-item records (BcStPbsInfo, BcStWlInfo) stored
// under a node the caller holds, and the export of rows to the sibling library's table.
// Column names pass through BcNuvoC4::DRK on their way into and out of a file.
#pragma once

#include <kestrix/base.h>
#include <kestrix/xml.h>

#include <bcnuvo/bcnuvo.h>

#include <string>

class BcStFtInfo;

// One row: cell values by column position and two identifiers. WriteDataToFile returns 1
// when the row element was appended, 0 for an invalid document or parent or an empty element
// name; GetDataFromFile returns 0 for an invalid document or row or an element with fewer
// than two attributes (the row is then unchanged). Both raise BcStXmlError for names or texts
// XML cannot carry.
class KESTRIX_API BcStRowData {
public:
    BcStRowData();
    BcStRowData(const BcStRowData& other);
    BcStRowData& operator=(const BcStRowData& other);
    BcStRowData(BcStRowData&& other) noexcept;
    BcStRowData& operator=(BcStRowData&& other) noexcept;
    virtual ~BcStRowData();

    // Appends this row as an element named elementName under parent; names holds the translated
    // attribute name of each column (an empty name leaves the column out). Raises 0x80070057 when
    // a value of the row would go under an attribute name given twice or an identifier's name.
    int WriteDataToFile(const BcStStringArray& names, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName) const;
    // Reads this row from the element row; names is emptied first and receives the column name
    // of every value read, translated back with context.
    int GetDataFromFile(BcStStringArray& names, const std::wstring& context, BcStDomXmlDocument& doc,
                        BcStDomXmlNode& row);

    std::wstring itemGuid;  // stored as "itm_guid"
    std::wstring pbsGuid;   // stored as "pbs_guid"
    BcStStringArray values; // values[i] belongs to column i
};

// The rows of one list and its column names. WriteDataToFile and GetDataFromFile return 0 for an
// invalid document or parent or an empty element name (nothing changed), else 1; they raise
// BcStXmlError for names or texts XML cannot carry. Array misuse throws std::invalid_argument.
//
// No cell is lost or moved by column names: a write whose rows have a value under an empty
// column name, under two columns of one attribute name (after translation) or under a column
// whose attribute name is "itm_guid" or "pbs_guid" ignoring case raises BcStXmlError
// (0x80070057) before anything changes. A named column that the translation turns into the
// empty name is left out, as the translation asks. A read fills columnNames when it is empty:
// the attribute names of the row with the most columns, each through the translation's read
// direction (for the built-in one the exact inverse of writing), so that columnNames[i] names
// values[i] and writing the rows back keeps every cell. Rows that do not each name a leading
// part of one list of columns (other programs write such lists) are named by the union of
// their names in order of first appearance instead, every value placed under its own name
// (empty where a row lacks that column). Names a host has set are kept.
class KESTRIX_API BcStRowDataS : public BcStArray<BcStRowData> {
public:
    BcStRowDataS();
    BcStRowDataS(const BcStRowDataS& other);
    BcStRowDataS& operator=(const BcStRowDataS& other);
    BcStRowDataS(BcStRowDataS&& other) noexcept;
    BcStRowDataS& operator=(BcStRowDataS&& other) noexcept;
    ~BcStRowDataS() override;

    // Replaces parent's elementName children by one element per row; every column name is
    // translated once, with context, first, and checked before anything changes.
    int WriteDataToFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName) const;
    // Replaces the rows by those of parent's elementName children; names the columns when
    // columnNames is empty, else leaves it alone.
    int GetDataFromFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                        const std::wstring& elementName);
    // Shows the row count, hands every row's values to table (CZR at 0 when upward is non-zero,
    // else JZR) and returns what table.QTLCD() returns.
    int ConvertValuesToTable(BcNuvoC3& table, int upward);

    BcStStringArray columnNames; // columnNames[i] names values[i] of every row
};

// The equipment list of one drawing. WriteDataToFile returns the save's result (0, the file
// untouched, when the path, title or GUID is empty or the data file is missing or has no
// envelope); GetDataFromFile returns the row read's result, 0 (fields unchanged) when the path
// or GUID is empty, the file cannot be opened or holds no list for the GUID.
class KESTRIX_API BcStSbTable {
public:
    // writeStyle starts as "向上" (upward).
    BcStSbTable();
    BcStSbTable(const BcStSbTable& other);
    BcStSbTable& operator=(const BcStSbTable& other);
    BcStSbTable(BcStSbTable&& other) noexcept;
    BcStSbTable& operator=(BcStSbTable&& other) noexcept;
    virtual ~BcStSbTable();

    // Stores the four texts; note the order (context second, GUID last). Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext,
              const std::wstring& drawingTitle, const std::wstring& fileGuid);
    // Rewrites the drawing's EQP_LIST and saves the data file; never creates the file.
    int WriteDataToFile();
    // Reads the drawing's EQP_LIST. Never writes the file.
    int GetDataFromFile();
    // Hands the rows to table, upward when writeStyle is "向上" ignoring case; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring writeStyle;        // stored as "EQP_WriteStyle"
    std::wstring blockDesc;         // stored as "EQP_BlkDesc"
    std::wstring fileGuid;          // matched against "fil_guid" ignoring case
    BcStRowDataS rows;
    std::wstring dataFilePath;
    std::wstring drawingTitle;      // must not be empty for writing; never stored
    std::wstring nameTransContext;  // handed to the column-name translation
    BcStFtInfo* owner = nullptr;    // the embedding drawing entry, not owned; copied, never followed
};

// The material list of one drawing: the equipment list's twin under MAT_LISTS/MAT_LIST with
// rows named "MAT". Results as for BcStSbTable.
class KESTRIX_API BcStClTable {
public:
    // writeStyle starts as "向上" (upward).
    BcStClTable();
    BcStClTable(const BcStClTable& other);
    BcStClTable& operator=(const BcStClTable& other);
    BcStClTable(BcStClTable&& other) noexcept;
    BcStClTable& operator=(BcStClTable&& other) noexcept;
    virtual ~BcStClTable();

    // Stores the four texts; note the order (context second, GUID last). Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext,
              const std::wstring& drawingTitle, const std::wstring& fileGuid);
    // Rewrites the drawing's MAT_LIST and saves the data file; never creates the file.
    int WriteDataToFile();
    // Reads the drawing's MAT_LIST. Never writes the file.
    int GetDataFromFile();
    // Hands the rows to table, upward when writeStyle is "向上" ignoring case; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring writeStyle;        // stored as "MAT_WriteStyle"
    std::wstring blockDesc;         // stored as "MAT_BlkDesc"
    std::wstring fileGuid;          // matched against "fil_guid" ignoring case
    BcStRowDataS rows;
    std::wstring dataFilePath;
    std::wstring drawingTitle;      // must not be empty for writing; never stored
    std::wstring nameTransContext;  // handed to the column-name translation
    BcStFtInfo* owner = nullptr;    // the embedding drawing entry, not owned; copied, never followed
};

// A block description kept as TtInfo/DlTable "BlockDesc" in a file of its own, and rows for
// the table export that are never stored. WriteDataToFile returns the save's result (0 for an
// empty path); a file that cannot be loaded is replaced, its bytes kept beside it.
// GetDataFromFile returns 1 when TtInfo/DlTable was found, else 0 with blockDesc unchanged.
class KESTRIX_API BcStDlTable {
public:
    BcStDlTable();
    BcStDlTable(const BcStDlTable& other);
    BcStDlTable& operator=(const BcStDlTable& other);
    BcStDlTable(BcStDlTable&& other) noexcept;
    BcStDlTable& operator=(BcStDlTable&& other) noexcept;
    virtual ~BcStDlTable();

    // Stores the file path. Touches no file.
    void Init(const std::wstring& filePath);
    // Puts a fresh DlTable under the file's document element and saves the file.
    int WriteDataToFile();
    // Reads blockDesc from TtInfo/DlTable.
    int GetDataFromFile();
    // Hands the rows to table, never upward; QTLCD's result.
    int ConvertValuesToTable(BcNuvoC3& table);

    std::wstring blockDesc;  // stored as "BlockDesc"
    BcStRowDataS rows;       // for the table export only
    std::wstring filePath;
};

// A node of the product breakdown structure, stored as a PBSInfo element with a property list
// under a node the caller holds; nothing is saved. WriteDataToFile appends one PBSInfo and
// returns 1, 0 for an invalid document or parent; GetDataFromFile returns 1 when a PBSInfo
// property list was found (spelled "Properties"/"Property" or "properties"/"property"), else 0
// with the fields unchanged.
class KESTRIX_API BcStPbsInfo {
public:
    BcStPbsInfo();
    BcStPbsInfo(const BcStPbsInfo& other);
    BcStPbsInfo& operator=(const BcStPbsInfo& other);
    virtual ~BcStPbsInfo();

    // Stores text in dataFilePath, which no operation reads.
    void Init(const std::wstring& text);
    // Appends a PBSInfo with the four properties under parent.
    int WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const;
    // Reads the fields from parent's first PBSInfo property list; unknown keys are ignored.
    int GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent);

    std::wstring dataFilePath;
    std::wstring inSideId;    // "InSideID"
    std::wstring pbsTopWlId;  // "PBSTopWlID"
    std::wstring structType;  // "StructType"
    std::wstring structName;  // "StructName"
};

// A material item, stored as a WlInfo element with a property list under a node the caller
// holds; nothing is saved. Results as for BcStPbsInfo.
class KESTRIX_API BcStWlInfo {
public:
    BcStWlInfo();
    BcStWlInfo(const BcStWlInfo& other);
    BcStWlInfo& operator=(const BcStWlInfo& other);
    virtual ~BcStWlInfo();

    // Appends a WlInfo with the eight properties under parent.
    int WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const;
    // Reads the fields from parent's first WlInfo property list; unknown keys are ignored.
    int GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent);

    std::wstring wlId;             // "WlID"
    std::wstring wlName;           // "WlName"
    std::wstring wlDesc;           // "WlDesc"
    std::wstring factory;          // "Factory"
    std::wstring userWlStyle;      // "UserWlStyle"
    std::wstring wlStyleId;        // "WlStyleID"
    std::wstring wlType;           // "WlType"
    std::wstring parentWlStyleId;  // "ParentWlStyleID"
};
