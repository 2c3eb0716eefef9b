/// @file
/// The sibling library's public classes: the column-name translation (BcNuvoC4::DRK)
/// and the table object (BcNuvoC3) that list rows are exported to.
#pragma once

#include <kestrix/base.h>

#include <functional>
#include <string>
#include <vector>

/// @def BCNUVO_API
/// Marks a class or function the bcnuvo library exports (and a host imports on Windows).
#if defined(_WIN32)
#  if defined(BCNUVO_BUILD)
#    define BCNUVO_API __declspec(dllexport)
#  else
#    define BCNUVO_API __declspec(dllimport)
#  endif
#else
#  define BCNUVO_API __attribute__((visibility("default")))
#endif

/// Carries no data. Its copy assignment is defined in the kestrix library.
class BcNuvoC1 {
public:
    /// Copies nothing (there is nothing to copy) and returns this object.
    KESTRIX_API BcNuvoC1& operator=(const BcNuvoC1& other);
};

/// Carries no data. Its copy assignment is defined in the kestrix library.
class BcNuvoC2 {
public:
    /// Copies nothing (there is nothing to copy) and returns this object.
    KESTRIX_API BcNuvoC2& operator=(const BcNuvoC2& other);
};

/// A host's own column-name translation: (direction key, name, second name, context) -> name.
/// It receives DRK's four arguments unchanged; the context lets a host keep one dictionary
/// per list (for example a map from context to column/attribute pairs).
using BcNuvoTranslation =
    std::function<std::wstring(const std::wstring& key, const std::wstring& name,
                               const std::wstring& name2, const std::wstring& context)>;

/// Column-name translation between the names a host shows and attribute names in a file.
class BcNuvoC4 {
public:
    /// Translates name b in the direction that key a selects; c and d (the context) are
    /// passed on to an installed translation, the built-in one ignores them.
    /// a "VORLA_NAMETRANS_WRITE": the column name becomes an attribute name. The result is
    /// b itself when b is a valid XML name without colon that holds nothing reading would take
    /// for an escape (and is not "xmlns", "itm_guid" or "pbs_guid"); otherwise every
    /// offending UTF-16 code unit is written as _xHHHH_ (upper-case hex): "Length 2" ->
    /// "Length_x0020_2", "1a" -> "_x0031_a", "_x0020_" -> "_x005F_x0020_" (the "_" of a run
    /// that would read as an escape). The result is always a valid attribute name for a b
    /// that is valid Unicode; "" gives "".
    /// a "VORLA_NAMETRANS_READ": decodes only the escapes writing makes (upper-case hex, of a
    /// unit writing escapes where it stands): the exact inverse. Text that merely looks like
    /// one ("A_x0041_", "a_x002f_b", another program's) is taken as it is, so it is written
    /// back as it is.
    /// Any other a: b unchanged.
    BCNUVO_API static std::wstring DRK(std::wstring a, std::wstring b, std::wstring c, std::wstring d);

    /// Installs fn as the translation DRK calls instead of the built-in one; an empty fn
    /// restores the built-in one. Returns the previous translation (empty for the built-in).
    /// Not synchronised: install before translating from other threads.
    BCNUVO_API static BcNuvoTranslation SetTranslation(BcNuvoTranslation fn);

    /// True while a translation is installed, which DRK then calls instead of the built-in one.
    BCNUVO_API static bool HasTranslation();

    /// The built-in translation of name in the direction key selects (see DRK), for installed
    /// translations that fall back on it.
    BCNUVO_API static std::wstring DefaultTranslation(const std::wstring& key, const std::wstring& name);

    /// Copies nothing (the class carries no data) and returns this object. Defined in the
    /// kestrix library.
    KESTRIX_API BcNuvoC4& operator=(const BcNuvoC4& other);
};

/// A table a host fills row by row and reads back; rows are held as copies. Not synchronised:
/// one thread at a time.
class BCNUVO_API BcNuvoC3 {
public:
    /// An empty table.
    BcNuvoC3();
    /// Destroys the table and its rows.
    virtual ~BcNuvoC3();

    /// Empties the table and starts a fill.
    void SCA();
    /// Appends a copy of row; returns the new number of rows.
    int JZR(BcStStringArray& row);
    /// Inserts a copy of row before position (0 = first; a negative position or one past the end appends);
    /// returns the new number of rows.
    int CZR(BcStStringArray& row, int position);
    /// Ends the fill; returns the number of rows.
    int QTLCD();

    /// Number of rows.
    int GetRowCount() const;
    /// Row index (0-based); throws std::out_of_range past the end.
    const BcStStringArray& GetRow(int index) const;

private:
    std::vector<BcStStringArray> rows_;
};
