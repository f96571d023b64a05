// Pieces of the C++ run-time that Popnote.exe replaces with its own: the run-time's
// failure paths, its terminate handler and abort, and its import of a Unicode function
// that Windows 95, 98 and ME lack. The allocator is in failed_allocation.cc.
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "failed_allocation.h"
#include "failure_report.h"
#include "platform_win32.h"

using popnote::ThrowOutOfMemory;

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

// Where the C++ run-time gives up. After an allocation failed, that is memory running
// out on the way to the program's own out-of-memory report: the run-time could get no
// memory for the exception that carries it (its reserve for that included) or for its
// record of the exceptions in flight. The report is shown from here then, as the program
// would have shown it, and the exit code is 1. Anything else is a fault, and the process
// ends at once with the exit code of the C run-time's abort.
extern "C" [[noreturn]] void abort() {
  if (popnote::FailedAllocationCaller() == nullptr) ExitProcess(3);
  popnote::Win32Platform platform;
  popnote::ReportOutOfMemory(platform);
  ExitProcess(1);
}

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
