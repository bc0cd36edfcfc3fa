#include "platform/memory.h"

#include <malloc.h>

#include <cstddef>

namespace platform {

namespace {

// Blocks below this size come from the heap rather than from a mapping of
// their own, and this much free memory at the heap's top is kept. The
// allocator's own defaults (128 KiB, raised as big blocks are freed) let
// each listing of a folder of 10,000 entries map and fault in its memory
// anew; the names and order of a listing of 100,000 come from the heap too,
// where the memory the last answer freed is taken again instead of memory
// the system must hand over afresh.
constexpr int kMappedFrom = 64 * 1024 * 1024;
constexpr std::size_t kKeptBytes = 16 * 1024 * 1024;
constexpr std::size_t kKeptPad = 8 * 1024 * 1024;

}  // namespace

void Memory_KeepFreedBlocks() {
  ::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptBytes));
}

void Memory_GiveBackFreed() {
  // Free memory inside the heap, not only at its top, which is all the trim
  // threshold looks at.
  // Up to kKeptPad of it stays at the heap's top for the next large page,
  // short enough of the bound that what the process keeps stays within it.
  if (::mallinfo2().fordblks > kKeptBytes) ::malloc_trim(kKeptPad);
}

}  // namespace platform
