// The command line that the portable core cuts, rebuilt from the argument vector that
// Linux hands a program.
#ifndef POPNOTE_ARGUMENT_LINE_H_
#define POPNOTE_ARGUMENT_LINE_H_

#include <string>

namespace popnote {

// The arguments written as the suite's callers write a command line: joined by one
// blank, an argument that holds a blank (any byte from 0x01 to 0x20) wrapped in double
// quotes. A parameter can never hold a double quote, so an argument's own quotes are
// dropped: each argument becomes exactly one parameter, and one left empty counts for
// nothing, like "" on a command line. The program's name comes first; when the vector
// has none, "popnote" stands in for it, so that the first argument is never taken for it.
std::string CommandLineFromArguments(int count, const char* const* arguments);

}  // namespace popnote

#endif  // POPNOTE_ARGUMENT_LINE_H_
