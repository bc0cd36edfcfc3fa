#pragma once
// How the process's heap gives memory back to the system.

namespace platform {

// Keeps the memory of large blocks once freed for the next ones, up to a
// bound, instead of returning it to the system at once: an index page of a
// big folder builds megabytes of text for every answer, and memory taken
// afresh from the system costs a page fault for every 4 KiB touched.
void Memory_KeepFreedBlocks();

// Hands freed memory back to the system once more of it is kept than that
// bound, wherever in the heap it lies: after the page of a folder of
// 100,000 entries, hundreds of megabytes would otherwise stay with the
// process, held by the few blocks still in use between them.
void Memory_GiveBackFreed();

}  // namespace platform
