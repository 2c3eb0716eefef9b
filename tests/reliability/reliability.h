// Shared pieces of the reliability tests: two different folios to write in turn, a
// canonical text of everything a folio read gives back, and the names a save may leave
// beside a data file.
#pragma once

#include "folio/folio_fixture.h"
#include "support/test_support.h"

#include <kestrix/folio.h>

#include <string>
#include <vector>

namespace kestrix::test {

// The folio MakeFolio gives, and a second one with the same drawings changed (and one
// fewer), so that every section of the data file differs between the two.
BcStTtInfo FolioA(const std::wstring& path, int n);
BcStTtInfo FolioB(const std::wstring& path, int n);

// Every field a folio read fills, entries and their four records included, one per line
// (list column names are not among them).
std::string FolioDump(const BcStTtInfo& f);

// Reads the folio at path into a fresh record; its dump, or "read failed".
std::string ReadBackDump(const std::wstring& path);

// Names in the folder dir of temporaries of a save (".<name>.kxtmp.<pid>.<tag>").
std::vector<std::string> Temporaries(const std::string& dir);
// Names in the folder dir of kept copies of the unreadable file name ("<name>.unreadable-...").
std::vector<std::string> UnreadableCopies(const std::string& dir, const std::string& name);
// Every name in the folder dir, sorted.
std::vector<std::string> ListFolder(const std::string& dir);

}  // namespace kestrix::test
