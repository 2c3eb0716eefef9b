// Loading a document's state from a file and saving it there. Above the state (the save calls
// the printer, which reads the state), below the facade and the data document.
#pragma once

#include "dom/doc_state.h"

#include <memory>
#include <string>

namespace kestrix::detail {

// BcStDomXmlDocument::Load and Save without clearing this thread's failure record, for
// operations that load and save inside a call of their own (which cleared it).
int LoadDocument(std::shared_ptr<DocState>& doc, const std::wstring& path);
int SaveDocument(const std::shared_ptr<DocState>& doc, const std::wstring& path);

}  // namespace kestrix::detail
