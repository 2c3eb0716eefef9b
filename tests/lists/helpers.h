// Shared by the lists tests: attribute dumps, a scoped column-name translation and fixtures.
#pragma once

#include "support/test_support.h"

#include <bcnuvo/bcnuvo.h>
#include <kestrix/xml.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::test {

using Attrs = std::vector<std::pair<std::wstring, std::wstring>>;

BcStStringArray Strings(std::initializer_list<const wchar_t*> items);
std::vector<std::wstring> ToVector(const BcStStringArray& a);

// Names and values of node's attributes, in order.
Attrs AttrsOf(const BcStDomXmlNode& node);
// The nodes path selects under node.
std::vector<BcStDomXmlNode> Children(const BcStDomXmlNode& node, const std::wstring& path);

// Installs a translation for the life of the object and puts the previous one back.
class ScopedTranslation {
public:
    explicit ScopedTranslation(BcNuvoTranslation fn) : previous_(BcNuvoC4::SetTranslation(std::move(fn))) {}
    ~ScopedTranslation() { BcNuvoC4::SetTranslation(std::move(previous_)); }
    ScopedTranslation(const ScopedTranslation&) = delete;
    ScopedTranslation& operator=(const ScopedTranslation&) = delete;

private:
    BcNuvoTranslation previous_;
};

// One call of the translation.
struct DrkCall {
    std::wstring key, name, name2, context;
    bool operator==(const DrkCall&) const = default;
};

// Copies tests/data/lists/<fixture> into dir as name; returns the copy's path.
std::wstring CopyListFixture(const TempDir& dir, const std::string& fixture, const std::string& name = "d.xml");



// A document in memory whose root element is named rootName.
struct MemoryDoc {
    explicit MemoryDoc(const std::wstring& rootName = L"R");
    BcStDomXmlDocument doc;
    BcStDomXmlNode root;
};

// The document and node pairs every operation must refuse: no document, then no node.
struct BadTargets {
    struct Target {
        const char* name;
        BcStDomXmlDocument* doc;
        BcStDomXmlNode* node;
    };
    explicit BadTargets(MemoryDoc& m) : targets{{"no document", &noDoc, &m.root}, {"no node", &m.doc, &noNode}} {}
    BcStDomXmlDocument noDoc{nullptr};
    BcStDomXmlNode noNode;
    std::vector<Target> targets;
};

}  // namespace kestrix::test
