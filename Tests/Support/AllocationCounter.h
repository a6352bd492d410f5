#pragma once

// Heap calls made on this thread while a CountAllocations object lives: operator new and delete
// and the C allocation functions (malloc, calloc, realloc, free), which the framework's own
// containers call directly (those on Linux, where the linker can wrap them). A program that links
// the test-support library counts them; under ThreadSanitizer, which brings allocation functions
// of its own, nothing is counted.
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    long count() const noexcept;

    // False in builds where nothing is counted.
    static bool isCounting() noexcept;

private:
    long start;
};
