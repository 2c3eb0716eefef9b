// The index of keyed children finds what a scan of them finds.
#include "xml/section_context.h"

#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrix::detail::FindChildByKey;
using kestrix::detail::SectionContext;

namespace {

TEST(SectionContext, TheIndexFindsWhatAScanFinds) {
    BcStDomXmlDocument doc;
    BcStDomXmlNode root(doc.AppendChild(doc.CreateElement(L"r")), 1);
    // Keys as they stand in the file; the second of equal keys (ignoring case) is never found.
    const std::vector<const wchar_t*> stored = {
        L"{AB-1}", L"{ab-1}", L"{\u00C4-2}", L"pa\u017F", L"\u212A-3", L"x y", L"",
    };
    std::vector<BcStDomNodeRef> children;
    for (const wchar_t* key : stored) {
        BcStDomXmlNode c(root.AppendChild(doc.CreateElement(L"file")), 1);
        c.SetAttribute(L"fil_guid", key);
        children.push_back(c.GetNode());
    }
    // A child without the key attribute and one of another name.
    BcStDomXmlNode bare(root.AppendChild(doc.CreateElement(L"file")), 1);
    BcStDomXmlNode other(root.AppendChild(doc.CreateElement(L"other")), 1);
    other.SetAttribute(L"fil_guid", L"{other}");

    struct Case {
        const char* name;
        std::wstring key;
        int child;  // index into children, -1 for none
    } cases[] = {
        {"the same key", L"{AB-1}", 0},
        {"other letter case finds the first", L"{aB-1}", 0},
        {"a folded non-ASCII letter", L"{\u00E4-2}", 2},
        {"long s folds to s", L"PAS", 3},
        {"s finds long s", L"pas", 3},
        {"the Kelvin sign folds to k", L"k-3", 4},
        {"a blank in the key", L"X Y", 5},
        {"an empty key finds the empty attribute first", L"", 6},
        {"a key of a child of another name", L"{other}", -1},
        {"no such key", L"{AB-2}", -1},
    };
    SectionContext ctx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BcStDomNodeRef indexed = FindChildByKey(&ctx, root, L"file", L"fil_guid", c.key);
        BcStDomNodeRef scanned = FindChildByKey(nullptr, root, L"file", L"fil_guid", c.key);
        EXPECT_TRUE(indexed == scanned);
        if (c.child < 0)
            EXPECT_TRUE(indexed.IsNull());
        else
            EXPECT_TRUE(indexed == children[static_cast<std::size_t>(c.child)]);
    }
}

}  // namespace
