#include "tools/html.h"

#include "tools/folio_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kestrix::tool {
namespace {

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// text as a CSS string: quotes, backslashes, markup characters and controls as escapes, so
// that nothing in a folio's name ends the string or the style element.
std::string CssString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%X ", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Every printed page names the folio at its head and its page number at its foot, from the
// page's own margin boxes, so that no browser header or footer is needed.
std::string PageRule(const std::string& folio, const std::string& date) {
    return "@page { size: A4 landscape; margin: 14mm 10mm 12mm;\n"
           "  @top-left { content: " + CssString(folio) + "; font-size: 9pt; }\n"
           "  @top-right { content: " + CssString("Drawing register, " + date) + "; font-size: 9pt; }\n"
           "  @bottom-right { content: \"page \" counter(page) \" of \" counter(pages); font-size: 9pt; }\n}\n";
}

// Print: landscape A4, the table's head repeated by the browser on each page (a thead does
// that), rows kept whole, header cells on one line. Fonts are the system's, those with
// Chinese characters named first: nothing is fetched.
constexpr const char* kStyle = R"(body { font-family: "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "Microsoft YaHei", "PingFang SC", "SimSun", sans-serif; font-size: 9.5pt; margin: 0; color: #000; }
@media screen { body { margin: 8mm; } }
h1 { font-size: 14pt; margin: 0 0 1mm; }
p.about { margin: 0 0 3mm; }
table { border-collapse: collapse; width: 100%; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 0.5pt solid #555; padding: 0.8mm 1.5mm; text-align: left; vertical-align: top; }
th { background: #e6e6e6; white-space: nowrap; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
td.number { text-align: right; white-space: nowrap; }
td.code { white-space: nowrap; }
p.total { margin: 3mm 0 0; }
)";

}  // namespace

std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm day{};
    bool utc = false;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        long long seconds = std::strtoll(epoch, &end, 10);
        if (end != nullptr && *end == '\0' && seconds >= 0) {
            now = static_cast<std::time_t>(seconds);
            utc = true;
        }
    }
#ifdef _WIN32
    utc ? gmtime_s(&day, &now) : localtime_s(&day, &now);
#else
    utc ? gmtime_r(&now, &day) : localtime_r(&now, &day);
#endif
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

std::string RegisterPage(const BcStTtInfo& folio, const std::vector<const BcStFtInfo*>& entries, const std::string& date) {
    const std::string name = Escape(U8(folio.name)), number = Escape(U8(folio.number));
    std::string title = "Drawing register " + number;
    if (!name.empty()) title += " " + name;
    const std::string folioText = U8(folio.name).empty() ? U8(folio.number) : U8(folio.name) + " \u00B7 " + U8(folio.number);
    std::string out = "<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                      "</title>\n<style>\n" + PageRule(folioText, date) + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1>" + (name.empty() ? number : name + " &middot; " + number) + "</h1>\n";
    out += "<p class=\"about\">Drawing register of folio " + number + ", " + std::to_string(entries.size()) +
           (entries.size() == 1 ? " drawing" : " drawings") + ", " + Escape(date) + "</p>\n";
    // After the full file number; the page is a code, the counts are numbers.
    static constexpr struct {
        std::size_t field;
        const char* cell;
    } kColumns[] = {{DrawingFieldAt("pageNumber"), "<td class=\"code\">"},
                    {DrawingFieldAt("docTitle"), "<td>"},
                    {DrawingFieldAt("revLabel"), "<td>"},
                    {DrawingFieldAt("pieces"), "<td class=\"number\">"},
                    {DrawingFieldAt("a1Sheets"), "<td class=\"number\">"},
                    {DrawingFieldAt("drawDesigner"), "<td>"},
                    {DrawingFieldAt("drawAuthor"), "<td>"}};
    out += "<table>\n<thead>\n<tr><th>File number</th>";
    for (const auto& c : kColumns) out += std::string("<th>") + DrawingFieldOf(c.field).label + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    long long pieces = 0;
    double sheets = 0;
    for (const BcStFtInfo* e : entries) {
        out += "<tr><td class=\"code\">" + Escape(U8(FullFileNumber(*e))) + "</td>";
        for (const auto& c : kColumns) out += c.cell + Escape(FieldText(*e, DrawingFieldOf(c.field))) + "</td>";
        out += "</tr>\n";
        pieces += e->pieces;
        sheets += e->a1Sheets;
    }
    // The sum as the sheets are stored, to four decimals, without a float's noise.
    sheets = std::round(sheets * 10000) / 10000;
    out += "</tbody>\n</table>\n<p class=\"total\">Total: " + std::to_string(pieces) + " pieces, " + RealText(sheets) +
           " A1 sheets</p>\n</body>\n</html>\n";
    return out;
}

}  // namespace kestrix::tool
