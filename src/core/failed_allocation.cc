#include "failed_allocation.h"

#include <cstdlib>
#include <new>

namespace {

const void* failed_allocation_caller = nullptr;

#ifdef POPNOTE_FAIL_ALLOCATION
// Test builds only: the allocation with this number, counted from 1, fails as if memory
// had run out, so that the failure report can be seen on a real system.
unsigned allocation_count = 0;
#endif

}  // namespace

namespace popnote {

void ThrowOutOfMemory(const void* caller) {
  failed_allocation_caller = caller;
  throw std::bad_alloc();
}

const void* FailedAllocationCaller() { return failed_allocation_caller; }

}  // namespace popnote

// Allocation failures are reported with the address in the program that asked for the
// memory, so the one allocator of the program records it before it throws. It is never
// inlined, so that the address is its caller's also when the whole program is optimised
// at link time.
[[gnu::noinline]] void* operator new(std::size_t size) {
#ifdef POPNOTE_FAIL_ALLOCATION
  if (++allocation_count == POPNOTE_FAIL_ALLOCATION) {
    popnote::ThrowOutOfMemory(__builtin_return_address(0));
  }
#endif
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  popnote::ThrowOutOfMemory(__builtin_return_address(0));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
