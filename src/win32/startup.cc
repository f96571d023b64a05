#include "startup.h"

#include <windows.h>

// The linker's table of static constructors: a first word of -1, the constructors, then a
// zero. Those that must run first (GCC's constructor priorities) stand last in it.
extern "C" void (*__CTOR_LIST__[])();

namespace {

// The C standard asks for room for at least 32 functions; the program and its run-time
// register two or three.
constexpr int kMaxExitFunctions = 32;
void (*exit_functions[kMaxExitFunctions])();
int exit_function_count = 0;

}  // namespace

extern "C" int atexit(void (*function)()) {
  if (exit_function_count == kMaxExitFunctions) return -1;
  exit_functions[exit_function_count++] = function;
  return 0;
}

namespace popnote {

void RunStaticConstructors() {
  int count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (int position = count; position > 0; --position) __CTOR_LIST__[position]();
}

void ExitAfterExitFunctions(unsigned exit_code) {
  while (exit_function_count > 0) exit_functions[--exit_function_count]();
  ExitProcess(exit_code);
}

}  // namespace popnote
