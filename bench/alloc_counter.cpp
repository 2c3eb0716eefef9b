// The counting allocator of the bench binary. Linked only into benchmark programs: it
// replaces the global operator new/delete of the whole process.
#include "bench/alloc_counter.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Constant-initialized, so allocations made by static constructors before main are counted too.
// Relaxed order is enough because no other data is published through these atomics.
std::atomic<std::size_t> gInUse{0};
std::atomic<std::size_t> gPeak{0};
std::atomic<bool> gCounting{true};

void Count(void* p) {
    if (!p || !gCounting.load(std::memory_order_relaxed)) return;
    std::size_t size = malloc_usable_size(p);
    std::size_t now = gInUse.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop also ends when another thread has stored a
    // higher one: with now 500 and peak 400, a rival's 600 makes the exchange fail and 600 stands.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Uncount(void* p) {
    if (p && gCounting.load(std::memory_order_relaxed)) gInUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhaustion, so an empty
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    std::size_t a = static_cast<std::size_t>(align);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc requires: 100 bytes at
    // 64 become 163 / 64 * 64 = 128.
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}

void Release(void* p) noexcept {
    // Must come before the free, since malloc_usable_size needs a live block.
    Uncount(p);
    std::free(p);
}

// Returns null on failure instead of throwing, which is how pugixml expects to learn of it; Count
// skips the null.
void* PugiAllocate(std::size_t size) {
    void* p = std::malloc(size);
    Count(p);
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
// Memory from aligned_alloc goes back through plain free, so the aligned forms share Release.
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace kestrix::bench {

void InstallPugixmlCounting() { pugi::set_memory_management_functions(&PugiAllocate, &Release); }

void StopCounting() { gCounting.store(false, std::memory_order_relaxed); }

std::size_t BytesInUse() { return gInUse.load(std::memory_order_relaxed); }

std::size_t PeakBytes() { return gPeak.load(std::memory_order_relaxed); }

// Starting from the current bytes, not zero, keeps the unsigned subtraction in MeasurePeak from
// wrapping: with 1000 in use and a call that allocates nothing, the peak is 1000 - 1000 = 0.
void ResetPeak() { gPeak.store(BytesInUse(), std::memory_order_relaxed); }

}  // namespace kestrix::bench
