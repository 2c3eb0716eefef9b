// What the title block tests share: data files made in a scratch folder, and a look at
// what a write left in the file through the same wrappers the library uses.
#pragma once

#include "support/test_support.h"

#include <kestrix/titleblock.h>
#include <kestrix/xml.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::test {

inline const std::wstring kGuidA = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
inline const std::wstring kGuidB = L"{0B7E4C3A-1D2E-4F5A-9B8C-7D6E5F4A3B2C}";
inline const std::wstring kTitle = L"总平面图";

using Attrs = std::vector<std::pair<std::wstring, std::wstring>>;


// A data file whose SGT holds sgtInner (UTF-8 XML text).
std::wstring MakeDataFile(const TempDir& dir, const std::string& sgtInner, const std::string& name = "data.xml");

// A copy of the fixture tests/data/titleblock/<fixture> in dir, loaded and saved once so
// that its layout is the one every later save writes.
std::wstring CopyFixture(const TempDir& dir, const std::string& fixture, const std::string& name = "data.xml");

// A loaded data file and its SGT.
struct Loaded {
    explicit Loaded(const std::wstring& path);
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    // The first TKTC whose fil_guid equals guid exactly, or an empty wrapper.
    BcStDomXmlNode Tktc(const std::wstring& guid);
};

// Number of nodes path selects under node.
int Count(const BcStDomXmlNode& node, const std::wstring& path);
// Attributes of node in order.
Attrs AttrsOf(const BcStDomXmlNode& node);
// Attributes of every node path selects under node, in document order.
std::vector<Attrs> AttrsOfAll(const BcStDomXmlNode& node, const std::wstring& path);
// (key, value) of every property of TKTC's first TKInfo.
Attrs TkProperties(const BcStDomXmlNode& tktc);


// Position of text in the file's bytes, npos when absent.
std::size_t Pos(const std::string& bytes, const std::string& text);
// The bytes of the TKTC element that holds attrText ("fil_guid=\"...\""), from "<TKTC" to
// its end; empty when absent.
std::string TktcText(const std::string& bytes, const std::string& attrText);

}  // namespace kestrix::test
