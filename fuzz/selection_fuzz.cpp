// Arbitrary bytes as a selection file through all seven readers: each gives the size of its
// list after the read, and a read that gives 0 without finding its section leaves the list
// as it was; no reader touches another's list.
#include "fuzz/fuzz_support.h"

#include <kestrix/selection.h>

#include <cstddef>
#include <cstdint>
#include <string>

using kestrix::fuzz::Scratch;

namespace {

template <class Item>
void Prefill(BcStArray<Item>& list) {
    list.RemoveAll();
    list.Add(Item());
    list.Add(Item());
}

template <class Item>
bool Untouched(const BcStArray<Item>& list) {
    return list.GetSize() == 2;
}

// Runs one reader on a record whose lists all hold two blank items.
template <class Item>
void Check(const std::wstring& path, int (BcStParaGet::*reader)(const std::wstring&), BcStArray<Item> BcStParaGet::*mine) {
    BcStParaGet get;
    Prefill(get.eqpMItems);
    Prefill(get.personItems);
    Prefill(get.prjCodeItems);
    Prefill(get.docTypeItems);
    Prefill(get.pbsItems);
    Prefill(get.specItems);
    Prefill(get.deptItems);
    int n = -1;
    try {
        n = (get.*reader)(path);
    } catch (const BcStXmlError& e) {
        // Allowed to pass out, but only with one of the codes.
        FUZZ_CHECK(e.code() == BcStXmlError::kInvalidPointer || e.code() == BcStXmlError::kOutOfMemory ||
                   e.code() == BcStXmlError::kInvalidArgument || e.code() == BcStXmlError::kFail);
        FUZZ_CHECK(Untouched(get.*mine));
        return;
    }
    const BcStArray<Item>& list = get.*mine;
    FUZZ_CHECK(n >= 0);
    FUZZ_CHECK(n == list.GetSize() || (n == 0 && Untouched(list)));
    // The others stay as they were.
    int untouched = Untouched(get.eqpMItems) + Untouched(get.personItems) + Untouched(get.prjCodeItems) +
                    Untouched(get.docTypeItems) + Untouched(get.pbsItems) + Untouched(get.specItems) +
                    Untouched(get.deptItems);
    FUZZ_CHECK(untouched >= 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string input(reinterpret_cast<const char*>(data), size);
    scratch.Reset("sel.xml", input);
    const std::wstring path = scratch.WPath("sel.xml");
    Check(path, &BcStParaGet::ReadEqpMSelInfo, &BcStParaGet::eqpMItems);
    Check(path, &BcStParaGet::ReadPersonSelInfo, &BcStParaGet::personItems);
    Check(path, &BcStParaGet::ReadPrjCodeSelInfo, &BcStParaGet::prjCodeItems);
    Check(path, &BcStParaGet::ReadDocTypeSelInfo, &BcStParaGet::docTypeItems);
    Check(path, &BcStParaGet::ReadPBSSelInfo, &BcStParaGet::pbsItems);
    Check(path, &BcStParaGet::ReadSpecSelInfo, &BcStParaGet::specItems);
    Check(path, &BcStParaGet::ReadDeptSelInfo, &BcStParaGet::deptItems);
    FUZZ_CHECK(scratch.Read("sel.xml") == input);
    return 0;
}
