/// @file
/// Kestrix title block: the per-drawing title frame settings (BcStTkData) and the title
/// stamp values with the people who sign them (BcStTc, BcStTcValue, BcStPerson,
/// BcStPersonS). Both live in the data file inside the drawing's TKTC element, found by the
/// drawing's file GUID. Bind a record with Init, then GetDataFromFile or WriteDataToFile.
///
/// Each call loads the data file, reads or rewrites the record's own part of the drawing's
/// TKTC element (TKInfo for the frame, TCInfo for the stamp) and, when writing, saves the
/// whole file; neither creates a data file. A text XML cannot carry makes a write throw
/// BcStXmlError (0x80070057) before anything is saved; other XML failures pass out as
/// BcStXmlError too. After a 0, BcStGetLastError says why.
#pragma once

#include <kestrix/base.h>

#include <string>

class BcStFtInfo;

/// Title frame settings of one drawing, stored as a property list under TKTC/TKInfo.
/// WriteDataToFile returns the save's result (0 also when a key is empty or the data file has
/// no envelope); GetDataFromFile returns 1 when the drawing's settings were found, else 0 with
/// the fields unchanged.
class KESTRIX_API BcStTkData {
public:
    /// Every field at its default, as given beside it (0, 0.0 or empty).
    BcStTkData();
    /// A copy of every field of other.
    BcStTkData(const BcStTkData& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStTkData& operator=(const BcStTkData& other);
    /// Takes over every field of other; other is left valid.
    BcStTkData(BcStTkData&& other) noexcept;
    /// Takes over every field of other; other is left valid.
    BcStTkData& operator=(BcStTkData&& other) noexcept;
    /// Destroys the record.
    virtual ~BcStTkData();

    /// Stores the data file path, the drawing title and the file GUID; touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& drawingTitle, const std::wstring& fileGuid);
    /// Writes the settings below into the drawing's TKInfo in place (the stored ones take their
    /// values where they stand, missing ones are appended; other keys and anything else there
    /// stay; TKTCS, the drawing's TKTC and TKInfo are created when missing; the stamp's TCInfo
    /// beside it is left alone) and saves the file: 1 when saved, 0 when a key is
    /// empty, the data file is missing or has no envelope (the file is then untouched), or the
    /// save failed.
    int WriteDataToFile();
    /// Reads the drawing's TKInfo into the fields: 1 when found, else 0 with the fields
    /// unchanged. Keys and value texts match ignoring case; an unknown key or text leaves its
    /// field as it was, an unreadable number reads as its numeric prefix or 0. Never writes the file.
    int GetDataFromFile();

    int language = 0;             ///< "Language": 0 Chinese ("中文版"), any other value English ("英文版"; reads back as 1)
    int ztSel = 0;                ///< "ZtSel": frame category 0..5 ("普通", "民建", "电气", "压容压管零件图", "压容压管总装配", "高阶段附图"; any other code writes the last)
    std::wstring tfSel;           ///< "TfSel": selected sheet format
    double extend = 0.0;          ///< "Extend": sheet extension, written with six decimals
    std::wstring fmSize;          ///< "FmSize": sheet size
    double zheHe = 0.0;           ///< "ZheHe": equivalent sheet count, written with six decimals
    int style = 0;                ///< "Style": frame layout 0 "X型", 1 "Y型", 2 "底部横排"
    std::wstring specialTkPath;   ///< "SpecialTkPath": path of a special title frame drawing
    std::wstring specialTkDwgName;  ///< "SpecialTkDwgName": name of the special title frame drawing
    int selTkStyle = 0;           ///< "SelTkStyle": number of the selected frame style
    std::wstring blockDesc;       ///< "BlockDesc": block description
    std::wstring dataFilePath;    ///< path of the data file; set by Init, not stored
    std::wstring drawingTitle;    ///< set by Init, must be non-empty for reading and writing; not stored
    std::wstring fileGuid;        ///< set by Init, selects the TKTC element ("fil_guid", ignoring case)

private:
    friend struct kestrix::detail::RecordAccess;
    // What this record saw of its part of the data file at its last read or write.
    mutable kestrix::PartSeen seen_;
};

/// One person who signs a title stamp item, stored as a "Person" element. Never fails.
class KESTRIX_API BcStPerson {
public:
    /// Every field empty.
    BcStPerson();
    /// A copy of every field of other.
    BcStPerson(const BcStPerson& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStPerson& operator=(const BcStPerson& other);
    /// Takes over every field of other; other is left valid.
    BcStPerson(BcStPerson&& other) noexcept;
    /// Takes over every field of other; other is left valid.
    BcStPerson& operator=(BcStPerson&& other) noexcept;
    /// Destroys the record.
    virtual ~BcStPerson();

    std::wstring code;        ///< the person's code ("Code")
    std::wstring name;        ///< the person's name ("Name")
    std::wstring profession;  ///< the person's speciality ("Profession")
};

/// The people of one title stamp item, in order; array misuse throws std::invalid_argument.
class KESTRIX_API BcStPersonS : public BcStArray<BcStPerson> {
public:
    /// No people.
    BcStPersonS();
    /// A copy of other's people, one by one.
    BcStPersonS(const BcStPersonS& other);
    /// Copies other's people, one by one; assigning the list to itself changes nothing.
    BcStPersonS& operator=(const BcStPersonS& other);
    /// Takes over other's people; other is left empty.
    BcStPersonS(BcStPersonS&& other) noexcept;
    /// Takes over other's people; other is left empty.
    BcStPersonS& operator=(BcStPersonS&& other) noexcept;
    /// Destroys the people.
    ~BcStPersonS() override;
};

/// One title stamp item with its text and, when isPersonInfo is non-zero, its people; stored as
/// a "TcData" element (people under its "PersonInfo"). Never fails.
class KESTRIX_API BcStTcValue {
public:
    /// Every field empty, isPersonInfo 0, no people.
    BcStTcValue();
    /// A copy of every field of other.
    BcStTcValue(const BcStTcValue& other);
    /// Copies every field of other; assigning a record to itself changes nothing.
    BcStTcValue& operator=(const BcStTcValue& other);
    /// Takes over every field of other; other is left valid.
    BcStTcValue(BcStTcValue&& other) noexcept;
    /// Takes over every field of other; other is left valid.
    BcStTcValue& operator=(BcStTcValue&& other) noexcept;
    /// Destroys the item and its people.
    virtual ~BcStTcValue();

    std::wstring item;        ///< item name ("Item"), for example "页次" (the page)
    std::wstring value;       ///< text of the item ("Value")
    int isPersonInfo = 0;     ///< "IsPersonInfo": non-zero when authorNo and persons are stored
    std::wstring authorNo;    ///< author number of the item's people ("AuthorNo"); stored only when isPersonInfo is non-zero
    BcStPersonS persons;      ///< the item's people in order; stored only when isPersonInfo is non-zero
};

/// The title stamp of one drawing: its items in stamp order. WriteDataToFile returns 1 when the
/// drawing's TCInfo was written and saved (0 when a key is empty, the data file has no envelope
/// or the save failed); GetDataFromFile returns 1 when the drawing's TCInfo was found, else 0
/// with the list unchanged. Copying leaves owner empty. Stored as TKTC/TCInfo.
class KESTRIX_API BcStTc : public BcStArray<BcStTcValue> {
public:
    /// No items, every key empty, no owner.
    BcStTc();
    /// A copy of the keys and the items; owner is left empty.
    BcStTc(const BcStTc& other);
    /// Copies the keys and the items; owner is left empty. Assigning to itself changes nothing.
    BcStTc& operator=(const BcStTc& other);
    /// Takes over the keys and the items; owner is left empty, as for a copy.
    BcStTc(BcStTc&& other) noexcept;
    /// Takes over the keys and the items; owner is left empty, as for a copy.
    BcStTc& operator=(BcStTc&& other) noexcept;
    /// Destroys the items.
    ~BcStTc() override;

    /// Stores the data file path, the drawing title and the file GUID; touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& drawingTitle, const std::wstring& fileGuid);
    /// Makes the drawing's TCInfo hold exactly these items in this order, in place: each item
    /// goes into the stored TcData of its name (the first not taken by an earlier item), whose
    /// other attributes and elements stay; its people into the TcData's PersonInfo, the i-th
    /// Person taking the i-th person (an item with isPersonInfo 0 leaves a stored PersonInfo
    /// alone); an item the file lacks gets a new TcData; a TcData whose item the stamp no
    /// longer holds goes with everything inside it. Creates TKTCS, the drawing's TKTC and its
    /// TCInfo when missing; the frame's TKInfo beside it is left alone. Saves the file: 1 when saved; 0 when a key is empty, the data file is missing or has no
    /// envelope (the file is then untouched), or the save failed.
    int WriteDataToFile();
    /// Reads the drawing's TCInfo into the items: 1 when found (the list then has one item per
    /// TcData element), else 0 with the list unchanged. Never writes the file.
    int GetDataFromFile();
    /// The first item named "页次" (ignoring case), the drawing's page, or nullptr when the
    /// stamp has none. Points into the stamp and stays valid until the items change.
    const BcStTcValue* GetPageItem() const;
    /// Value of the first item named "页次" (ignoring case), or the empty string.
    std::wstring GetPageNumber() const;

    std::wstring fileGuid;        ///< set by Init, selects the TKTC element ("fil_guid", ignoring case)
    std::wstring dataFilePath;    ///< path of the data file; set by Init
    std::wstring drawingTitle;    ///< set by Init, must be non-empty for reading and writing; not stored
    BcStFtInfo* owner = nullptr;  ///< the embedding drawing entry, not owned; never followed here

private:
    friend struct kestrix::detail::RecordAccess;
    // What this record saw of its part of the data file at its last read or write.
    mutable kestrix::PartSeen seen_;
};
