// A host adds a drawing to a folio: read the folio, make the entry (with a GUID of its own),
// insert it at the end, and look at what BcStGetLastError says.
//
//   add_drawing DATAFILE FILE_NUMBER TITLE
//
// Exit status 0 when the drawing is in the file, 1 when not, 2 for wrong arguments.
#include <kestrix/kestrix.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// A random (version 4) GUID in the form the data files hold: upper case, in braces,
// "{6C1E0B42-8D3A-4F7B-B215-000000000001}". For hosts without a GUID function of their own;
// the library compares GUIDs ignoring case and never makes one.
std::wstring NewGuid() {
    static std::mt19937_64 random{std::random_device{}()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        const unsigned long long r = random();
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    wchar_t text[40];
    std::swprintf(text, 40, L"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: add_drawing DATAFILE FILE_NUMBER TITLE\n");
        return 2;
    }
    const std::wstring path = kestrix::FromUtf8(argv[1]);
    BcStDataFileLock lock(path);  // the read and the insert as one step
    if (lock.IsLocked() != 1) return 1;
    BcStTtInfo folio;
    folio.Init(path, L"");
    // Read first: the write that InsFt makes then keeps the folio's fields as they are.
    if (folio.GetDataFromFile() != 1) {
        std::fprintf(stderr, "add_drawing: %s\n", kestrix::ToUtf8(BcStGetLastError().message).c_str());
        return 1;
    }
    BcStFtInfo drawing;
    drawing.fileGuid = NewGuid();                  // required; keys its title block and lists
    drawing.fileNumber = kestrix::FromUtf8(argv[2]);
    drawing.pageNumber = L"1/1";                   // a single sheet (empty means the same)
    drawing.docTitle = kestrix::FromUtf8(argv[3]); // required
    drawing.localPath = drawing.fileNumber + L".dwg";
    drawing.electronicFileName = drawing.localPath;
    BcStTcValue name;                              // a title stamp of one item
    name.item = L"图名";
    name.value = drawing.docTitle;
    drawing.tc.Add(name);
    // skipLists stays 1: the empty lists are not written. InsFt binds its copy to the folio.
    if (folio.InsFt(kestrix::kInsertAtEnd, drawing) != 1) {
        std::fprintf(stderr, "add_drawing: %s\n", kestrix::ToUtf8(BcStGetLastError().message).c_str());
        return 1;
    }
    BcStFtInfo* added = nullptr;
    if (folio.FindFt(added, drawing.fileNumber) != 1) return 1;
    std::printf("%s: %s added as %s\n", argv[1], argv[2], kestrix::ToUtf8(added->fileGuid).c_str());
    return 0;
}
