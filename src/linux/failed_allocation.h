// The program's allocator, which records where memory ran out before it throws.
#ifndef POPNOTE_FAILED_ALLOCATION_H_
#define POPNOTE_FAILED_ALLOCATION_H_

namespace popnote {

// The code address that asked for the memory that could not be had; null when no
// allocation has failed.
const void* FailedAllocationCaller();

}  // namespace popnote

#endif  // POPNOTE_FAILED_ALLOCATION_H_
