// The GUID index finds what a scan of the children comparing GUIDs ignoring case finds.
#include "datafile/data_document.h"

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
