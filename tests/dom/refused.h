// A text the loader must refuse, with the reason and the place it gives.
#pragma once

#include "dom/load.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrix::test {

struct Refused {
    const char* name;
    std::string bytes;
    std::string reason;
    int line, column;
};

inline void ExpectRefused(const Refused& c) {
    SCOPED_TRACE(c.name);
    pugi::xml_document doc;
    kestrix::detail::LoadResult r = kestrix::detail::LoadXmlBytes(c.bytes, doc);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 0x80004005u);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
    EXPECT_FALSE(r.fileExisted);
    EXPECT_FALSE(doc.first_child()) << "a refused document stays empty";
}

}  // namespace kestrix::test
