// The GUID index finds what a scan of the children comparing GUIDs ignoring case finds.
#include "datafile/data_document.h"
#include "datafile/guid_index.h"

#include <kestrix/base.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrix::detail::DataDocument;
using kestrix::detail::Element;

namespace {

Element Scan(Element parent, const std::wstring& guid) {
    Element found;
    parent.ForEachChild("file", [&](Element c) {
        if (!found && kestrix::EqualsNoCase(c.Get("fil_guid"), guid)) found = c;
    });
    return found;
}

TEST(GuidIndex, FindsWhatAScanFinds) {
    DataDocument d;
    ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
    Element root = d.Sgt();
    // GUIDs as they stand in the file; the second of equal ones (ignoring case) is never found.
    const std::vector<const wchar_t*> stored = {
        L"{AB-1}", L"{ab-1}", L"{\u00C4-2}", L"pa\u017F", L"\u212A-3", L"x y", L"",
    };
    std::vector<Element> children;
    for (const wchar_t* guid : stored) {
        Element c = root.Append("file");
        c.Set("fil_guid", guid);
        children.push_back(c);
    }
    // A child without the GUID attribute and one of another name.
    root.Append("file");
    root.Append("other").Set("fil_guid", L"{other}");

    struct Case {
        const char* name;
        std::wstring guid;
        int child;  // index into children, -1 for none
    } cases[] = {
        {"the same GUID", L"{AB-1}", 0},
        {"other letter case finds the first", L"{aB-1}", 0},
        {"a folded non-ASCII letter", L"{\u00E4-2}", 2},
        {"long s folds to s", L"PAS", 3},
        {"s finds long s", L"pas", 3},
        {"the Kelvin sign folds to k", L"k-3", 4},
        {"a blank in the GUID", L"X Y", 5},
        {"an empty GUID finds the empty attribute first", L"", 6},
        {"a GUID of a child of another name", L"{other}", -1},
        {"no such GUID", L"{AB-2}", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Element indexed = d.FindByGuid(root, "file", c.guid);
        EXPECT_TRUE(indexed == Scan(root, c.guid));
        if (c.child < 0)
            EXPECT_FALSE(indexed);
        else
            EXPECT_TRUE(indexed == children[static_cast<std::size_t>(c.child)]);
    }

    // Kept current: a child appended, one replaced, one removed (the next of its GUID comes up).
    Element added = root.Append("file");
    added.Set("fil_guid", L"{new}");
    d.Index(root, "file").Added(L"{new}", added);
    EXPECT_TRUE(d.FindByGuid(root, "file", L"{NEW}") == added);
    Element fresh = root.InsertBefore(children[2], "file");
    fresh.Set("fil_guid", L"{\u00C4-2}");
    d.Index(root, "file").Replaced(L"{\u00C4-2}", children[2], fresh);
    root.Remove(children[2]);
    EXPECT_TRUE(d.FindByGuid(root, "file", L"{\u00E4-2}") == fresh);
    d.Index(root, "file").Replaced(L"{AB-1}", children[0], Element());
    root.Remove(children[0]);
    EXPECT_TRUE(d.FindByGuid(root, "file", L"{ab-1}") == children[1]);
}

}  // namespace

// The key of a GUID is its folded UTF-8 form, from the stored bytes and from the wide text
// alike: long GUIDs (taken eight units at a time) with every letter case, the neighbours of
// A and Z, and a character beyond ASCII at every place.
TEST(GuidIndex, KeysOfLongGuidsAreTheirFoldedForm) {
    const std::wstring base = L"{@AZ[`az{-0123456789ABCDEF-abcdef-GHIJKLMNOPQRSTUVWXYZ}";
    std::vector<std::wstring> guids{base};
    for (std::size_t at = 0; at <= 20; ++at) guids.push_back(base.substr(0, at) + L"\u00C4" + base.substr(at));
    for (const std::wstring& guid : guids) {
        SCOPED_TRACE(kestrix::ToUtf8(guid));
        const std::string expected = kestrix::ToUtf8(kestrix::FoldCase(guid));
        std::string fromWide, fromStored;
        kestrix::detail::GuidKeyOf(std::wstring_view(guid), fromWide);
        const std::string stored = kestrix::ToUtf8(guid);
        kestrix::detail::GuidKeyOf(std::string_view(stored), fromStored);
        EXPECT_EQ(fromWide, expected);
        EXPECT_EQ(fromStored, expected);
    }
}
