#include "failed_allocation.h"

#include <cstdlib>
#include <new>

namespace {

const void* failed_allocation_caller = nullptr;

#ifdef POPNOTE_FAIL_ALLOCATION
// Test builds only: the allocation with this number, counted from 1, fails as if memory
// had run out, so that the failure report can be seen on a real display.
unsigned allocation_count = 0;
#endif

[[noreturn]] void ThrowOutOfMemory(const void* caller) {
  failed_allocation_caller = caller;
  throw std::bad_alloc();
}

}  // namespace

// The failure report names the code that asked for the memory, so the allocator records
// its caller. Never inlined, so that the return address is the caller's.
[[gnu::noinline]] void* operator new(std::size_t size) {
#ifdef POPNOTE_FAIL_ALLOCATION
  if (++allocation_count == POPNOTE_FAIL_ALLOCATION) ThrowOutOfMemory(__builtin_return_address(0));
#endif
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  ThrowOutOfMemory(__builtin_return_address(0));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace popnote {

const void* FailedAllocationCaller() { return failed_allocation_caller; }

}  // namespace popnote
