// A host's round trip: read a folio, change one title stamp value of one drawing, write the
// stamp back, and read the file again to see the change.
//
//   stamp DATAFILE [FILE_NUMBER [ITEM VALUE [CODE]]]     (defaults: ABC-1 设计 陈静 D1003)
//
// An item that carries people (设计, the designer) gets the one person VALUE with code CODE.
//
// Exit status 0 when the new value reads back, 1 when something failed (said on stderr),
// 2 for wrong arguments.
#include <kestrix/kestrix.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "stamp: %s\n", what.c_str());
    return 1;
}

// The first title stamp item named item (letter case aside), or nullptr.
BcStTcValue* FindItem(BcStTc& stamp, const std::wstring& item) {
    for (BcStTcValue& v : stamp)
        if (kestrix::EqualsNoCase(v.item, item)) return &v;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: stamp DATAFILE [FILE_NUMBER [ITEM VALUE [CODE]]]\n");
        return 2;
    }
    // A host built against one version of the headers may be handed another library.
    if (std::strcmp(KestrixVersionString(), KESTRIX_VERSION_STRING) != 0)
        return Fail(std::string("built against ") + KESTRIX_VERSION_STRING + ", running with " +
                    KestrixVersionString());
    try {
        const std::wstring path = kestrix::FromUtf8(argv[1]);
        const std::wstring fileNumber = kestrix::FromUtf8(argc >= 3 ? argv[2] : "ABC-1");
        const std::wstring item = kestrix::FromUtf8(argc >= 5 ? argv[3] : "设计");
        const std::wstring value = kestrix::FromUtf8(argc >= 5 ? argv[4] : "陈静");
        const std::wstring code = kestrix::FromUtf8(argc == 6 ? argv[5] : argc == 5 ? "" : "D1003");

        // The read, the change and the write are one step: no other process or thread writes
        // the file in between. (Each call locks the file by itself as well.)
        BcStDataFileLock lock(path);
        if (lock.IsLocked() != 1) return Fail(argv[1] + std::string(": another writer keeps the file locked"));

        // Read: Init binds the folio to its data file; the read fills the folio's fields and
        // its entries, each with its title frame, title stamp and lists.
        BcStTtInfo folio;
        folio.Init(path, L"");
        if (folio.GetDataFromFile() != 1) return Fail(argv[1] + std::string(": no folio could be read"));

        // A full file number ("ABC-2-2") names a drawing and its sheet.
        BcStFtInfo* drawing = nullptr;
        if (folio.FindFt(drawing, fileNumber) != 1) return Fail("no drawing " + kestrix::ToUtf8(fileNumber));
        BcStTcValue* stampItem = FindItem(drawing->tc, item);
        if (stampItem == nullptr) return Fail("the title stamp has no item " + kestrix::ToUtf8(item));
        stampItem->value = value;
        // An item that carries people shows the value and stores who it is: change both, or
        // the stamp names one designer and its people another. (A host takes the code from
        // its people list, a PERSONSEL selection file; the speciality stays.)
        if (stampItem->isPersonInfo) {
            BcStPerson person;
            person.code = code;
            person.name = value;
            if (!stampItem->persons.IsEmpty()) person.profession = stampItem->persons[0].profession;
            stampItem->persons.RemoveAll();
            stampItem->persons.Add(person);
            stampItem->authorNo = code;
        }

        // Write back: the stamp alone rewrites only this drawing's stamp values in the data file
        // (the entry's Init, which the read called, keyed it by the drawing's GUID).
        if (drawing->tc.WriteDataToFile() != 1) return Fail("the title stamp could not be written");

        // 1 means the stamp is on disk; reading it again shows the value as the file holds it.
        BcStTc check;
        check.Init(path, drawing->docTitle, drawing->fileGuid);
        if (check.GetDataFromFile() != 1) return Fail("the title stamp could not be read back");
        const BcStTcValue* readBack = FindItem(check, item);
        if (readBack == nullptr || readBack->value != value) return Fail("the new value did not reach the file");
        std::printf("%s %s: %s = %s\n", argv[1], kestrix::ToUtf8(fileNumber).c_str(), kestrix::ToUtf8(item).c_str(),
                    kestrix::ToUtf8(readBack->value).c_str());
        return 0;
    } catch (const BcStXmlError& e) {
        // A name or text XML cannot carry, or another XML failure that leaves an operation.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(e.code()));
        return Fail(std::string(e.what()) + " (" + code + ")");
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
