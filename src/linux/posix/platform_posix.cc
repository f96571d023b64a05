#include "posix/platform_posix.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "failed_allocation.h"
#include "posix/argument_line.h"
#include "posix/utf8_stepping.h"

namespace popnote {
namespace {

// There is no Windows version to ask for on Linux: the query fails, as it does on a
// system that cannot answer it.
constexpr uint32_t kNoPlatformId = 0;
// The pictures made from the POSIX locale hold no era letters, so no language rule of
// the core applies to them: the locale reads as the neutral one.
constexpr uint32_t kNeutralLocale = 0;

const char* FileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void CopyModuleName(const char* path, FailureOrigin& origin) {
  std::snprintf(origin.module_path, sizeof origin.module_path, "%s", FileNamePart(path));
}

}  // namespace

PosixPlatform::PosixPlatform(int argument_count, const char* const* arguments)
    : argument_count_(argument_count), arguments_(arguments) {}

const char* PosixPlatform::CommandLine() {
  if (!command_line_) command_line_ = CommandLineFromArguments(argument_count_, arguments_);
  return command_line_->c_str();
}

const char* PosixPlatform::NextChar(const char* position) { return NextUtf8Char(position); }

uint32_t PosixPlatform::PlatformId() { return kNoPlatformId; }

LocalTime PosixPlatform::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return LocalTime{
      static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
      static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
      static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
      static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

uint32_t PosixPlatform::LocaleId() { return kNeutralLocale; }

std::optional<std::string> PosixPlatform::LocaleInfo(LocaleItem item, size_t buffer_size) {
  if (!locale_items_) locale_items_ = MapLocaleItems(ReadPosixTimeLocale());
  return ReadLocaleItem(*locale_items_, item, buffer_size);
}

// The Gregorian calendar is the only one, so there are no era texts to give.
std::optional<std::string> PosixPlatform::EraText(const LocalTime&, const char*) {
  return std::nullopt;
}

FailureOrigin PosixPlatform::OriginOfFailure() {
  FailureOrigin origin = {};
  const void* caller = FailedAllocationCaller();
  Dl_info module = {};
  if (caller != nullptr && dladdr(caller, &module) != 0 && module.dli_fname != nullptr) {
    CopyModuleName(module.dli_fname, origin);
    origin.offset = static_cast<uint32_t>(static_cast<const char*>(caller) -
                                          static_cast<const char*>(module.dli_fbase));
    return origin;
  }
  char path[sizeof origin.module_path] = {};
  if (readlink("/proc/self/exe", path, sizeof path - 1) > 0) CopyModuleName(path, origin);
  return origin;
}

}  // namespace popnote
