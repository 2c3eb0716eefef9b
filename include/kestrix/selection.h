/// @file
/// Kestrix selection files: the item records behind the host's pick lists (equipment and
/// material items, people, projects, document types, PBS entries, specialities,
/// departments) and BcStParaGet, which reads the host's selection files into lists of them.
///
/// The records are plain value types whose fields are texts, empty when made. Each field
/// is filled from the attribute named beside it, on an "ITEMSEL" entry of the file; a
/// missing attribute gives the empty string. Selection files are only read here, never
/// written. After a reader answered 0, BcStGetLastError says why when a file was the cause.
#pragma once

#include <kestrix/base.h>

#include <string>

/// An equipment or material item; every field empty when made. Copies never fail
/// (short of memory); assigning an item to itself changes nothing.
class KESTRIX_API BcStEqpMSelItem {
public:
    /// Every field empty.
    BcStEqpMSelItem();
    /// A copy of every field of other.
    BcStEqpMSelItem(const BcStEqpMSelItem& other);
    /// Destroys the record.
    ~BcStEqpMSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStEqpMSelItem& operator=(const BcStEqpMSelItem& other);

    std::wstring pbsGuid;   ///< the PBS entry the item belongs to ("PBS_GUID")
    std::wstring itemGuid;  ///< the item ("ITM_GUID")
    std::wstring code;      ///< item code ("CODE")
    std::wstring name;      ///< item name ("NAME")
    std::wstring count;     ///< quantity as the file writes it, never parsed ("COUNT")
};

/// A person; every field empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPersonSelItem {
public:
    /// Every field empty.
    BcStPersonSelItem();
    /// A copy of every field of other.
    BcStPersonSelItem(const BcStPersonSelItem& other);
    /// Destroys the record.
    ~BcStPersonSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStPersonSelItem& operator=(const BcStPersonSelItem& other);

    std::wstring userCode;    ///< user code ("USERCODE")
    std::wstring userName;    ///< user name ("USERNAME")
    std::wstring userNameEn;  ///< user name in English ("EUSERNAME")
};

/// A project code entry; every field empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPrjCodeSelItem {
public:
    /// Every field empty.
    BcStPrjCodeSelItem();
    /// A copy of every field of other.
    BcStPrjCodeSelItem(const BcStPrjCodeSelItem& other);
    /// Destroys the record.
    ~BcStPrjCodeSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStPrjCodeSelItem& operator=(const BcStPrjCodeSelItem& other);

    std::wstring ttCode;       ///< drawing set code ("TTCODE")
    std::wstring ttName;       ///< drawing set name ("TTNAME")
    std::wstring prjCode;      ///< project code ("PRJCODE")
    std::wstring prjName;      ///< project name ("PRJNAME")
    std::wstring prjNameEn;    ///< project name in English ("EPRJNAME")
    std::wstring specCode;     ///< speciality code ("SPECCODE")
    std::wstring specName;     ///< speciality name ("SPECNAME")
    std::wstring deptCode;     ///< department code ("DEPTCODE")
    std::wstring deptName;     ///< department name ("DEPTNAME")
    std::wstring pbsCode;      ///< PBS code ("PBSCODE")
    std::wstring pbsName;      ///< PBS name ("PBSNAME")
    std::wstring docTypeCode;  ///< document type code ("DOCTYPECODE")
    std::wstring customName;   ///< customer name ("CUSTOMNAME")
};

/// A document type; its code empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStDocTypeSelItem {
public:
    /// Every field empty.
    BcStDocTypeSelItem();
    /// A copy of every field of other.
    BcStDocTypeSelItem(const BcStDocTypeSelItem& other);
    /// Destroys the record.
    ~BcStDocTypeSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStDocTypeSelItem& operator=(const BcStDocTypeSelItem& other);

    std::wstring code;  ///< document type code ("CODE")
};

/// A PBS entry; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPBSSelItem {
public:
    /// Every field empty.
    BcStPBSSelItem();
    /// A copy of every field of other.
    BcStPBSSelItem(const BcStPBSSelItem& other);
    /// Destroys the record.
    ~BcStPBSSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStPBSSelItem& operator=(const BcStPBSSelItem& other);

    std::wstring code;  ///< code ("CODE")
    std::wstring name;  ///< name ("NAME")
};

/// A speciality; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStSpecSelItem {
public:
    /// Every field empty.
    BcStSpecSelItem();
    /// A copy of every field of other.
    BcStSpecSelItem(const BcStSpecSelItem& other);
    /// Destroys the record.
    ~BcStSpecSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStSpecSelItem& operator=(const BcStSpecSelItem& other);

    std::wstring code;  ///< code ("CODE")
    std::wstring name;  ///< name ("NAME")
};

/// A department; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStDeptSelItem {
public:
    /// Every field empty.
    BcStDeptSelItem();
    /// A copy of every field of other.
    BcStDeptSelItem(const BcStDeptSelItem& other);
    /// Destroys the record.
    ~BcStDeptSelItem();
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStDeptSelItem& operator=(const BcStDeptSelItem& other);

    std::wstring code;  ///< code ("CODE")
    std::wstring name;  ///< name ("NAME")
};

/// Reads selection files into seven lists, one per kind of file; all empty when made.
///
/// A selection file holds, under a root element of any name, a section element that names
/// its kind ("EQPMSEL", "PERSONSEL", ...; only the first one is read) and in it one "ITEMSEL"
/// entry per record. Each reader takes the path of one file and returns the number of
/// records in its list after the read. It gives 0 and leaves its list exactly as it was when
/// the path is empty, the file is missing, unreadable or not well-formed, or the root
/// element has no section element of its kind. Once the section is found the list is
/// replaced by the section's entries (none gives 0). A reader never touches another
/// reader's list and never writes a file. Parser failures beyond these pass out as
/// BcStXmlError.
class KESTRIX_API BcStParaGet {
public:
    /// All seven lists empty.
    BcStParaGet();
    /// A copy of all seven lists.
    BcStParaGet(const BcStParaGet&) = default;
    /// Copies all seven lists.
    BcStParaGet& operator=(const BcStParaGet&) = default;
    /// Destroys the lists.
    ~BcStParaGet();

    BcStArray<BcStEqpMSelItem> eqpMItems;        ///< equipment and material items, filled by ReadEqpMSelInfo
    BcStArray<BcStPersonSelItem> personItems;    ///< people, filled by ReadPersonSelInfo
    BcStArray<BcStPrjCodeSelItem> prjCodeItems;  ///< project code entries, filled by ReadPrjCodeSelInfo
    BcStArray<BcStDocTypeSelItem> docTypeItems;  ///< document types, filled by ReadDocTypeSelInfo
    BcStArray<BcStPBSSelItem> pbsItems;          ///< PBS entries, filled by ReadPBSSelInfo
    BcStArray<BcStSpecSelItem> specItems;        ///< specialities, filled by ReadSpecSelInfo
    BcStArray<BcStDeptSelItem> deptItems;        ///< departments, filled by ReadDeptSelInfo

    /// "EQPMSEL" entries into eqpMItems; their count, 0 on failure.
    int ReadEqpMSelInfo(const std::wstring& path);
    /// "PERSONSEL" entries into personItems; their count, 0 on failure.
    int ReadPersonSelInfo(const std::wstring& path);
    /// "PRJCODESEL" entries into prjCodeItems; their count, 0 on failure.
    int ReadPrjCodeSelInfo(const std::wstring& path);
    /// "DOCTYPESEL" entries into docTypeItems; their count, 0 on failure.
    int ReadDocTypeSelInfo(const std::wstring& path);
    /// "PBSSEL" entries into pbsItems; their count, 0 on failure.
    int ReadPBSSelInfo(const std::wstring& path);
    /// "SPECSEL" entries into specItems; their count, 0 on failure.
    int ReadSpecSelInfo(const std::wstring& path);
    /// "DEPTSEL" entries into deptItems; their count, 0 on failure.
    int ReadDeptSelInfo(const std::wstring& path);
};
