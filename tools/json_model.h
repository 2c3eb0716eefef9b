// The folio as JSON: the export's mapping of the public records (keys are their field names)
// and the import's way back, which checks every value and names the JSON path of a problem.
#pragma once

#include <kestrix/folio.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace kestrix::tool {

using Json = nlohmann::ordered_json;

// A problem with the JSON at path ("$", "$.files[2].docTitle").
class JsonError : public std::runtime_error {
public:
    JsonError(std::string path, const std::string& what) : std::runtime_error(what), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The folio as read by ReadFolioFile, as JSON.
Json FolioToJson(const BcStTtInfo& folio);

// Parses UTF-8 JSON text, which it frees once parsed. Throws JsonError at the path where the
// text stops being JSON, where an object repeats a key, or where values nest deeper than 64
// levels.
Json ParseJson(std::string text);

// The folio that json describes, every entry set to write its lists and, unless its
// withTitleBlock is 0, its title block. Refuses, with JsonError, a missing required field, an
// unknown field, a value of the wrong type or range, a text XML cannot carry, and anything the
// data file could not give back as it is (a repeated GUID or column name, a file number or page
// that reading the stored number gives back otherwise, a title frame, stamp or lists on a drawing
// without title block, people on an item that does not carry them, more values than columns).
BcStTtInfo FolioFromJson(const Json& json);

}  // namespace kestrix::tool
