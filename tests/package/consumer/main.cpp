// Builds a data file's envelope with the public wrappers, saves it and checks it.
#include <kestrix/kestrix.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::wstring path = kestrix::FromUtf8(argv[1]);
    BcStDomXmlDocument doc;
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
    BcStDomXmlNode root(doc.AppendChild(doc.CreateElement(L"VORLA")), 1);
    root.SetAttribute(L"con_str", L"");
    BcStDomXmlNode sgts(root.AppendChild(doc.CreateElement(L"SGTS")), 1);
    sgts.AppendChild(doc.CreateElement(L"SGT"));
    if (doc.Save(path) != 1) return 1;
    if (IsXMLFileValid(path) != 1) return 1;
    std::puts("ok");
    return 0;
}
