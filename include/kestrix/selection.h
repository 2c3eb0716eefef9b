// Kestrix selection files: the item records behind the host's pick lists (equipment and
// material items, people, projects, document types, PBS entries, specialities,
// departments) and BcStParaGet, which reads the host's selection files into lists of them.
//
// The records are plain value types whose fields are texts, empty when made. Selection
// files are only read here, never written.
#pragma once

#include <kestrix/base.h>

#include <string>

// An equipment or material item; every field empty when made. Copies never fail
// (short of memory); assigning an item to itself changes nothing.
class KESTRIX_API BcStEqpMSelItem {
public:
    BcStEqpMSelItem();
    BcStEqpMSelItem(const BcStEqpMSelItem& other);
    ~BcStEqpMSelItem();
    BcStEqpMSelItem& operator=(const BcStEqpMSelItem& other);

    std::wstring pbsGuid;   // the PBS entry the item belongs to ("PBS_GUID")
    std::wstring itemGuid;  // the item ("ITM_GUID")
    std::wstring code;      // "CODE"
    std::wstring name;      // "NAME"
    std::wstring count;     // quantity as the file writes it, never parsed ("COUNT")
};

// A person; every field empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPersonSelItem {
public:
    BcStPersonSelItem();
    BcStPersonSelItem(const BcStPersonSelItem& other);
    ~BcStPersonSelItem();
    BcStPersonSelItem& operator=(const BcStPersonSelItem& other);

    std::wstring userCode;    // "USERCODE"
    std::wstring userName;    // "USERNAME"
    std::wstring userNameEn;  // user name in English ("EUSERNAME")
};

// A project code entry; every field empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPrjCodeSelItem {
public:
    BcStPrjCodeSelItem();
    BcStPrjCodeSelItem(const BcStPrjCodeSelItem& other);
    ~BcStPrjCodeSelItem();
    BcStPrjCodeSelItem& operator=(const BcStPrjCodeSelItem& other);

    std::wstring ttCode;       // drawing set code ("TTCODE")
    std::wstring ttName;       // drawing set name ("TTNAME")
    std::wstring prjCode;      // "PRJCODE"
    std::wstring prjName;      // "PRJNAME"
    std::wstring prjNameEn;    // project name in English ("EPRJNAME")
    std::wstring specCode;     // speciality code ("SPECCODE")
    std::wstring specName;     // speciality name ("SPECNAME")
    std::wstring deptCode;     // department code ("DEPTCODE")
    std::wstring deptName;     // department name ("DEPTNAME")
    std::wstring pbsCode;      // "PBSCODE"
    std::wstring pbsName;      // "PBSNAME"
    std::wstring docTypeCode;  // document type code ("DOCTYPECODE")
    std::wstring customName;   // customer name ("CUSTOMNAME")
};

// A document type; its code empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStDocTypeSelItem {
public:
    BcStDocTypeSelItem();
    BcStDocTypeSelItem(const BcStDocTypeSelItem& other);
    ~BcStDocTypeSelItem();
    BcStDocTypeSelItem& operator=(const BcStDocTypeSelItem& other);

    std::wstring code;  // "CODE"
};

// A PBS entry; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStPBSSelItem {
public:
    BcStPBSSelItem();
    BcStPBSSelItem(const BcStPBSSelItem& other);
    ~BcStPBSSelItem();
    BcStPBSSelItem& operator=(const BcStPBSSelItem& other);

    std::wstring code;  // "CODE"
    std::wstring name;  // "NAME"
};

// A speciality; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStSpecSelItem {
public:
    BcStSpecSelItem();
    BcStSpecSelItem(const BcStSpecSelItem& other);
    ~BcStSpecSelItem();
    BcStSpecSelItem& operator=(const BcStSpecSelItem& other);

    std::wstring code;  // "CODE"
    std::wstring name;  // "NAME"
};

// A department; both fields empty when made. Copies never fail (short of memory).
class KESTRIX_API BcStDeptSelItem {
public:
    BcStDeptSelItem();
    BcStDeptSelItem(const BcStDeptSelItem& other);
    ~BcStDeptSelItem();
    BcStDeptSelItem& operator=(const BcStDeptSelItem& other);

    std::wstring code;  // "CODE"
    std::wstring name;  // "NAME"
};

// Reads selection files into seven lists, one per kind of file; all empty when made.
//
// Each reader takes the path of one file and returns the number of records in its list
// after the read. It gives 0 and leaves its list exactly as it was when the path is empty,
// the file is missing, unreadable or not well-formed, or the root element has no section
// element of its kind. Once the section is found the list is replaced by the section's
// entries (none gives 0). A reader never touches another reader's list. Parser failures
// beyond these pass out as BcStXmlError.
class KESTRIX_API BcStParaGet {
public:
    BcStParaGet();
    BcStParaGet(const BcStParaGet&) = default;
    BcStParaGet& operator=(const BcStParaGet&) = default;
    ~BcStParaGet();

    BcStArray<BcStEqpMSelItem> eqpMItems;
    BcStArray<BcStPersonSelItem> personItems;
    BcStArray<BcStPrjCodeSelItem> prjCodeItems;
    BcStArray<BcStDocTypeSelItem> docTypeItems;
    BcStArray<BcStPBSSelItem> pbsItems;
    BcStArray<BcStSpecSelItem> specItems;
    BcStArray<BcStDeptSelItem> deptItems;

    // "EQPMSEL" entries into eqpMItems; their count, 0 on failure.
    int ReadEqpMSelInfo(const std::wstring& path);
    // "PERSONSEL" entries into personItems; their count, 0 on failure.
    int ReadPersonSelInfo(const std::wstring& path);
    // "PRJCODESEL" entries into prjCodeItems; their count, 0 on failure.
    int ReadPrjCodeSelInfo(const std::wstring& path);
    // "DOCTYPESEL" entries into docTypeItems; their count, 0 on failure.
    int ReadDocTypeSelInfo(const std::wstring& path);
    // "PBSSEL" entries into pbsItems; their count, 0 on failure.
    int ReadPBSSelInfo(const std::wstring& path);
    // "SPECSEL" entries into specItems; their count, 0 on failure.
    int ReadSpecSelInfo(const std::wstring& path);
    // "DEPTSEL" entries into deptItems; their count, 0 on failure.
    int ReadDeptSelInfo(const std::wstring& path);
};
