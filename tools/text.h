// Text output of the tool: display width of UTF-8 text (wide East Asian characters take two
// columns) and tables whose columns line up by that width.
#pragma once

#include <string>
#include <vector>

namespace kestrix::tool {

// Terminal columns the text takes: 2 for wide and full-width characters, 0 for combining
// marks, 1 for the rest. Text that is not valid UTF-8 counts one column per byte.
int DisplayWidth(const std::string& utf8);

// The text with tab, line feed and carriage return written as \t, \n and \r, and other control
// characters and bytes that are not UTF-8 as \xHH, so that one cell or message stays one line.
std::string OneLine(const std::string& utf8);

// A table of UTF-8 cells with a header row; Render pads every column to its widest cell.
class TextTable {
public:
    explicit TextTable(std::vector<std::string> headers);
    void AddRow(std::vector<std::string> cells);
    bool Empty() const { return rows_.empty(); }
    // The header, a rule of dashes and the rows, each line starting with indent; no trailing blanks.
    std::string Render(const std::string& indent = "") const;

private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace kestrix::tool
