/*
 * Both calls tune glibc's allocator for the whole process.
 */
#include "daemon/base/memory.h"

#include <malloc.h>

namespace main_ {

void keep_heap_tops_small() { ::mallopt(M_TRIM_THRESHOLD, 128 * 1024); }

void give_back_free_memory() { ::malloc_trim(0); }

}  // namespace main_
