// The fake platform of the unit tests, stepping through text as popnote does on Linux:
// by whole UTF-8 characters, with the neutral locale id.
#ifndef POPNOTE_TESTS_LINUX_LINUX_FAKE_PLATFORM_H_
#define POPNOTE_TESTS_LINUX_LINUX_FAKE_PLATFORM_H_

#include "fake_platform.h"
#include "posix/utf8_stepping.h"

namespace popnote {

class LinuxFakePlatform : public FakePlatform {
 public:
  LinuxFakePlatform() { locale_id = 0; }
  const char* NextChar(const char* position) override { return NextUtf8Char(position); }
};

}  // namespace popnote

#endif  // POPNOTE_TESTS_LINUX_LINUX_FAKE_PLATFORM_H_
