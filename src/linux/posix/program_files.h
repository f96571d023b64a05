// Where popnote's two programs are: popnote itself, which runs the command line, the
// socket service, the delivery to the login sessions and the terminal's box, and
// popnote-dialog, the only one that loads GTK. They are installed in folders of their own
// (/usr/bin/popnote, /usr/libexec/popnote/popnote-dialog), and built into the same two
// folders of the build, so that each finds the other from its own file, never from
// anything a caller sets.
#ifndef POPNOTE_PROGRAM_FILES_H_
#define POPNOTE_PROGRAM_FILES_H_

#include <cstddef>

namespace popnote {

// The file of the dialog program, found from the running popnote's, written into `path`
// of `size` bytes; false when it does not fit or the running program's file cannot be
// read. These allocate nothing, so that they work when memory has run out.
bool DialogProgram(char* path, size_t size);
// The file of popnote, found from the running dialog program's.
bool MainProgram(char* path, size_t size);

// The file at `relative` (a path of plain names and "..") from the folder of the file
// `program` (an absolute path), written into `path` of `size` bytes; false when it does
// not fit or climbs above the root.
bool FileBeside(const char* program, const char* relative, char* path, size_t size);

}  // namespace popnote

#endif  // POPNOTE_PROGRAM_FILES_H_
