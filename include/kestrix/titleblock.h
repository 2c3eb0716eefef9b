// Kestrix title block: the per-drawing title frame settings (BcStTkData) and the title
// stamp values with the people who sign them (BcStTc, BcStTcValue, BcStPerson,
// BcStPersonS). Both live in the data file inside the drawing's TKTC element, found by the
// drawing's file GUID. Bind a record with Init, then GetDataFromFile or WriteDataToFile.
#pragma once

#include <kestrix/base.h>

#include <string>

class BcStFtInfo;

// Title frame settings of one drawing. WriteDataToFile returns the save's result (0 also when
// a key is empty or the data file has no envelope); GetDataFromFile returns 1 when the
// drawing's settings were found, else 0 with the fields unchanged.
class KESTRIX_API BcStTkData {
public:
    BcStTkData();
    BcStTkData(const BcStTkData& other);
    BcStTkData& operator=(const BcStTkData& other);
    BcStTkData(BcStTkData&& other) noexcept;
    BcStTkData& operator=(BcStTkData&& other) noexcept;
    virtual ~BcStTkData();

    // Stores the data file path, the drawing title and the file GUID; touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& drawingTitle, const std::wstring& fileGuid);
    // Rewrites the drawing's TKInfo and saves the file: 1 when saved, 0 when stopped or the save failed.
    int WriteDataToFile();
    // Reads the drawing's TKInfo into the fields: 1 when found, else 0. Never writes the file.
    int GetDataFromFile();

    int language = 0;             // 0 Chinese, any other value English
    int ztSel = 0;                // frame category 0..5
    std::wstring tfSel;           // selected sheet format
    double extend = 0.0;          // sheet extension
    std::wstring fmSize;          // sheet size
    double zheHe = 0.0;           // equivalent sheet count
    int style = 0;                // frame layout 0..2
    std::wstring specialTkPath;   // path of a special title frame drawing
    std::wstring specialTkDwgName;
    int selTkStyle = 0;           // number of the selected frame style
    std::wstring blockDesc;
    std::wstring dataFilePath;    // set by Init, not stored
    std::wstring drawingTitle;    // set by Init, must be non-empty
    std::wstring fileGuid;        // set by Init, selects the TKTC element
};

// One person who signs a title stamp item. Never fails.
class KESTRIX_API BcStPerson {
public:
    BcStPerson();
    BcStPerson(const BcStPerson& other);
    BcStPerson& operator=(const BcStPerson& other);
    BcStPerson(BcStPerson&& other) noexcept;
    BcStPerson& operator=(BcStPerson&& other) noexcept;
    virtual ~BcStPerson();

    std::wstring code;
    std::wstring name;
    std::wstring profession;
};

// The people of one title stamp item, in order; array misuse throws std::invalid_argument.
class KESTRIX_API BcStPersonS : public BcStArray<BcStPerson> {
public:
    BcStPersonS();
    BcStPersonS(const BcStPersonS& other);
    BcStPersonS& operator=(const BcStPersonS& other);
    BcStPersonS(BcStPersonS&& other) noexcept;
    BcStPersonS& operator=(BcStPersonS&& other) noexcept;
    ~BcStPersonS() override;
};

// One title stamp item with its text and, when isPersonInfo is non-zero, its people. Never fails.
class KESTRIX_API BcStTcValue {
public:
    BcStTcValue();
    BcStTcValue(const BcStTcValue& other);
    BcStTcValue& operator=(const BcStTcValue& other);
    BcStTcValue(BcStTcValue&& other) noexcept;
    BcStTcValue& operator=(BcStTcValue&& other) noexcept;
    virtual ~BcStTcValue();

    std::wstring item;        // item name, for example "页次" (the page)
    std::wstring value;       // text of the item
    int isPersonInfo = 0;     // non-zero when authorNo and persons are stored
    std::wstring authorNo;
    BcStPersonS persons;
};

// The title stamp of one drawing: its items in stamp order. WriteDataToFile returns 1 when the
// drawing's TCInfo was rebuilt and saved (0 when a key is empty, the data file has no envelope
// or the save failed); GetDataFromFile returns 1 when the drawing's TCInfo was found, else 0
// with the list unchanged. Copying leaves owner empty.
class KESTRIX_API BcStTc : public BcStArray<BcStTcValue> {
public:
    BcStTc();
    BcStTc(const BcStTc& other);
    BcStTc& operator=(const BcStTc& other);
    BcStTc(BcStTc&& other) noexcept;
    BcStTc& operator=(BcStTc&& other) noexcept;
    ~BcStTc() override;

    // Stores the data file path, the drawing title and the file GUID; touches no file.
    void Init(const std::wstring& dataFilePath, const std::wstring& drawingTitle, const std::wstring& fileGuid);
    // Rewrites the drawing's TCInfo and saves the file: 1 when saved, else 0.
    int WriteDataToFile();
    // Reads the drawing's TCInfo into the items: 1 when found, else 0. Never writes the file.
    int GetDataFromFile();
    // Value of the first item named "页次" (ignoring case), or the empty string.
    std::wstring GetPageNumber() const;

    std::wstring fileGuid;        // set by Init, selects the TKTC element
    std::wstring dataFilePath;    // set by Init
    std::wstring drawingTitle;    // set by Init, must be non-empty
    BcStFtInfo* owner = nullptr;  // the embedding drawing entry, not owned; never followed here
};
