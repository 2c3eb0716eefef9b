// A host's first program: read a folio and list its drawings.
//
//   read DATAFILE
//
// Exit status 0 when the folio was read, 1 when not (BcStGetLastError's words on stderr).
#include <kestrix/kestrix.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read DATAFILE\n");
        return 2;
    }
    BcStTtInfo folio;
    folio.Init(kestrix::FromUtf8(argv[1]), L"");  // the path, the column-name translation context
    if (folio.GetDataFromFile() != 1) {
        std::fprintf(stderr, "read: %s: %s\n", argv[1], kestrix::ToUtf8(BcStGetLastError().message).c_str());
        return 1;
    }
    std::printf("%s %s: %d drawings\n", kestrix::ToUtf8(folio.number).c_str(), kestrix::ToUtf8(folio.name).c_str(),
                folio.files.GetSize());
    for (const BcStFtInfo& drawing : folio.files)
        std::printf("  %s (page %s) %s\n", kestrix::ToUtf8(drawing.fileNumber).c_str(),
                    kestrix::ToUtf8(drawing.pageNumber).c_str(), kestrix::ToUtf8(drawing.docTitle).c_str());
    return 0;
}
