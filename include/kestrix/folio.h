/// @file
/// Kestrix folio: a numbered, named drawing set (BcStTtInfo) with its document-management
/// properties and its ordered drawing file entries (BcStFtInfo), each carrying its title
/// frame, title stamp and equipment and material lists. Bind with Init, then read with
/// GetDataFromFile or write with WriteDataToFile; a folio write saves the data file once.
///
/// Every call loads the data file, works on it in memory and, when writing, saves it whole
/// (see BcStDomXmlDocument::Save), holding the file's lock from the load to the save (see
/// BcStDataFileLock). Only the folio's write creates a data file. After a call that answered
/// 0 (a query -1), BcStGetLastError says why.
/// A text XML cannot carry makes a write throw BcStXmlError (0x80070057) before anything is
/// saved; other XML failures pass out as BcStXmlError too. Array misuse throws
/// std::invalid_argument.
///
/// Files other programs also write: a write changes only what its record holds. It updates the
/// elements the record maps to in place, setting the attributes and property values the record
/// models; every other attribute, property, element, comment, processing instruction and text
/// stays where it was, and so do drawings the library does not take as its own (a file element
/// without GUID; one without a title stays as it is too; a later file element with an earlier
/// one's GUID, which a read does not take apart from the first, stays as it is and a later
/// entry with an earlier entry's GUID writes nothing). Stored names are kept (a TKTC's or a
/// list's "name" is set only on a new element). Where the record decides, the file follows: a
/// drawing the host deleted goes with its title block and lists and what was inside them; a
/// stamp item the host removed goes with its people.
#pragma once

#include <kestrix/base.h>
#include <kestrix/lists.h>
#include <kestrix/titleblock.h>

#include <string>
#include <vector>

/// @cond internal
namespace kestrix::detail {
struct EntryAccess;
}
/// @endcond

/// One drawing file of a folio, stored as a "file" element under folio/files with its
/// properties; its title block and lists live in TKTCS and LISTS under its file GUID.
/// WriteDataToFile and GetDataFromFile return 1 or 0.
///
/// A read gives back what a write stored, so that writing the entry back stores it again:
/// - withTitleBlock: 1 when the data file holds the drawing's title block (TKTC), else 0.
/// - fileNumber and pageNumber, from the stored "filenumber": a drawing without title block
///   keeps the stored number whole (a host may have numbered it with its sheet, "X-Y-1"), page
///   "1/1" unless its stamp has a "页次" item. A drawing with a title block takes the stamp's
///   "页次" value as its page (the page in the stored number when the stamp has none) and the
///   base number that joins with it back to the stored number; when the stamp's page does not
///   join back to it, the page in the stored number. FindFt then finds the entry by its number
///   and page, and by the stored number alone wherever that splits into them (not a whole
///   "X-Y-1": give it with page "1/1").
/// - properties of the file element whose keys no field has (another program's) are kept inside
///   the entry, not shown, and its next write stores them again after the others;
/// - skipLists is never stored and stays as it was (1 for a new entry): the lists are then not
///   rewritten, and a folio write keeps them as they are in the file. Set it to 0 to write the
///   lists from memory; a read names their columns (see BcStRowDataS), so every cell is kept.
///   A new entry's lists stay unwritten by default so that an entry built with empty lists
///   never empties lists another program filled.
/// - pageNumber starts empty: an empty page (or one without index, "/3") is a single sheet,
///   stored as the number alone and found as sheet 1. A stored number ending in "-" (which
///   earlier writes made of an empty page) reads back as before: the number without the "-",
///   page empty.
///
/// A write stores, besides the file element: with withTitleBlock non-zero the title frame and
/// stamp, and with skipLists 0 also both lists; the file number carries the page part only when
/// withTitleBlock is non-zero.
class KESTRIX_API BcStFtInfo {
public:
    /// The defaults beside the fields: withTitleBlock 1, skipLists 1, pieces 1, a1Sheets 1.0,
    /// texts empty; the embedded records' owner names this entry.
    BcStFtInfo();
    /// Copies every field; the embedded records' owner then names this entry.
    BcStFtInfo(const BcStFtInfo& other);
    /// Copies every field; the embedded records' owner keeps naming this entry. Assigning an
    /// entry to itself changes nothing.
    BcStFtInfo& operator=(const BcStFtInfo& other);
    /// Takes over other's fields; the embedded records' owner then names this entry.
    BcStFtInfo(BcStFtInfo&& other) noexcept;
    /// Takes over other's fields; the embedded records' owner keeps naming this entry.
    BcStFtInfo& operator=(BcStFtInfo&& other) noexcept;
    /// Destroys the entry and its records.
    virtual ~BcStFtInfo();

    /// Equal when the file GUIDs are equal ignoring letter case.
    bool operator==(const BcStFtInfo& other) const;

    /// Stores the path and context and binds the four embedded records to this drawing, with
    /// docTitle and fileGuid as they are now (set them first). Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    /// Writes, as the flags say, the title frame, the title stamp and the lists, then the file
    /// element (the one with the same GUID, ignoring case, updated in place: its three
    /// attributes and its properties set, whatever else it holds kept; or a new one
    /// appended last), and saves the data file once. 0 when the path, GUID or title is empty
    /// (kPathRefused, kIncompleteRecord) or the data file is missing or has no envelope (the
    /// file is then untouched), has no folio element (kNoFolio; the title block and lists are
    /// saved all the same) or the save failed; 1 when the entry is on disk.
    int WriteDataToFile();
    /// Reads the entry found by fileGuid (ignoring case; fileGuid then takes the file's
    /// spelling) and its four records, as the class text says. 1 when the file element was
    /// found; with no such element 0 (kNoSuchRecord, or kNoFolio without folio/files), the
    /// records are read all the same and pageNumber is the stamp's page. Fields whose
    /// properties are absent keep their values. Never writes the file.
    int GetDataFromFile();

    int withTitleBlock = 1;  ///< non-zero: the write also writes the title frame and title stamp, and the file number carries the page; a read sets it by whether the file holds the title block
    int skipLists = 1;  ///< 0 (with withTitleBlock non-zero): the write also writes both lists; non-zero: it does not (a folio write keeps them as they are in the file); never stored, a read leaves it alone
    std::wstring localPath;  ///< local path of the drawing file, attribute "localpath"
    std::wstring fileNumber;  ///< file number without its page part, attribute "filenumber" (joined with the page when withTitleBlock is non-zero)
    std::wstring fileGuid;  ///< identity of the entry, attribute "fil_guid"; keys its title block and lists; required for reading and writing
    std::wstring pageNumber;  ///< page of the sheet, for example "2/3" ("1/1" or empty: a single sheet); a read takes it from the title stamp item "页次" (see the class text)
    std::wstring docTitle;  ///< document title, property "dDocTitle"; required for writing; handed to the embedded records by Init
    std::wstring drawAuthorNo;  ///< author number, property "cuxFolioDrawAuthorNo"
    std::wstring drawAuthor;  ///< author, property "cuxFolioDrawAuthor"
    std::wstring drawAuthorEn;  ///< author in English, property "cuxEFolioDrawAuthor"
    std::wstring drawDesignerNo;  ///< designer number, property "cuxFolioDrawDesignerNo"
    std::wstring drawDesigner;  ///< designer, property "cuxFolioDrawDesigner"
    std::wstring drawDesignerEn;  ///< designer in English, property "cuxEFolioDrawDesigner"
    int pieces = 1;  ///< piece count, property "cuxFolioPcs"
    double a1Sheets = 1.0;  ///< size in A1 sheets, property "cuxFolioA1" (four significant digits)
    std::wstring revLabel;  ///< revision label, property "dRevLabel"
    std::wstring electronicFileName;  ///< name of the electronic drawing file, property "cuxFolioElectronicFileName"
    BcStTkData tkData;  ///< title frame settings
    BcStTc tc;  ///< title stamp values; its owner is this entry
    BcStSbTable sbTable;  ///< equipment list; its owner is this entry
    BcStClTable clTable;  ///< material list; its owner is this entry
    std::wstring dataFilePath;  ///< path of the data file; set by Init
    std::wstring nameTransContext;  ///< context for the column-name translation of both lists; set by Init

private:
    friend struct kestrix::detail::EntryAccess;
    friend struct kestrix::detail::RecordAccess;
    // Properties of the file element whose keys no field has (another program's), kept from
    // the read so that a write stores them again, after the others.
    BcStStringArray otherKeys_;
    BcStStringArray otherValues_;
    // What this entry saw of its file element at its last read or write.
    mutable kestrix::PartSeen seen_;
};

/// Splits a full file number into its base number and page: with two or more "-", page is
/// the text after the last "-" and number the text before it ("ABC-1-2" gives "ABC-1" and
/// "2"); otherwise number is the whole text and page "1/1".
KESTRIX_API void SplitFileNumber(std::wstring& number, std::wstring& page, const std::wstring& fileNumber);
/// Joins a base number and a page into a full file number: number alone for page "1/1"
/// (ignoring case) and for a page without index (empty, or "/3"), else number, "-" and the
/// page's index (the part before its last "/"): "ABC-1" and "2/3" give "ABC-1-2".
KESTRIX_API std::wstring JoinFileNumber(const std::wstring& number, const std::wstring& page);
/// The base number and page that reading a drawing back gives it, from the file number its
/// file element stores (fileNumber), so that writing it back stores that number again (see
/// BcStFtInfo). withTitleBlock non-zero: the data file holds the drawing's title block. Without
/// one, number is fileNumber whole and page the value of the stamp's page item (see
/// BcStTc::GetPageItem), else "1/1". With one, page is the stamp's page item value (without
/// such an item, the page SplitFileNumber takes from fileNumber) and number the first that
/// joins with it back to fileNumber of: SplitFileNumber's base, fileNumber whole, fileNumber
/// without its last "-" part. When none does, number and page are SplitFileNumber's if they
/// join back to fileNumber, else fileNumber whole and "1/1": "ABC-1-2" with a stamp page "2/3"
/// gives "ABC-1" and "2/3", with a stamp page "第2页" "ABC-1" and "2".
KESTRIX_API void ReadBackFileNumber(std::wstring& number, std::wstring& page, const std::wstring& fileNumber,
                                    int withTitleBlock, const BcStTc& stamp);

/// The folio's drawing file entries, in drawing order, with the data-file entry beside them.
class KESTRIX_API BcStFtInfoS : public BcStArray<BcStFtInfo> {
public:
    /// No entries, clearPbsItems 0, texts empty, a default data-file entry.
    BcStFtInfoS();
    /// A copy of the flag, both texts, dataFileEntry and every entry.
    BcStFtInfoS(const BcStFtInfoS& other);
    /// Copies the flag, both texts, dataFileEntry and every entry; assigning the array to
    /// itself changes nothing.
    BcStFtInfoS& operator=(const BcStFtInfoS& other);
    /// Takes over the flag, both texts, dataFileEntry and the entries; other is left valid.
    BcStFtInfoS(BcStFtInfoS&& other) noexcept;
    /// Takes over the flag, both texts, dataFileEntry and the entries; other is left valid.
    BcStFtInfoS& operator=(BcStFtInfoS&& other) noexcept;
    /// Destroys the entries.
    ~BcStFtInfoS() override;

    /// Stores both texts and calls Init on every entry in order (not on dataFileEntry). Touches
    /// no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    /// Rebuilds folio/files, TKTCS and LISTS, settles PBSS and ITEMS by clearPbsItems, then
    /// writes dataFileEntry and every entry in order, and saves the data file; each drawing's
    /// sections keep their place in entry order, and those its flags skip are kept as they are
    /// in the file. The array keeps no record of what it read: sections of drawings that are
    /// not among its entries go (the folio's own WriteDataToFile keeps those it never saw).
    /// 1 when saved; 0 when the path is empty, the data file has no envelope or folio element
    /// (kNoFolio), or the save failed.
    int WriteSections();
    /// Rebuilds the array from the file elements in file order, each entry read in full,
    /// leaving out those whose local path holds "-0.xml" (the data-file entry). 0, the array
    /// unchanged, when the path is empty or the data file has no folio/files (kNoFolio); else 1.
    int ReadEntries();
    /// Sets out to the first entry numbered number (ignoring case); 0 and out unchanged when none.
    int FindByNumber(BcStFtInfo*& out, const std::wstring& number);
    /// Inserts a copy of entry after the entry at position (see BcStTtInfo::InsFt); 0 for a
    /// GUID already present. Touches no file.
    int InsertEntry(int position, const BcStFtInfo& entry);
    /// Removes the first entry with this number and page (as BcStTtInfo::FindFt matches them)
    /// and hands out its pieces and A1 sheets: 1, or 0 with nothing changed. Touches no file.
    int RemoveEntry(int& pieces, double& a1Sheets, const std::wstring& number, const std::wstring& page);

    int clearPbsItems = 0;  ///< 0: the folio write keeps PBSS and ITEMS (creating them empty in a new file only); non-zero: it removes both
    std::wstring dataFilePath;  ///< copy of the folio's data file path; set by Init
    std::wstring nameTransContext;  ///< copy of the folio's translation context; set by Init
    BcStFtInfo dataFileEntry;  ///< the file entry that describes the data file itself (`<number>-0`); filled by every folio write, never by a read (which gives its GUID to the folio's fileGuid)
};

namespace kestrix {
/// A folio read answers 0, changing nothing, for a data file with more file entries than this:
/// each takes a few kilobytes once read, and real folios hold a few thousand.
inline constexpr int kMaxFolioEntries = 50000;
/// BcStTtInfo::InsFt's position for the front of the folio (the value -65535).
inline constexpr int kInsertAtFront = -65535;
/// BcStTtInfo::InsFt's position for the end of the folio (the value -65534).
inline constexpr int kInsertAtEnd = -65534;
}  // namespace kestrix

/// A folio: a numbered, named drawing set and its entries, stored as the "folio" element of
/// the data file (attributes and a property list, then the file elements) with the entries'
/// title blocks and lists in TKTCS and LISTS beside it.
///
/// A read followed by a write of an unchanged folio leaves every section of the data file as
/// it was, and a change touches only what changed. For that a read gives back, besides the
/// properties and the entries (see BcStFtInfo):
/// - fileGuid, from the data-file entry (the file element whose local path is `<number>-0.xml`);
/// - withZtSel 1 and ztSelText when the file holds the "ZtSel" property (absent: both keep their
///   values); when the drawing numbered `<number>-1` has no title block, its frame category
///   (tkData.ztSel) is taken from that property, the only place it is stored;
/// - properties whose keys no field has (another program's): they stay in the file where they
///   are; the folio keeps them too, not shown, so that a write into a file that lacks them
///   stores them again after the others (Init with another data file forgets them).
///
/// A write brings folio, files, TKTCS and LISTS in line with the folio in place (see the file
/// text above): the file elements follow the array's order (elements already in order do not
/// move), a drawing new to the file gets its elements there, a drawing the folio read (or held
/// among its entries at a write, or deleted with DelFtByNumber) and no longer holds loses its
/// file element, title block and lists. Drawings the folio never saw are someone else's and
/// stay where they are: a folio never read (Init, set fields, write) keeps every drawing the
/// file holds and writes the folio element's own fields as the host set them (an unset name
/// is written empty). To replace a folio, read it first and then change it. "ZtSel" is written only with withZtSel
/// non-zero, its value taken from the frame category of drawing `<number>-1` (and taken out
/// with withZtSel 0). Title blocks of entries with withTitleBlock 0 and lists of entries with
/// skipLists non-zero are kept as they are in the file.
class KESTRIX_API BcStTtInfo {
public:
    /// Every field at its default (0, 0.0 or empty), no entries.
    BcStTtInfo();
    /// A copy of every field, the entries, dataFileEntry and dlTable included.
    BcStTtInfo(const BcStTtInfo& other);
    /// Copies every field, the entries, dataFileEntry and dlTable included; assigning a folio
    /// to itself changes nothing.
    BcStTtInfo& operator=(const BcStTtInfo& other);
    /// Takes over every field of other; other is left valid.
    BcStTtInfo(BcStTtInfo&& other) noexcept;
    /// Takes over every field of other; other is left valid.
    BcStTtInfo& operator=(BcStTtInfo&& other) noexcept;
    /// Destroys the folio and its entries.
    virtual ~BcStTtInfo();

    /// Binds the folio, its entries and its block-description table to the data file (another
    /// file than before forgets what the folio read). Call it before the first read or write
    /// and whenever the path changes. Touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& nameTransContext);
    /// Writes the folio and all entries, creating the data file with its envelope when needed
    /// (an unreadable one is replaced, its bytes kept beside it), and saves it once: the folio
    /// element, files, TKTCS and LISTS updated in place as the class text says and filled by
    /// the entries as their flags say, PBSS and ITEMS by clearPbsItems, dataFileEntry filled
    /// from the folio and written first. 0, the file left as it was, also when the file would
    /// then hold more than kMaxFolioEntries file elements (another program's included). 1 when
    /// it is on disk; 0 for an empty path, a save that failed, a well-formed file whose root
    /// is not VORLA, or a stale folio (see FileChangedSinceRead); the file is then left as it
    /// was. After a 1 that replaced a file which was no XML the library reads, BcStGetLastError
    /// holds the notice kReplacedUnreadable, its message naming the copy that keeps the old
    /// bytes ("its bytes are kept in <path>.unreadable-<time>"): tell the user; after any other
    /// 1 it holds kNone. Raises BcStXmlError for a text XML cannot carry (what() names the
    /// field, the drawing or folio, the character and its place) or column names that would
    /// lose a cell, leaving the file as it was.
    int WriteDataToFile();
    /// Reads the folio's name, number and properties (keys ignoring case; absent ones keep
    /// their fields; "ZtSel" as the class text says) and rebuilds files with every entry read
    /// in full, as BcStFtInfo says.
    /// 1, or 0 when the path is empty, the data file is missing, unreadable or has no folio
    /// element (kNoFolio; nothing changed), or the folio has no properties (kNoFolio; name and
    /// number are then already taken, the entries unchanged). 0, nothing changed, for a file
    /// with more than kMaxFolioEntries file entries. totalPieces and totalA1Sheets are not
    /// read (nothing stores them): sum the entries' pieces and a1Sheets after a read. Never
    /// writes the file.
    int GetDataFromFile();

    /// Sets entry to the first entry whose fileNumber equals number and whose page has the
    /// same index as page (the part before the last "/"; a page without index is sheet 1),
    /// both ignoring case; 1, or 0 with entry unchanged (also for an empty number). entry
    /// points into files and stays valid until the array changes. Touches no file.
    int FindFt(BcStFtInfo*& entry, const std::wstring& number, const std::wstring& page);
    /// The same after splitting a full file number with SplitFileNumber: "ABC-1" finds sheet 1
    /// of ABC-1, "ABC-1-2" its sheet 2.
    int FindFt(BcStFtInfo*& entry, const std::wstring& fileNumber);
    /// Inserts a copy of entry (position kestrix::kInsertAtFront (-65535) front,
    /// kestrix::kInsertAtEnd (-65534) end, another negative one after the first entry, else
    /// after the entry at that index, the end past it; into an empty folio anywhere), adds its
    /// pieces and A1 sheets to the totals and writes the folio (WriteDataToFile). The copy is
    /// bound to the folio's data file; entry itself is not changed. 1 when the folio, the new
    /// entry with it, is on disk; 0 when the entry has no GUID or no title (kIncompleteRecord:
    /// a write would leave it out of the file) or its GUID is already there (kDuplicateGuid,
    /// ignoring case; nothing is written in either case) or the write failed; the entries and
    /// totals are then as before the call, also when the write raises.
    int InsFt(int position, const BcStFtInfo& entry);
    /// Removes the first entry with this number and page (as FindFt matches them), takes its
    /// pieces and A1 sheets off the totals and writes the folio, so that its file element,
    /// title block and lists leave the data file (also for a folio never read: the entry was
    /// its own). 1 when the folio is on disk; 0 when none matches (kNoSuchRecord; nothing is
    /// written) or the write failed; the entries and totals are then as before the call.
    int DelFtByNumber(const std::wstring& number, const std::wstring& page);
    /// The same after splitting a full file number with SplitFileNumber.
    int DelFtByNumber(const std::wstring& fileNumber);
    /// Local paths of the drawings as the data file holds them (blanks trimmed; empty ones,
    /// those holding "-0.xml" and repeats ignoring case left out), in file order: their count,
    /// or -1 when the path is empty or the file cannot be opened or has no folio/files (kNoFolio). paths
    /// is emptied first. Reads the file, not the entries in memory.
    int GetAllDwgFileName(BcStStringArray& paths);
    /// File numbers (blanks trimmed) of the file elements whose "cuxFolioElectronicFileName"
    /// equals electronicFileName ignoring case, in file order, repeats and the data-file entry
    /// included: their count, or -1 when either text is empty (an empty name: kIncompleteRecord)
    /// or the file cannot be opened or has no folio/files (kNoFolio). numbers is emptied first.
    /// Reads the file, not the entries in memory.
    int GetAllFileNumberByDwgFile(BcStStringArray& numbers, const std::wstring& electronicFileName);

    int withZtSel = 0;  ///< non-zero: the write adds the property "ZtSel" (ztSelText); a read sets it when the file has one
    std::wstring name;  ///< folio name, attribute "name"
    std::wstring number;  ///< folio number, attribute "number"; the data-file entry is numbered `<number>-0`, "ZtSel" comes from drawing `<number>-1`
    std::wstring fileGuid;  ///< GUID of the folio's data-file entry (dataFileEntry), read back from it; not an attribute of the folio element
    std::wstring hostText;  ///< for the host; no operation reads, writes or stores it
    std::wstring docType;  ///< document type, property "dDocType"
    std::wstring pbsCode;  ///< PBS code, property "xPBSCode"
    std::wstring pbsName;  ///< PBS name, property "xPBSName"
    std::wstring designSpecCode;  ///< design speciality code, property "cuxFolioDesignSpecCode"
    std::wstring designSpecName;  ///< design speciality name, property "cuxFolioDesignSpecName"
    int totalPieces = 0;  ///< running sum of pieces kept by InsFt and DelFtByNumber; never stored or read
    double totalA1Sheets = 0.0;  ///< running sum of A1 sheets kept by InsFt and DelFtByNumber; never stored or read
    std::wstring authorNo;  ///< author number, property "cuxFolioAuthorNo"
    std::wstring author;  ///< author, property "cuxFolioAuthor"
    std::wstring authorEn;  ///< author in English, property "cuxEFolioAuthor"
    std::wstring designerNo;  ///< designer number, property "cuxFolioDesignerNo"
    std::wstring designer;  ///< designer, property "cuxFolioDesigner"
    std::wstring designerEn;  ///< designer in English, property "cuxEFolioDesigner"
    std::wstring firstApproverNo;  ///< first approver number, property "cuxFirstApproverNo"
    std::wstring firstApprover;  ///< first approver, property "cuxFirstApprover"
    std::wstring firstApproverEn;  ///< first approver in English, property "cuxEFirstApprover"
    std::wstring secondApproverNo;  ///< second approver number, property "cuxSecondApproverNo"
    std::wstring secondApprover;  ///< second approver, property "cuxSecondApprover"
    std::wstring secondApproverEn;  ///< second approver in English, property "cuxESecondApprover"
    std::wstring thirdApproverNo;  ///< third approver number, property "cuxThirdApproverNo"
    std::wstring thirdApprover;  ///< third approver, property "cuxThirdApprover"
    std::wstring thirdApproverEn;  ///< third approver in English, property "cuxEThirdApprover"
    std::wstring designDeptCode;  ///< design department code, property "cuxFolioDesignDeptCode"
    std::wstring designDept;  ///< design department, property "cuxFolioDesignDept"
    std::wstring projectNumber;  ///< project number, property "xProjectNumber"
    std::wstring projectName;  ///< project name, property "xProjectName"
    std::wstring ztSelText;  ///< value of the property "ZtSel": the frame category name of drawing `<number>-1`, computed by the write when withZtSel is non-zero, read back when the file has one
    std::wstring isForeign;  ///< whether the project is a foreign one, as text; property "xCuxIsForeign"
    std::wstring customName;  ///< customer name, property "CustomName"
    BcStFtInfoS files;  ///< the drawing file entries in drawing order, with the data-file entry beside them
    BcStDlTable dlTable;  ///< the block-description table, kept in the data file (under VORLA); bound by Init, read and written only by its own calls
    std::wstring dataFilePath;  ///< path of the data file; set by Init
    std::wstring nameTransContext;  ///< context for the column-name translation; set by Init, handed to every entry

    /// 1 when the data file was changed by another process (or program) since this folio read
    /// it with GetDataFromFile or last wrote it after such a read (also when it is gone); 0 when
    /// not, when only this process changed it meanwhile, or when the folio was never read; -1
    /// when it cannot tell: the file cannot be read, or a writer holds it while its bytes
    /// differ from the read (a save under way may still leave them as they were);
    /// BcStGetLastError says which. Never 1 for a file whose bytes are the ones read. Waits at
    /// most 0.1 s (or the lock wait, when shorter) for a writer's lock, then reads the file as
    /// it stands. WriteDataToFile of a stale folio (and so InsFt and DelFtByNumber) answers 0
    /// (kChangedSinceRead) and leaves the file as the other process left it: read again, redo
    /// the change, write again. A folio never read is never stale (0 here): its write keeps
    /// the drawings it never saw (see the class text). Writes nothing.
    int FileChangedSinceRead() const;

private:
    // What the data file held (size and a hash of its bytes) when this folio read it.
    struct ReadStamp {
        bool known = false;
        unsigned long long size = 0;
        unsigned long long hash = 0;
    };
    ReadStamp readStamp_;
    // Properties of the folio element whose keys no field has (another program's), kept from
    // the read so that a write stores them again, after the others.
    BcStStringArray otherKeys_;
    BcStStringArray otherValues_;
    friend struct kestrix::detail::RecordAccess;
    // What this folio saw of its own part at its last read or write: the folio element's
    // attributes and properties, and the drawings (GUIDs) the file held.
    mutable kestrix::PartSeen seen_;
    std::vector<std::string> seenDrawings_;
};
