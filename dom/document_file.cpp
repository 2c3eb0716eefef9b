// Loading a document's state from a file and saving it there: what BcStDomXmlDocument's Load
// and Save do, for callers that keep this thread's failure record themselves.
#include "dom/document_file.h"

#include "files/atomic_save.h"
#include "files/file_io.h"
#include "base/text.h"
#include "dom/load.h"
#include "dom/printer.h"
#include "files/last_failure.h"

#include <kestrix/xml.h>

#include <cerrno>
#include <new>
#include <string>
#include <utility>

namespace kestrix::detail {

int LoadDocument(std::shared_ptr<DocState>& doc, const std::wstring& path) {
    if (!doc) return 0;
    // A fresh state, so handles into the previous content stay valid (they keep it).
    auto fresh = std::make_shared<DocState>();
    std::string utf8;
    LoadResult r;
    if (PathToUtf8(path, utf8)) {
        r = LoadXmlFile(utf8, fresh->doc, &fresh->text);
    } else {
        r.reason = "file not found (no file can have that name)";
        SetFailure(FailureCause::kPathRefused, ToUtf8Lossy(path), 0, "no file can have that name");
    }
    if (r.ok) {
        fresh->url = utf8;
        fresh->KnowDepth(r.depth);
    } else {
        fresh->lastError.errorCode = r.code ? r.code : BcStXmlError::kFail;
        fresh->lastError.line = r.line;
        fresh->lastError.linePos = r.column;
        fresh->lastError.reason = kestrix::FromUtf8(r.reason);
        // A file that is there but does not load is replaced only after its bytes were kept.
        if (r.fileExisted) fresh->pendingBackup = utf8;
    }
    doc = std::move(fresh);
    return r.ok ? 1 : 0;
}

int SaveDocument(const std::shared_ptr<DocState>& doc, const std::wstring& path) {
    if (!doc) {
        SetFailure(FailureCause::kOther, ToUtf8Lossy(path), 0, "no document");
        return 0;
    }
    std::string target = doc->url;
    try {
        if (!path.empty() && !PathToUtf8(path, target)) {
            SetFailure(FailureCause::kPathRefused, ToUtf8Lossy(path), 0, "no file can have that name");
            return 0;
        }
        if (target.empty()) {
            SetFailure(FailureCause::kPathRefused, target, 0, "no path given");
            return 0;
        }
        // What the loader refuses is never written: a document without a root element (an
        // empty one would give an empty file), or one nested too deep.
        bool hasRoot = false;
        doc->ForEachVisibleChild([&](pugi::xml_node c) { hasRoot = hasRoot || c.type() == pugi::node_element; });
        if (!hasRoot) {
            SetFailure(FailureCause::kOther, target, 0, "the document has no root element");
            return 0;
        }
        // A tree known to be shallow is not walked: the walk touches every node once more.
        const int bound = doc->DepthBound();
        const int depth = bound >= 0 && bound <= kPlainPrintDepth ? bound : MaxDepth(*doc, kMaxDepth);
        if (depth > kMaxDepth) {
            SetFailure(FailureCause::kOther, target, 0, "elements nested deeper than 256");
            return 0;
        }
        errno = 0;
        std::string copy;
        if (!doc->pendingBackup.empty() && doc->pendingBackup == target) {
            // The copy reads through the path: a link the save refuses is not read.
            if (RefuseLink(target)) return 0;
            if (!KeepUnreadableCopy(target, &copy)) {
                SetSystemFailure(target, errno, true);
                return 0;
            }
            doc->pendingBackup.clear();
        }
        DocState& state = *doc;
        auto print = [&state, depth](SaveOutput& out) {
            Print(state, out, depth);
            return true;
        };
        errno = 0;
        if (SaveFileAtomically(target, print)) {
            // Not a failure, but the host should be able to tell the user where the old bytes are.
            if (!copy.empty())
                SetFailure(FailureCause::kReplacedUnreadable, target, 0, "its bytes are kept in " + copy, true);
            return 1;
        }
        return 0;  // the save recorded why
    } catch (const std::bad_alloc&) {
        SetFailure(FailureCause::kOther, target, ENOMEM, "out of memory");
        return 0;
    } catch (...) {
        SetFailure(FailureCause::kOther, target);
        return 0;
    }
}

}  // namespace kestrix::detail
