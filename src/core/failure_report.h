// The report shown when the program fails, which in practice means running out of memory.
#ifndef POPNOTE_FAILURE_REPORT_H_
#define POPNOTE_FAILURE_REPORT_H_

#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace popnote {

// Not an inline variable: under link-time optimisation the MinGW linker warns about the
// shared section that one would get here ("no symbol for section").
constexpr char kFailureCaption[] = "Application Error";
inline constexpr uint32_t kFailureStyle = 0x2010;  // MB_OK | MB_ICONHAND | MB_TASKMODAL

// The report's text, built in place because memory may have run out: the failure's class,
// the module's file name (without its folder), the address in the module and the message,
// ending with a full stop. The module's path is stepped through by whole characters, as
// the platform steps them.
struct FailureReport {
  FailureReport(Platform& platform, const char* failure_class, const FailureOrigin& origin,
                const char* message);

  char text[512];
};

// Shows the report for running out of memory at `origin`.
void ReportOutOfMemory(Platform& platform);

}  // namespace popnote

#endif  // POPNOTE_FAILURE_REPORT_H_
