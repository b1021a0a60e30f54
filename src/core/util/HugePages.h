#pragma once
// Huge pages for the heap of a short command that fills a few megabytes of small blocks
// (the order tool's lines and index). On a virtual machine a page fault costs tens of
// microseconds, so thousands of 4 KiB first touches weigh more than the work itself; one
// 2 MB page per fault takes that cost away.

#include <cstddef>

namespace zib {

// Grows the heap by at least `bytes` now, keeps it (no trimming back), serves blocks of up
// to `bytes` from it rather than from mappings of their own, and asks the system to back
// it with huge pages. Does nothing where the C library or the system cannot; the program
// works the same either way. Call it once, early, before the heap is busy.
void BackHeapWithHugePages(std::size_t bytes);

}  // namespace zib
