// While a call waits for a data file that another program holds locked, a user at a terminal
// is told so after a second, instead of a silence of up to half a minute.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestrix::tool {

// Watches from its construction to its end: after one second, when standard error is a
// terminal and another program holds the file at path locked, writes one line "kestrix:
// waiting for <path> (locked by another program)" there. Use it only around calls that take
// the file's lock, not while this process holds it.
class WaitNotice {
public:
    explicit WaitNotice(std::string path);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

}  // namespace kestrix::tool
