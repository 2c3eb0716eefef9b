// Builds a data file's envelope with the public wrappers, saves it and checks it; first it
// checks that the loaded library is the version of the headers.
#include <kestrix/kestrix.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(KestrixVersionString(), KESTRIX_VERSION_STRING) != 0 ||
        KestrixVersionNumber() != KESTRIX_VERSION_NUMBER) {
        std::fprintf(stderr, "headers %s, library %s\n", KESTRIX_VERSION_STRING, KestrixVersionString());
        return 1;
    }
    std::wstring path = kestrix::FromUtf8(argv[1]);
    BcStDomXmlDocument doc;
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
    BcStDomXmlNode root(doc.AppendChild(doc.CreateElement(L"VORLA")), 1);
    root.SetAttribute(L"con_str", L"");
    BcStDomXmlNode sgts(root.AppendChild(doc.CreateElement(L"SGTS")), 1);
    sgts.AppendChild(doc.CreateElement(L"SGT"));
    if (doc.Save(path) != 1) return 1;
    if (IsXMLFileValid(path) != 1) return 1;
    // Why a 0: the library's record of this thread.
    if (IsXMLFileValid(path + L".missing") != 0 || BcStGetLastError().failure != BcStFailure::kNoSuchFile) return 1;
    std::puts("ok");
    return 0;
}
