/*
 * Runs a watcher thread that waits until the destructor sets finished_ or a second passes, and
 * only in the second case checks the lock and prints.
 */
#include "tools/wait_notice.h"

#include "tools/files.h"
#include "tools/text.h"

#include <chrono>
#include <cstdio>

namespace kestrix::tool {

WaitNotice::WaitNotice(std::string path) : path_(std::move(path)) {
    if (!IsTerminal(stderr)) return;
    watcher_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (done_.wait_for(lock, std::chrono::seconds(1), [this] { return finished_; })) return;
        if (!HeldByAnother(path_)) return;
        std::fprintf(stderr, "kestrix: waiting for %s (locked by another program)\n", OneLine(path_).c_str());
        std::fflush(stderr);
    });
}

WaitNotice::~WaitNotice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    // Not joinable when no terminal was found; otherwise the thread must end before its members
    // go.
    if (watcher_.joinable()) watcher_.join();
}

}  // namespace kestrix::tool
