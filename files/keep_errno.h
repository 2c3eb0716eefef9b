// Keeps errno across cleanup calls, so that the first failure is the one reported.
#pragma once

#include <cerrno>

namespace kestrix::detail {

class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

}  // namespace kestrix::detail
