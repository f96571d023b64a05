/*
 * Finds one of the two programs from the running one's own file: the link in /proc gives its path,
 * and FileBeside walks a relative path fixed at build time from that file's folder. Everything is
 * written into the caller's buffer.
 */
#include "posix/program_files.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace popnote {
namespace {

bool FromThisProgram(const char* relative, char* path, size_t size) {
  char program[PATH_MAX];
  // readlink adds no terminating zero, so one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return false;
  program[length] = '\0';
  return FileBeside(program, relative, path, size);
}

}  // namespace

bool DialogProgram(char* path, size_t size) {
  return FromThisProgram(POPNOTE_DIALOG_FROM_MAIN, path, size);
}

bool MainProgram(char* path, size_t size) {
  return FromThisProgram(POPNOTE_MAIN_FROM_DIALOG, path, size);
}

bool FileBeside(const char* program, const char* relative, char* path, size_t size) {
  const char* last_slash = std::strrchr(program, '/');
  if (last_slash == nullptr) return false;
  size_t length = static_cast<size_t>(last_slash - program);  // the folder, without its slash
  if (length >= size) return false;
  std::memcpy(path, program, length);
  while (*relative != '\0') {
    const char* end = std::strchr(relative, '/');
    const size_t name =
        end != nullptr ? static_cast<size_t>(end - relative) : std::strlen(relative);
    // From "/usr/bin/popnote", "../lib/x" starts with "/usr/bin" (length 8), ".." cuts it to
    // "/usr" (4), and the names make "/usr/lib/x". Length 0 stands for the root.
    if (name == 2 && relative[0] == '.' && relative[1] == '.') {
      if (length == 0) return false;
      while (length > 0 && path[length - 1] != '/') --length;
      if (length == 0) return false;
      --length;
    } else {
      // Counts the slash and the name, and leaves a byte for the final zero.
      if (length + 1 + name >= size) return false;
      path[length++] = '/';
      std::memcpy(path + length, relative, name);
      length += name;
    }
    relative += name;
    if (*relative == '/') ++relative;
  }
  path[length] = '\0';
  return true;
}

}  // namespace popnote
