// Realistic folios for benchmarks and tests: n drawings, each with a title frame, a title
// stamp of twelve items (three of them signed by two people), and an equipment and a
// material list of ten rows by eight columns, in Chinese, with 36-character GUIDs. The same
// arguments always give the same folio.
#pragma once

#include <kestrix/folio.h>

#include <cstdint>
#include <string>

namespace kestrix::bench {

// The folio number MakeFolio uses.
inline constexpr const wchar_t* kFolioNumber = L"KX2024S01";

// A GUID-shaped text of 36 characters ("8-4-4-4-12" upper-case hex digits) made from seed.
std::wstring MakeGuid(std::uint64_t seed);

// Drawing index (1-based) of the folio numbered folioNumber: every record filled, lists
// written (skipLists 0). Not bound to a data file.
BcStFtInfo MakeDrawing(const std::wstring& folioNumber, int index);

// A folio of n drawings numbered kFolioNumber, bound to path.
BcStTtInfo MakeFolio(const std::wstring& path, int drawings);

}  // namespace kestrix::bench
