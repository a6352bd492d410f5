// Replaces the global allocation functions of the test binary, and wraps the C allocation
// functions at link time (the support library adds --wrap for malloc, calloc, realloc and free),
// so a test can prove that code running on the audio thread never touches the heap.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer brings allocation functions of its own; under it, nothing is counted (that
// build runs only the concurrency test).
#if defined(__SANITIZE_THREAD__)
    #define NIMBARA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define NIMBARA_COUNT_ALLOCATIONS 0
    #endif
#endif

#ifndef NIMBARA_COUNT_ALLOCATIONS
    #define NIMBARA_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local long heapCallsOnThisThread = 0;

inline void countHeapCall() noexcept
{
#if NIMBARA_COUNT_ALLOCATIONS
    ++heapCallsOnThisThread;
#endif
}
} // namespace

#if defined(__linux__)
// Every call to malloc, calloc, realloc or free in the linked objects (ours and the framework's)
// lands here; the C library's own functions are reached as __real_*.
extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
void __real_free (void*);

void* __wrap_malloc (std::size_t size)
{
    countHeapCall();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    countHeapCall();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, std::size_t size)
{
    countHeapCall();
    return __real_realloc (p, size);
}

// free (nullptr) does nothing, so it is no heap call.
void __wrap_free (void* p)
{
    if (p != nullptr)
        countHeapCall();

    __real_free (p);
}
}
#endif

#if NIMBARA_COUNT_ALLOCATIONS
// operator new and delete go through malloc and free above, which count them; only the aligned
// forms, which use aligned_alloc, count for themselves.
namespace
{
void* allocate (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countHeapCall();
    const auto a = static_cast<std::size_t> (alignment);
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

CountAllocations::CountAllocations() : start (heapCallsOnThisThread) {}
CountAllocations::~CountAllocations() = default;
long CountAllocations::count() const noexcept { return heapCallsOnThisThread - start; }
bool CountAllocations::isCounting() noexcept { return NIMBARA_COUNT_ALLOCATIONS != 0; }
