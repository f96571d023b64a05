// Pieces of the C++ run-time that Popnote.exe replaces with its own: the allocator, which
// records where memory ran out, the run-time's failure paths and its terminate handler,
// and its import of a Unicode function that Windows 95, 98 and ME lack.
#ifndef POPNOTE_RUNTIME_REPLACEMENTS_H_
#define POPNOTE_RUNTIME_REPLACEMENTS_H_

#include <cstdint>

namespace popnote {

// The address in Popnote.exe that asked for the memory that could not be had, relative
// to the start of its image.
uint32_t FailedAllocationOffset();

}  // namespace popnote

#endif  // POPNOTE_RUNTIME_REPLACEMENTS_H_
