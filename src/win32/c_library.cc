// The functions of the C library that Popnote.exe and its statically linked C++ run-time
// (exception unwinding, thread-local data, locks) call, abort aside (runtime_replacements.cc),
// written for this program in place of the C run-time DLL: the heap is the process heap, the rest
// are plain loops. Compiled with -fno-builtin, or the compiler would turn the loops back into calls
// of the functions themselves, and without link-time optimisation, because the compiler emits calls
// to memcpy and memset of its own while the whole program is optimised, after the linker has
// settled which definitions it keeps.
#include <windows.h>

#include <cstddef>

using std::size_t;

namespace {

#ifdef POPNOTE_HEAP_FAILS_FROM
// Test builds only: from the heap allocation with this number on, counted from 1, every
// allocation fails as if the heap were used up, the C++ run-time's own ones too.
unsigned heap_allocation_count = 0;

bool HeapUsedUp() { return ++heap_allocation_count >= POPNOTE_HEAP_FAILS_FROM; }
#else
constexpr bool HeapUsedUp() { return false; }
#endif

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (HeapUsedUp()) return nullptr;
  return HeapAlloc(GetProcessHeap(), 0, size);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
  if (HeapUsedUp()) return nullptr;
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * size);
}

void* realloc(void* block, size_t size) {
  if (block == nullptr) return malloc(size);
  if (HeapUsedUp()) return nullptr;
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void free(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void* memcpy(void* destination, const void* source, size_t size) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  while (size-- != 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t size) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  if (to <= from) return memcpy(destination, source, size);
  while (size-- != 0) to[size] = from[size];
  return destination;
}

void* memset(void* destination, int value, size_t size) {
  auto* to = static_cast<unsigned char*>(destination);
  while (size-- != 0) *to++ = static_cast<unsigned char>(value);
  return destination;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int strncmp(const char* left, const char* right, size_t size) {
  for (; size != 0; --size, ++left, ++right) {
    const auto left_byte = static_cast<unsigned char>(*left);
    const auto right_byte = static_cast<unsigned char>(*right);
    if (left_byte != right_byte || left_byte == '\0') return left_byte - right_byte;
  }
  return 0;
}

int strcmp(const char* left, const char* right) { return strncmp(left, right, size_t(-1)); }

// The program has one thread. Telling the C++ run-time so (the MinGW run-time says 2)
// turns its locks and its per-thread keys off: it keeps its thread-local data in one
// block and takes no semaphore.
int _CRT_MT = 0;

// Where the run-time would register a destructor for a per-thread key, to be run when a
// thread ends. With _CRT_MT at 0 it makes no keys; a block it kept under one would go
// with the process anyway.
int __mingwthr_key_dtor(unsigned long, void (*)(void*)) { return 0; }

}  // extern "C"
