// Cutting the command line and scanning its options: a short line as the monitoring
// suite writes it, and the longest line Windows accepts, packed with parameters. The long
// line is also read the slow way, from its start again for every parameter, to show what
// cutting it once saves.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "command_line.h"
#include "fake_platform.h"
#include "options.h"

namespace popnote {
namespace {

// Code page 1252 stepping, one byte a character, without the fake's configurable rule for
// double-byte characters, so that the figures are the core's own work.
class SingleBytePlatform : public FakePlatform {
 public:
  const char* NextChar(const char* position) override {
    return *position != '\0' ? position + 1 : position;
  }
};

constexpr char kShortLine[] = "Popnote.exe \"/M:Mains power lost\" /I:48";

// The longest command line Windows accepts is 32,767 characters with its terminating zero.
constexpr size_t kLongestLine = 32766;

// The program's name, then "a" parameters with the message early on and the icon number
// near the end, filled up to the longest line: about 16,000 parameters.
std::string LongestLine() {
  std::string line = "Popnote.exe";
  std::string tail = " /I:48";
  for (int index = 0; index < 100; ++index) line += " a";
  line += " \"/M:Mains power lost\"";
  while (line.size() + tail.size() < kLongestLine) line += " a";
  if (line.size() + tail.size() > kLongestLine) line.pop_back();  // " a" overshot by one
  return line + tail;
}

// The way the command line is described, taken literally: the count reads every token,
// and each parameter is read again from the start of the line.
int CountBySearching(const char* line, Platform& platform) {
  const char* position = line;
  ReadToken(position, platform);  // the program's name
  int count = 0;
  while (!ReadToken(position, platform).empty()) ++count;
  return count;
}

std::string ParameterBySearching(const char* line, int index, Platform& platform) {
  const char* position = line;
  ReadToken(position, platform);  // the program's name, token 0
  std::string token;
  for (int number = 1; number <= index; ++number) {
    token = ReadToken(position, platform);
    if (token.empty()) break;
  }
  return token;
}

Options ScanBySearching(const char* line, Platform& platform) {
  Options options;
  const int count = CountBySearching(line, platform);
  const std::string message_key = kMessageKey;
  const std::string icon_key = kIconKey;
  for (int index = 1; index <= count; ++index) {
    ExtractOption(ParameterBySearching(line, index, platform), message_key, options.MessageText);
    ExtractOption(ParameterBySearching(line, index, platform), icon_key, options.IconText);
  }
  return options;
}

Options CutAndScan(const char* line, Platform& platform) {
  const ParameterList parameters(line, platform);
  return ScanOptions(parameters);
}

// The figures only compare like with like if every way of reading finds the options the
// line holds.
bool FoundTheOptions(benchmark::State& state, const Options& options) {
  if (options.MessageText == "Mains power lost" && options.IconText == "48") return true;
  state.SkipWithError("the options read from the line are not the ones it holds");
  return false;
}

void DescribeLine(benchmark::State& state, const std::string& line, Platform& platform) {
  state.counters["bytes"] = static_cast<double>(line.size());
  state.counters["parameters"] = ParameterList(line.c_str(), platform).ParameterCount();
}

void BM_CutShortLine(benchmark::State& state) {
  SingleBytePlatform platform;
  for (auto _ : state) {
    ParameterList parameters(kShortLine, platform);
    benchmark::DoNotOptimize(parameters);
  }
}
BENCHMARK(BM_CutShortLine);

void BM_CutAndScanShortLine(benchmark::State& state) {
  SingleBytePlatform platform;
  if (!FoundTheOptions(state, CutAndScan(kShortLine, platform))) return;
  for (auto _ : state) benchmark::DoNotOptimize(CutAndScan(kShortLine, platform));
}
BENCHMARK(BM_CutAndScanShortLine);

void BM_SearchAndScanShortLine(benchmark::State& state) {
  SingleBytePlatform platform;
  if (!FoundTheOptions(state, ScanBySearching(kShortLine, platform))) return;
  for (auto _ : state) benchmark::DoNotOptimize(ScanBySearching(kShortLine, platform));
}
BENCHMARK(BM_SearchAndScanShortLine);

void BM_CutLongestLine(benchmark::State& state) {
  SingleBytePlatform platform;
  const std::string line = LongestLine();
  DescribeLine(state, line, platform);
  for (auto _ : state) {
    ParameterList parameters(line.c_str(), platform);
    benchmark::DoNotOptimize(parameters);
  }
}
// The long-line figures are the median of a few repetitions, as other work on the machine
// can slow any one of them.
BENCHMARK(BM_CutLongestLine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();

void BM_CutAndScanLongestLine(benchmark::State& state) {
  SingleBytePlatform platform;
  const std::string line = LongestLine();
  DescribeLine(state, line, platform);
  if (!FoundTheOptions(state, CutAndScan(line.c_str(), platform))) return;
  for (auto _ : state) benchmark::DoNotOptimize(CutAndScan(line.c_str(), platform));
}
BENCHMARK(BM_CutAndScanLongestLine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly();

// Quadratic in the number of parameters, seconds a pass: one pass, checked afterwards.
void BM_SearchAndScanLongestLine(benchmark::State& state) {
  SingleBytePlatform platform;
  const std::string line = LongestLine();
  DescribeLine(state, line, platform);
  Options options;
  for (auto _ : state) {
    options = ScanBySearching(line.c_str(), platform);
    benchmark::DoNotOptimize(options);
  }
  FoundTheOptions(state, options);
}
BENCHMARK(BM_SearchAndScanLongestLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace popnote
