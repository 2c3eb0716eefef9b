// kestrix import JSON DATAFILE: writes the folio that export's JSON describes into a data file.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/json_model.h"

#include <memory>

namespace kestrix::tool {
namespace {

// What the bytes are when they cannot be a folio's JSON (which is an object), or empty.
std::string NotJson(const std::string& text) {
    // The rfind with position 0 looks only at the very start, so it is a prefix test. A UTF-8 byte
    // order mark there is stepped over, and a file holding nothing but the mark and blanks counts
    // as empty.
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return "is empty, not JSON";
    if (text[at] == '{' || text[at] == '[' || text[at] == '"') return {};
    if (text[at] == '<') return "is XML (a data file?), not JSON";
    // The quote in the message is at most 24 bytes and stays on one line. The cut may fall inside
    // a multi-byte character, so a non-ASCII character at the end is dropped whole by the steps
    // below.
    std::string start = text.substr(at, 24);
    if (const std::size_t end = start.find_first_of("\r\n"); end != std::string::npos) start.resize(end);
    while (!start.empty() && (static_cast<unsigned char>(start.back()) & 0xC0) == 0x80) start.pop_back();
    if (!start.empty() && static_cast<unsigned char>(start.back()) >= 0xC0) start.pop_back();
    return "is not JSON (it starts \"" + start + "\"" + (text.find(',', at) < text.find('\n', at) ? "; CSV?" : "") + ")";
}

}  // namespace

void RegisterImport(CLI::App& app) {
    struct Options {
        std::string json;
        std::string dataFile;
        bool force = false;
    };
    // CLI11 runs the callback after this function has returned. The options are bound to fields of
    // this object, so the callback holds a share of it to keep them alive.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "import", "Write the folio described by JSON (as export writes it) into a data file, new or existing");
    cmd->add_option("JSON", o->json, "JSON file, or - for standard input")->required();
    cmd->add_option("DATAFILE", o->dataFile,
                    "Data file to write, or - for a new one on standard output; left untouched when anything is wrong")
        ->required();
    cmd->add_flag("--force", o->force,
                  "Write also when the data file holds another folio, changed since the export that made the JSON, or the "
                  "JSON has no dataFileVersion (what the file held is lost)");
    cmd->callback([o] {
        Run(o->dataFile, [&] {
            BcStTtInfo folio;
            FolioWriteChecks checks;
            try {
                std::string text = ReadInput(o->json);
                if (std::string what = NotJson(text); !what.empty())
                    throw ToolError(o->json, what + ": import takes the JSON that 'kestrix export DATAFILE' writes");
                // The text is moved in so that ParseJson can free it before the folio is built.
                const Json json = ParseJson(std::move(text));
                folio = FolioFromJson(json);
                // FolioFromJson has already refused a dataFileVersion that is no string, so this
                // get cannot meet another type. Without the key exportedVersion stays as
                // FolioWriteChecks made it.
                if (json.contains("dataFileVersion")) checks.exportedVersion = json.at("dataFileVersion").get<std::string>();
            } catch (const JsonError& e) {
                // Errors raised while reading are reported under the JSON's name. The write stands
                // after the try block, so its errors are not put down to the JSON.
                throw ToolError(o->json, e.path() + ": " + e.what());
            } catch (const BcStXmlError& e) {
                throw ToolError(o->json, e.what());
            }
            // Forced, the file is replaced whatever it holds.
            if (o->force) checks.exportedVersion.reset();
            checks.checkAsImport = !o->force;
            checks.exportedGuid = folio.fileGuid;
            checks.exportedNumber = folio.number;
            WriteFolioFile(folio, o->dataFile, checks);
        });
    });
}

}  // namespace kestrix::tool
