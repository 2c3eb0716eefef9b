// The sibling library's public classes: the column-name translation (BcNuvoC4::DRK)
// and the table object (BcNuvoC3) that list rows are exported to.
#pragma once

#include <kestrix/base.h>

#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(BCNUVO_BUILD)
#    define BCNUVO_API __declspec(dllexport)
#  else
#    define BCNUVO_API __declspec(dllimport)
#  endif
#else
#  define BCNUVO_API __attribute__((visibility("default")))
#endif

// Carries no data. Its copy assignment is defined in the kestrix library.
class BcNuvoC1 {
public:
    KESTRIX_API BcNuvoC1& operator=(const BcNuvoC1& other);
};

// Carries no data. Its copy assignment is defined in the kestrix library.
class BcNuvoC2 {
public:
    KESTRIX_API BcNuvoC2& operator=(const BcNuvoC2& other);
};

// A host's own column-name translation: (direction key, name, second name, context) -> name.
using BcNuvoTranslation =
    std::function<std::wstring(const std::wstring& key, const std::wstring& name,
                               const std::wstring& name2, const std::wstring& context)>;

// Column-name translation between the names a host shows and attribute names in a file.
class BcNuvoC4 {
public:
    // Translates a name. key "VORLA_NAMETRANS_WRITE": column name b becomes an attribute
    // name that is always a valid XML name (b itself when it already is one; other
    // characters escaped as _xHHHH_), the empty name giving the empty text.
    // key "VORLA_NAMETRANS_READ": attribute name b becomes the column name again.
    // Any other key returns b unchanged. d, the context, is passed to an installed translation.
    BCNUVO_API static std::wstring DRK(std::wstring a, std::wstring b, std::wstring c, std::wstring d);

    // Installs a translation that DRK calls instead of the built-in one; an empty function
    // restores the built-in one. Returns the previous translation (empty for the built-in).
    BCNUVO_API static BcNuvoTranslation SetTranslation(BcNuvoTranslation fn);

    // The built-in translation, for installed translations that fall back on it.
    BCNUVO_API static std::wstring DefaultTranslation(const std::wstring& key, const std::wstring& name);

    // Carries no data. Defined in the kestrix library.
    KESTRIX_API BcNuvoC4& operator=(const BcNuvoC4& other);
};

// A table a host fills row by row and reads back.
class BCNUVO_API BcNuvoC3 {
public:
    BcNuvoC3();
    virtual ~BcNuvoC3();

    // Empties the table and starts a fill.
    void SCA();
    // Appends row; returns the new number of rows.
    int JZR(BcStStringArray& row);
    // Inserts row before position (0 = first; past the end appends); returns the new number of rows.
    int CZR(BcStStringArray& row, int position);
    // Ends the fill; returns the number of rows.
    int QTLCD();

    // Number of rows.
    int GetRowCount() const;
    // Row index (0-based); throws std::out_of_range past the end.
    const BcStStringArray& GetRow(int index) const;

private:
    std::vector<BcStStringArray> rows_;
};
