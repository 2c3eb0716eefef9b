// The drawing register as one printable, self-contained HTML page.
#pragma once

#include <kestrix/folio.h>

#include <string>
#include <vector>

namespace kestrix::tool {

// A page with the folio's name, number and date in its heading and a table of entries (number
// with sheet, page, title, revision, pieces, A1 sheets, designer, author). It loads nothing
// from elsewhere and runs no script; printed it is landscape, the header row repeated on every
// page (its cells on one line) and no row split across two, and each page names the folio at
// its head and "page N of M" at its foot. date is the day it shows, "YYYY-MM-DD".
std::string RegisterPage(const BcStTtInfo& folio, const std::vector<const BcStFtInfo*>& entries, const std::string& date);

// Today in the local time zone, or the day of SOURCE_DATE_EPOCH (UTC) when that is set, so
// that a build can make the same page twice.
std::string Today();

}  // namespace kestrix::tool
