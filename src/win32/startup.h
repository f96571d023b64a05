// The start and the end of the process. Popnote.exe does these itself, instead of the
// MinGW start-up and the C run-time DLL that it needs, so that it imports nothing beyond
// kernel32 and user32.
#ifndef POPNOTE_STARTUP_H_
#define POPNOTE_STARTUP_H_

namespace popnote {

// Runs the static constructors of the program and of its C++ run-time, the first of them
// the one that registers the unwind tables for C++ exceptions.
void RunStaticConstructors();

// Runs the functions registered with atexit, the last registered first (static
// destructors; last of all, the unwind tables' deregistration), and ends the process with
// `exit_code`.
[[noreturn]] void ExitAfterExitFunctions(unsigned exit_code);

}  // namespace popnote

#endif  // POPNOTE_STARTUP_H_
