// What changed between two folios, as the diff command prints it (set prints its changes so).
#pragma once

#include <kestrix/folio.h>

#include <string>
#include <vector>

namespace kestrix::tool {

// One line per change from before to after, each naming the folio or the drawing by its
// number, the field, and the old and the new value.
std::vector<std::string> ChangeLines(const BcStTtInfo& before, const BcStTtInfo& after);

}  // namespace kestrix::tool
