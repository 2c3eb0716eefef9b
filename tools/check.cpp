// kestrix check FILE...: is each file a data file, and if not, why.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/text.h"

#include <kestrix/kestrix.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace kestrix::tool {

std::string DiagnoseDataFile(const std::string& path) {
    std::wstring wpath;
    try {
        wpath = kestrix::FromUtf8(path);
    } catch (const BcStXmlError&) {
        return "the path is not valid UTF-8";
    }
    if (IsXMLFileValid(wpath)) return {};
    PathKind kind = KindOf(path);
    if (kind == PathKind::missing) return "no such file";
    if (kind == PathKind::folder) return "is a folder, not a file";
    if (kind == PathKind::other) return "cannot be looked at (no permission, or not a name the system takes)";
    BcStDomXmlDocument doc;
    if (!doc.Load(wpath)) {
        BcStXmlParseError e = doc.GetParseError();
        std::string where;
        if (e.line > 0) where = " at line " + std::to_string(e.line) + ", column " + std::to_string(e.linePos);
        // The parser's reason may start with the verdict itself; say it once.
        std::string reason = kestrix::ToUtf8(e.reason);
        const std::string verdict = "not well-formed: ";
        if (reason.rfind(verdict, 0) == 0) reason.erase(0, verdict.size());
        return "not well-formed XML" + where + ": " + reason;
    }
    return "no VORLA/SGTS/SGT: not a data file";
}

void RegisterCheck(CLI::App& app) {
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* cmd = app.add_subcommand("check", "Say for each file whether it is a data file, and if not, why");
    cmd->add_option("FILE", *files, "Data files to check")->required();
    cmd->callback([files] {
        for (const std::string& f : *files) {
            std::string why = DiagnoseDataFile(f);
            if (why.empty()) {
                std::printf("%s: ok, a data file\n", OneLine(f).c_str());
            } else {
                std::printf("%s: %s\n", OneLine(f).c_str(), OneLine(why).c_str());
                SetExitStatus(1);
            }
        }
    });
}

}  // namespace kestrix::tool
