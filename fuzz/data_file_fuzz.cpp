// Arbitrary bytes as a data file: the file check, a document round trip (load, save, load,
// save gives the same bytes), the folio read, and the folio write over a scratch copy,
// which must leave a file that loads and, where the bytes could not be read, their copy.
#include "fuzz/fuzz_support.h"

#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <cstddef>
#include <cstdint>
#include <string>

using kestrix::fuzz::Scratch;

namespace {

int ValidOf(const std::wstring& path) { return IsXMLFileValid(path); }

bool Loads(const std::wstring& path) {
    BcStDomXmlDocument doc;
    return doc.Load(path) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string input(reinterpret_cast<const char*>(data), size);
    scratch.Reset("in.xml", input);
    const std::wstring in = scratch.WPath("in.xml");

    const int valid = ValidOf(in);
    FUZZ_CHECK(valid == 0 || valid == 1);

    // What loads saves, and what is saved loads again to the same bytes.
    bool loaded, foreign = false, unread = false;
    {
        BcStDomXmlDocument doc;
        loaded = doc.Load(in) == 1;
        FUZZ_CHECK(loaded || valid == 0);
        // Well-formed, but with entities of its own document type: not read, never replaced.
        unread = !loaded && BcStGetLastError().failure == BcStFailure::kUsesDtdEntities;
        foreign = loaded && doc.SelectSingleNode(L"VORLA").IsNull();
        if (loaded) {
            FUZZ_CHECK(doc.Save(scratch.WPath("one.xml")) == 1);
            BcStDomXmlDocument again;
            FUZZ_CHECK(again.Load(scratch.WPath("one.xml")) == 1);
            FUZZ_CHECK(again.Save(scratch.WPath("two.xml")) == 1);
            FUZZ_CHECK(scratch.Read("one.xml") == scratch.Read("two.xml"));
            FUZZ_CHECK(ValidOf(scratch.WPath("one.xml")) == valid);
        }
    }
    FUZZ_CHECK(scratch.Read("in.xml") == input);

    BcStTtInfo folio;
    folio.Init(in, L"ctx");
    const int read = folio.GetDataFromFile();
    FUZZ_CHECK(read == 0 || read == 1);
    FUZZ_CHECK(read == 0 || valid == 1);
    FUZZ_CHECK(scratch.Read("in.xml") == input);

    // The folio as read (or as made, when nothing could be read) written over a copy.
    scratch.Write("copy.xml", input);
    const std::wstring copy = scratch.WPath("copy.xml");
    folio.Init(copy, L"ctx");
    // A well-formed file of another kind, or one not read, is not written into.
    FUZZ_CHECK(folio.WriteDataToFile() == (foreign || unread ? 0 : 1));
    if (foreign || unread) FUZZ_CHECK(scratch.Read("copy.xml") == input);
    FUZZ_CHECK(Loads(copy) != unread);
    const int validAfter = ValidOf(copy);
    if (valid == 1) FUZZ_CHECK(validAfter == 1);
    if (!loaded && !unread) {
        // Replaced as missing: a new envelope, and the old bytes (if any) kept beside it.
        FUZZ_CHECK(validAfter == 1);
        auto others = scratch.Others({"in.xml", "copy.xml", "one.xml", "two.xml"});
        if (input.empty()) {
            FUZZ_CHECK(others.empty());
        } else {
            FUZZ_CHECK(others.size() == 1 && others[0].rfind("copy.xml.unreadable-", 0) == 0);
            FUZZ_CHECK(scratch.Read(others[0]) == input);
        }
    }
    if (validAfter == 1) {
        BcStTtInfo back;
        back.Init(copy, L"ctx");
        FUZZ_CHECK(back.GetDataFromFile() == 1);
        FUZZ_CHECK(back.name == folio.name && back.number == folio.number);
    }
    return 0;
}
