#include "runtime_replacements.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>

// The base of this executable's image, placed by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Where the last allocation that failed was asked for.
void* failed_allocation_caller = nullptr;

#ifdef POPNOTE_FAIL_ALLOCATION
// Test builds only: the allocation with this number, counted from 1, fails as if memory
// had run out, so that the failure report can be seen on a real system.
unsigned allocation_count = 0;
#endif

// Every way of running out of memory ends here, with the address that asked for it.
[[noreturn]] void ThrowOutOfMemory(void* caller) {
  failed_allocation_caller = caller;
  throw std::bad_alloc();
}

}  // namespace

// Allocation failures are reported with the address in the program that asked for the
// memory, so the one allocator of the program records it before it throws. It is never
// inlined, so that the address is its caller's also when the whole program is optimised
// at link time.
[[gnu::noinline]] void* operator new(std::size_t size) {
#ifdef POPNOTE_FAIL_ALLOCATION
  if (++allocation_count == POPNOTE_FAIL_ALLOCATION) ThrowOutOfMemory(__builtin_return_address(0));
#endif
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  ThrowOutOfMemory(__builtin_return_address(0));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

// The C++ run-time's own failure paths, replaced so that the run-time's code that raises
// and describes its other exceptions (with the old reference-counted strings, formatted
// messages and the demangler) stays out of Popnote.exe. If the program ever needs a
// further one of these, the run-time's object defining them all comes back and the link
// fails on the duplicates here.
namespace std {

// A text or table that would outgrow the largest size it can have: memory that cannot
// be had, reported like any other allocation that failed.
[[gnu::noinline]] void __throw_bad_alloc() { ThrowOutOfMemory(__builtin_return_address(0)); }

[[gnu::noinline]] void __throw_bad_array_new_length() {
  ThrowOutOfMemory(__builtin_return_address(0));
}

[[gnu::noinline]] void __throw_length_error(const char*) {
  ThrowOutOfMemory(__builtin_return_address(0));
}

// A null text or a position past the end of one: a fault in the program, which ends it
// as an uncaught exception would.
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }

}  // namespace std

// What std::terminate calls: the run-time's default prints the exception's demangled type
// to a console that a GUI program does not have.
namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

// The run-time's locks make their semaphores through the Unicode CreateSemaphoreW, which
// is only a failing stub on Windows 95, 98 and ME. The program uses the ANSI functions
// alone, so the run-time's import of it is answered here with the ANSI function; the
// semaphores have no name, so nothing is lost.
namespace {

HANDLE WINAPI CreateUnnamedSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial_count,
                                     LONG maximum_count, LPCWSTR) {
  return CreateSemaphoreA(attributes, initial_count, maximum_count, nullptr);
}

}  // namespace

extern "C" {
[[gnu::used]] decltype(&CreateUnnamedSemaphore) create_semaphore_w_import __asm__(
    "__imp__CreateSemaphoreW@16") = CreateUnnamedSemaphore;
}

namespace popnote {

uint32_t FailedAllocationOffset() {
  const auto base = reinterpret_cast<uintptr_t>(&__ImageBase);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(failed_allocation_caller) - base);
}

}  // namespace popnote
