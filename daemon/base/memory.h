// Keeping the daemon's heap to what it uses. The allocator keeps what a thread frees for that
// thread's later allocations; after a one-off burst (a whole configuration built and dropped, the
// first diagram rendered) those pages would otherwise stay the daemon's for the rest of its life.
#pragma once

namespace main_ {

// Fixes the allocator's trim threshold at 128 KiB. By default the threshold grows with the
// largest block ever freed, and past that a thread arena keeps its free top for good (malloc_trim
// does not reach the top of a thread's arena); fixed, every free that leaves more than that at
// the top gives it back. Called first thing in the daemon, before its threads start.
void keep_heap_tops_small();

// Returns the free pages of every allocator arena. Each arena is locked while it is walked, so a
// thread allocating meanwhile waits: called after a load or the warm-up, never on a firing.
void give_back_free_memory();

}  // namespace main_
