// Replaces the global allocation functions of the test binary so a test can prove that code
// running on the audio thread never touches the heap.
#include "TestSupport.h"

#include <cstdlib>
#include <new>

namespace
{
// One counter for each thread, so allocations made by other threads of the test binary never show
// up in the count a test reads on its own thread.
thread_local long allocationsOnThisThread = 0;
}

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

#if NIMBARA_COUNT_ALLOCATIONS
namespace
{
// A request for 0 bytes becomes 1, because malloc may answer 0 with null while operator new must
// return a usable pointer or throw.
void* allocate (std::size_t size)
{
    ++allocationsOnThisThread;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++allocationsOnThisThread;
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 give 35 / 16 * 16 = 32.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Counts for itself instead of calling allocate(), whose exception could not leave a noexcept
// function; a failure comes back as null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Memory from malloc and from aligned_alloc is both released by free, so the delete forms share
// one body. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

// Remembers the counter at construction; count() gives the difference. Both must run on the same
// thread, since each thread has its own counter.
CountAllocations::CountAllocations() : start (allocationsOnThisThread) {}
CountAllocations::~CountAllocations() = default;
long CountAllocations::count() const noexcept { return allocationsOnThisThread - start; }
