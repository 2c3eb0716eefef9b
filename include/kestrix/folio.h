// Kestrix folio: a numbered, named drawing set (BcStTtInfo) with its document-management
// properties and its ordered drawing file entries (BcStFtInfo), each carrying its title
// frame, title stamp and equipment and material lists. Bind with Init, then read with
// GetDataFromFile or write with WriteDataToFile; a folio write saves the data file once.
#pragma once

#include <kestrix/base.h>
#include <kestrix/lists.h>
#include <kestrix/titleblock.h>

#include <string>

// One drawing file of a folio. WriteDataToFile and GetDataFromFile return 1 or 0.
//
// A read gives back what a write stored, so that writing the entry back stores it again:
// - withTitleBlock: 1 when the data file holds the drawing's title block (TKTC), else 0.
// - fileNumber and pageNumber, from the stored "filenumber": a drawing without title block
//   keeps the stored number whole (a host may have numbered it with its sheet, "X-Y-1"), page
//   "1/1" unless its stamp has a "页次" item. A drawing with a title block takes the stamp's
//   "页次" value as its page (the page in the stored number when the stamp has none) and the
//   base number that joins with it back to the stored number; when the stamp's page does not
//   join back to it, the page in the stored number. FindFt then finds the entry by its number
//   and page, and by the stored number alone wherever that splits into them (not a whole
//   "X-Y-1": give it with page "1/1").
// - skipLists is never stored and stays as it was (1 for a new entry): the lists are then not
//   rewritten, and a folio write keeps them as they are in the file. Set it to 0 to write the
//   lists from memory; a read names their columns (see BcStRowDataS), so every cell is kept.
// A write stores, besides the file element: with withTitleBlock non-zero the title frame and
// stamp, and with skipLists 0 also both lists; the file number carries the page part only when
// withTitleBlock is non-zero.
class KESTRIX_API BcStFtInfo {
public:
    BcStFtInfo();
    // Copies every field; the embedded records' owner then names this entry.
    BcStFtInfo(const BcStFtInfo& other);
    BcStFtInfo& operator=(const BcStFtInfo& other);
    BcStFtInfo(BcStFtInfo&& other) noexcept;
    BcStFtInfo& operator=(BcStFtInfo&& other) noexcept;
    virtual ~BcStFtInfo();

    // Equal when the file GUIDs are equal ignoring letter case.
    bool operator==(const BcStFtInfo& other) const;

    // Stores the path and context and binds the four embedded records to this drawing.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    // Writes the file element (and by the flags the title block and lists); 1 when it is on
    // disk; 0 when a key is empty, the data file has no envelope or folio element (the title
    // block and lists are then saved all the same) or the save failed.
    int WriteDataToFile();
    // Reads the entry found by fileGuid and its four records; 1 when the file element was found.
    // With no such element the records are read all the same and pageNumber is the stamp's page.
    int GetDataFromFile();

    int withTitleBlock = 1;  // non-zero: title frame and stamp written, page in the number; read back
    int skipLists = 1;       // 0 (with withTitleBlock): both lists written too; never stored
    std::wstring localPath;
    std::wstring fileNumber;
    std::wstring fileGuid;
    std::wstring pageNumber;
    std::wstring docTitle;
    std::wstring drawAuthorNo;
    std::wstring drawAuthor;
    std::wstring drawAuthorEn;
    std::wstring drawDesignerNo;
    std::wstring drawDesigner;
    std::wstring drawDesignerEn;
    int pieces = 1;
    double a1Sheets = 1.0;
    std::wstring revLabel;
    std::wstring electronicFileName;
    BcStTkData tkData;
    BcStTc tc;
    BcStSbTable sbTable;
    BcStClTable clTable;
    std::wstring dataFilePath;
    std::wstring nameTransContext;
};

// Splits a full file number into its base number and page ("1/1" when there is no page).
KESTRIX_API void SplitFileNumber(std::wstring& number, std::wstring& page, const std::wstring& fileNumber);
// Joins a base number and a page into a full file number.
KESTRIX_API std::wstring JoinFileNumber(const std::wstring& number, const std::wstring& page);

// The folio's drawing file entries, in drawing order, with the data-file entry beside them.
class KESTRIX_API BcStFtInfoS : public BcStArray<BcStFtInfo> {
public:
    BcStFtInfoS();
    BcStFtInfoS(const BcStFtInfoS& other);
    BcStFtInfoS& operator=(const BcStFtInfoS& other);
    BcStFtInfoS(BcStFtInfoS&& other) noexcept;
    BcStFtInfoS& operator=(BcStFtInfoS&& other) noexcept;
    ~BcStFtInfoS() override;

    // Stores both texts and calls Init on every entry (not on dataFileEntry).
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    // Rebuilds files, TKTCS and LISTS, settles PBSS and ITEMS, then writes every entry; each
    // drawing's sections keep their place in entry order, and those its flags skip are kept as
    // they are in the file. 1 when saved, else 0.
    int WriteSections();
    // Rebuilds the array from the file elements, leaving out the data-file entry. 1 or 0.
    int ReadEntries();
    // Sets out to the first entry numbered number (ignoring case); 0 and out unchanged when none.
    int FindByNumber(BcStFtInfo*& out, const std::wstring& number);
    // Inserts a copy of entry after the entry at position (see BcStTtInfo::InsFt); 0 for a GUID already present.
    int InsertEntry(int position, const BcStFtInfo& entry);
    // Removes the first entry with this number and page; hands out its pieces and A1 sheets. 1 or 0.
    int RemoveEntry(int& pieces, double& a1Sheets, const std::wstring& number, const std::wstring& page);

    int clearPbsItems = 0;
    std::wstring dataFilePath;
    std::wstring nameTransContext;
    BcStFtInfo dataFileEntry;
};

namespace kestrix {
// A folio read answers 0, changing nothing, for a data file with more file entries than this:
// each takes a few kilobytes once read, and real folios hold a few thousand.
inline constexpr int kMaxFolioEntries = 50000;
}  // namespace kestrix

// A folio: a numbered, named drawing set and its entries.
//
// A read followed by a write of an unchanged folio leaves every section of the data file as
// it was, and a change touches only what changed. For that a read gives back, besides the
// properties and the entries (see BcStFtInfo):
// - fileGuid, from the data-file entry (the file element whose local path is number-0.xml);
// - withZtSel 1 and ztSelText when the file holds the "ZtSel" property (absent: both keep their
//   values); when the drawing numbered number-1 has no title block, its frame category
//   (tkData.ztSel) is taken from that property, the only place it is stored.
// A write rebuilds folio, files, TKTCS and LISTS from memory; "ZtSel" is written only with
// withZtSel non-zero, its value taken from the frame category of drawing number-1. Title blocks
// of entries with withTitleBlock 0 and lists of entries with skipLists non-zero are kept as they
// are in the file; sections of drawings no longer in the folio go.
class KESTRIX_API BcStTtInfo {
public:
    BcStTtInfo();
    BcStTtInfo(const BcStTtInfo& other);
    BcStTtInfo& operator=(const BcStTtInfo& other);
    BcStTtInfo(BcStTtInfo&& other) noexcept;
    BcStTtInfo& operator=(BcStTtInfo&& other) noexcept;
    virtual ~BcStTtInfo();

    // Binds the folio, its entries and its block-description table to the data file (another
    // file than before forgets what the folio read).
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    // Writes the folio and all entries, creating the data file when needed; 1 when it is on
    // disk, 0 for an empty path, a save that failed or a well-formed file whose root is not
    // VORLA (left as it was). Raises BcStXmlError for a text XML cannot carry or column names
    // that would lose a cell, leaving the file as it was.
    int WriteDataToFile();
    // Reads the folio's properties and rebuilds files. 1 or 0 (also beyond kMaxFolioEntries).
    int GetDataFromFile();

    // Sets entry to the first entry with this number and page; 1, or 0 with entry unchanged.
    int FindFt(BcStFtInfo*& entry, const std::wstring& number, const std::wstring& page);
    // The same after splitting a full file number.
    int FindFt(BcStFtInfo*& entry, const std::wstring& fileNumber);
    // Inserts a copy of entry (position -65535 front, -65534 end, else after that index) and
    // writes the folio; 0 when its GUID is already there or the write failed (the entries and
    // totals are then as before the call, also when the write raises).
    int InsFt(int position, const BcStFtInfo& entry);
    // Removes the first entry with this number and page and writes the folio; 0 when none
    // matches or the write failed (the entries and totals are then as before the call).
    int DelFtByNumber(const std::wstring& number, const std::wstring& page);
    // The same after splitting a full file number.
    int DelFtByNumber(const std::wstring& fileNumber);
    // Local paths of the drawings in the data file (no data-file entry, no duplicates); count or -1.
    int GetAllDwgFileName(BcStStringArray& paths);
    // File numbers recorded in the data file for one electronic file name; count or -1.
    int GetAllFileNumberByDwgFile(BcStStringArray& numbers, const std::wstring& electronicFileName);

    int withZtSel = 0;  // non-zero: the write adds "ZtSel"; a read sets it when the file has one
    std::wstring name;
    std::wstring number;
    std::wstring fileGuid;
    std::wstring hostText;
    std::wstring docType;
    std::wstring pbsCode;
    std::wstring pbsName;
    std::wstring designSpecCode;
    std::wstring designSpecName;
    int totalPieces = 0;
    double totalA1Sheets = 0.0;
    std::wstring authorNo;
    std::wstring author;
    std::wstring authorEn;
    std::wstring designerNo;
    std::wstring designer;
    std::wstring designerEn;
    std::wstring firstApproverNo;
    std::wstring firstApprover;
    std::wstring firstApproverEn;
    std::wstring secondApproverNo;
    std::wstring secondApprover;
    std::wstring secondApproverEn;
    std::wstring thirdApproverNo;
    std::wstring thirdApprover;
    std::wstring thirdApproverEn;
    std::wstring designDeptCode;
    std::wstring designDept;
    std::wstring projectNumber;
    std::wstring projectName;
    std::wstring ztSelText;
    std::wstring isForeign;
    std::wstring customName;
    BcStFtInfoS files;
    BcStDlTable dlTable;
    std::wstring dataFilePath;
    std::wstring nameTransContext;

    // 1 when the data file was changed by another process (or program) since this folio read
    // it with GetDataFromFile or last wrote it after such a read; 0 when not, when only this
    // process changed it meanwhile, or when the folio was never read. WriteDataToFile of such
    // a stale folio (and so InsFt and DelFtByNumber) answers 0 and leaves the file as the
    // other process left it: read again, redo the change, write again. A folio never read
    // writes whatever the file holds.
    int FileChangedSinceRead() const;

private:
    // What the data file held (size and a hash of its bytes) when this folio read it.
    struct ReadStamp {
        bool known = false;
        unsigned long long size = 0;
        unsigned long long hash = 0;
    };
    ReadStamp readStamp_;
};
