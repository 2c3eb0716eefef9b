// kestrix import JSON DATAFILE: writes the folio that export's JSON describes into a data file.
#include "commands.h"
#include "files.h"
#include "json_model.h"

#include <memory>

namespace kestrix::tool {

void RegisterImport(CLI::App& app) {
    struct Options {
        std::string json;
        std::string dataFile;
    };
    // The callback runs after this function has returned, so its copy of the pointer keeps the
    // options alive; the parser fills the two strings by reference.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "import", "Write the folio described by JSON (as export writes it) into a data file, new or existing");
    cmd->add_option("JSON", o->json, "JSON file, or - for standard input")->required();
    cmd->add_option("DATAFILE", o->dataFile, "Data file to write; left untouched when anything is wrong")->required();
    cmd->callback([o] {
        Run(o->dataFile, [&] {
            BcStTtInfo folio;
            try {
                // The whole text is read and checked before WriteFolioFile is reached, so bad JSON
                // leaves DATAFILE untouched.
                folio = FolioFromJson(ParseJson(ReadInput(o->json)));
            } catch (const JsonError& e) {
                // Gives lines such as "$.files[0].docTitle: the title cannot be empty".
                throw ToolError(o->json, e.path() + ": " + e.what());
            } catch (const BcStXmlError& e) {
                throw ToolError(o->json, e.what());
            }
            WriteFolioFile(folio, o->dataFile);
        });
    });
}

}  // namespace kestrix::tool
