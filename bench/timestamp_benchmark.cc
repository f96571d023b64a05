// Writing the popup's first line with the settings of US English: the date alone at
// midnight, and the date with the time on a 12-hour clock.
#include <benchmark/benchmark.h>

#include "fake_platform.h"
#include "format_settings.h"
#include "timestamp.h"

namespace popnote {
namespace {

void BM_TimestampText(benchmark::State& state, LocalTime time, const char* expected) {
  FakePlatform platform;
  platform.UseUnitedStatesEnglish();
  const FormatSettings settings = ReadFormatSettings(platform);
  if (TimestampText(time, settings, platform) != expected) {
    state.SkipWithError("the timestamp is not the one US English writes");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(TimestampText(time, settings, platform));
}
BENCHMARK_CAPTURE(BM_TimestampText, DateAndTime, LocalTime{2024, 6, 0, 9, 15, 4, 5, 0},
                  "6/9/2024 3:04:05 PM");
BENCHMARK_CAPTURE(BM_TimestampText, MidnightDateOnly, LocalTime{2024, 6, 0, 9, 0, 0, 0, 999},
                  "6/9/2024");

}  // namespace
}  // namespace popnote
