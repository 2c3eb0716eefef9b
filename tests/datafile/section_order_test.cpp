// The order of a parent's sections: what moves, what is made and where, what stays.
#include "datafile/data_document.h"
#include "datafile/section_order.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using kestrix::detail::DataDocument;
using kestrix::detail::Element;
using kestrix::detail::PlaceInOrder;

namespace {

std::string Ids(Element parent) {
    std::string out;
    for (pugi::xml_node c = parent.Node().first_child(); c; c = c.next_sibling()) {
        if (!out.empty()) out += ' ';
        out += std::string(c.name()) == "s" ? c.attribute("id").value() : "(" + std::string(c.name()) + ")";
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// children: the sections "s" by id, or "(x)" for another element; found: ids of sections in the
// wanted order, "+id" for a missing one to be made, "-id" for a missing one left out.
TEST(PlaceInOrder, MovesOnlyWhatStandsOutOfOrderAndMakesTheMissingInPlace) {
    const struct {
        const char* children;
        const char* found;
        const char* expect;
    } examples[] = {
        {"a (x) b c", "a b c", "a (x) b c"},
        {"a b c", "a c", "a b c"},
        {"a b c", "c a b", "c a b"},
        {"a (x) b c", "b a", "(x) b a c"},
        {"a b c d", "a d b c", "a d b c"},
        {"a b", "b a b", "b a"},
        // Made where they belong: first, between, last; and with nothing there yet.
        {"a b", "+n a b", "n a b"},
        {"(x) a b", "a +n b", "(x) a n b"},
        {"a b (x)", "a b +n", "a b n (x)"},
        {"(x)", "+n +m", "(x) n m"},
        {"a b", "a -m b", "a b"},
        // Made while others move: before the first that stands in the file.
        {"a b c", "+n c a", "n b c a"},
        {"(x) a b c", "+n c b", "(x) a n c b"},
        {"a b c", "c +n a", "b c n a"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(testing::Message() << example.children << " / " << example.found);
        DataDocument d;
        ASSERT_EQ(d.Open(L"/nonexistent/x.xml", L"", 1), 1);
        Element parent = d.Sgt();
        for (const std::string& w : Words(example.children)) {
            if (w[0] == '(')
                parent.Append(w.substr(1, w.size() - 2).c_str());
            else
                parent.Append("s").Add("id", std::wstring(w.begin(), w.end()));
        }
        std::vector<Element> found;
        std::vector<bool> create;
        std::vector<std::string> made;
        for (const std::string& w : Words(example.found)) {
            const bool missing = w[0] == '+' || w[0] == '-';
            Element e;
            if (!missing)
                parent.ForEachChild("s", [&](Element c) {
                    if (c.Value("id") == w) e = c;
                });
            found.push_back(e);
            create.push_back(w[0] == '+');
            made.push_back(missing ? w.substr(1) : "");
        }
        PlaceInOrder(parent, "s", found, create);
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (made[i].empty()) continue;
            EXPECT_EQ(static_cast<bool>(found[i]), create[i]) << made[i];
            if (found[i]) found[i].Add("id", std::wstring(made[i].begin(), made[i].end()));
        }
        EXPECT_EQ(Ids(parent), example.expect);
    }
}

}  // namespace
