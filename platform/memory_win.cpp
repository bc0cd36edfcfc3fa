#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// The process heap keeps freed blocks for reuse by itself and gives large
// ones back on its own: there is nothing to tune.
void Memory_KeepFreedBlocks() {}

void Memory_GiveBackFreed() {
  // Returns the free memory the heap holds beyond what it is committed to keep.
  ::_heapmin();
}

}  // namespace platform
