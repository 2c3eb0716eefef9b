// The changes this process made to data files.
#include "files/own_changes.h"

#include <deque>
#include <mutex>

namespace kestrix::detail {
namespace {

// Changes this process made, oldest first; a bounded number is kept, which only makes an
// old read look changed.
struct OwnChange {
    std::string file;
    FileVersion before, after;
};
struct OwnChanges {
    std::mutex mutex;
    std::deque<OwnChange> changes;
};

OwnChanges& Changes() {
    static OwnChanges* changes = new OwnChanges;  // never destroyed: saves may run at exit
    return *changes;
}

}  // namespace

void RecordOwnSave(const std::string& file, FileVersion& held, const FileVersion& saved) {
    const FileVersion before = held, after = saved;
    held = after;
    if (!before.known || !after.known || before == after) return;
    OwnChanges& c = Changes();
    std::lock_guard<std::mutex> hold(c.mutex);
    if (c.changes.size() >= 4096) c.changes.pop_front();
    c.changes.push_back({file, before, after});
}

bool SameOrOwnChanges(const std::string& file, const FileVersion& from, const FileVersion& now) {
    if (from == now) return true;
    if (!from.known || !now.known) return false;
    OwnChanges& c = Changes();
    std::lock_guard<std::mutex> hold(c.mutex);
    // Follow this file's changes in the order they were made, from each one that starts at
    // from (the content may have been from before, too).
    for (std::size_t start = 0; start < c.changes.size(); ++start) {
        if (c.changes[start].file != file || !(c.changes[start].before == from)) continue;
        FileVersion at = from;
        for (std::size_t i = start; i < c.changes.size(); ++i) {
            const OwnChange& change = c.changes[i];
            if (change.file == file && change.before == at) at = change.after;
            if (at == now) return true;
        }
    }
    return false;
}

}  // namespace kestrix::detail
