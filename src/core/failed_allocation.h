// The program's allocator, which records where memory ran out before it throws. Each
// program links it in (it is not part of the core's library, whose unit tests bring an
// allocator of their own).
#ifndef POPNOTE_FAILED_ALLOCATION_H_
#define POPNOTE_FAILED_ALLOCATION_H_

namespace popnote {

// Records `caller`, the code address that asked for memory that cannot be had, and throws
// std::bad_alloc.
[[noreturn]] void ThrowOutOfMemory(const void* caller);

// The code address recorded by the last ThrowOutOfMemory; null when no allocation has
// failed.
const void* FailedAllocationCaller();

}  // namespace popnote

#endif  // POPNOTE_FAILED_ALLOCATION_H_
