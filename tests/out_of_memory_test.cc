// Running out of memory at every allocation of a whole run. This binary replaces the global
// operator new and delete with an allocator that counts the allocations of the run and
// fails the n-th; the test fails the 1st, then the 2nd, and so on, each in a fresh run,
// until a run gets through without reaching the failing allocation.
//
// The fake platform keeps a record of what the program showed (events, boxes) in vectors
// and strings of its own. That record is the test's bookkeeping, which the real system
// does not keep on the program's heap, so its allocations are made outside the count; the
// texts the platform hands to the program (locale items) are counted, because the Windows
// layer allocates those on the program's heap too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <tuple>

#include "fake_platform.h"
#include "popup.h"

#if defined(__SANITIZE_ADDRESS__)
#define POPNOTE_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POPNOTE_LEAK_SANITIZER 1
#endif
#endif
#ifdef POPNOTE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How the allocator fails once it reaches the failing allocation.
enum class Exhaustion {
  kThatOneOnly,      // the allocations after it succeed again
  kThatOneAndLater,  // memory stays exhausted for the rest of the run
};

// The allocator's state. Constant-initialised, so it is ready before anything allocates.
struct AllocatorState {
  bool counting = false;
  Exhaustion exhaustion = Exhaustion::kThatOneOnly;
  long counted = 0;  // allocations since counting began
  long fail_at = 0;  // 1-based; 0 fails none
  bool failed = false;
  long live_blocks = 0;  // blocks allocated and not yet released, counted or not
};

AllocatorState allocator;

void PrintTo(Exhaustion exhaustion, std::ostream* out) {
  *out << (exhaustion == Exhaustion::kThatOneOnly ? "ThatOneOnly" : "ThatOneAndLater");
}

bool ShouldFail() {
  if (!allocator.counting) return false;
  ++allocator.counted;
  const bool fail = allocator.exhaustion == Exhaustion::kThatOneOnly
                        ? allocator.counted == allocator.fail_at
                        : allocator.fail_at != 0 && allocator.counted >= allocator.fail_at;
  if (fail) allocator.failed = true;
  return fail;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr) ++allocator.live_blocks;
  return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (ShouldFail()) return nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded != 0 ? rounded : align);
  if (block != nullptr) ++allocator.live_blocks;
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  --allocator.live_blocks;
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  void* block = AllocateAligned(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}

namespace popnote {
namespace {

// Allocations inside its scope are neither counted nor failed.
class Uncounted {
 public:
  Uncounted() : was_counting_(allocator.counting) { allocator.counting = false; }
  ~Uncounted() { allocator.counting = was_counting_; }
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;

 private:
  bool was_counting_;
};

// The fake platform, keeping its record of events and boxes outside the count.
class RecordingPlatform : public FakePlatform {
 public:
  LocalTime Now() override {
    const Uncounted bookkeeping;
    return FakePlatform::Now();
  }
  void Beep() override {
    const Uncounted bookkeeping;
    FakePlatform::Beep();
  }
  void ShowMessageBox(const char* text, const char* caption, uint32_t style) override {
    const Uncounted bookkeeping;
    FakePlatform::ShowMessageBox(text, caption, style);
  }
};

constexpr char kReportText[] =
    "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n";

// A system and a command line, with the popup that the run shows when nothing fails.
struct Scenario {
  const char* name;
  void (*set_up)(FakePlatform& platform);
  const char* popup_text;
  uint32_t style;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The typical run, on US English.
void SetUpUnitedStates(FakePlatform& platform) {
  platform.UseUnitedStatesEnglish();
  platform.command_line =
      "\"C:\\Program Files\\Pellarion\\Popnote.exe\" \"/M:Mains power lost on the server "
      "room UPS, shutting down in 5 minutes\" /I:48";
}

// An era calendar with locale texts long enough to live on the heap, so that start-up,
// the calendar rewrite and the era names allocate too; outside the NT family, so it beeps.
void SetUpEraCalendar(FakePlatform& platform) {
  platform.locale_id = 0x0411;
  platform.platform_id = 1;
  platform.locale[LocaleItem::kDateSeparator] = "-";
  platform.locale[LocaleItem::kTimeSeparator] = ":";
  platform.locale[LocaleItem::kShortDate] = "gg yy'-nen' MM'-gatsu' dd'-nichi'";
  platform.locale[LocaleItem::kAmText] = "in the forenoon";
  platform.locale[LocaleItem::kPmText] = "in the afternoon";
  platform.locale[LocaleItem::kTimeLeadingZero] = "1";
  platform.locale[LocaleItem::kTimeFormat] = "0";
  platform.locale[LocaleItem::kTimeMarkerPosition] = "1";
  platform.locale[LocaleItem::kCalendarType] = "3";
  platform.era_texts["gg"] = "Reiwa era of Japan";
  platform.era_texts["yy"] = "06";
  platform.command_line = "Popnote.exe /I:16 \"/M:Power restored\"";
}

const Scenario kScenarios[] = {
    {"UnitedStates", SetUpUnitedStates,
     "6/9/2024 3:04:05 PM\r\n\r\nMains power lost on the server room UPS, shutting down in 5 "
     "minutes",
     0x40030},
    {"EraCalendar", SetUpEraCalendar,
     "Reiwa era of Japan 06-nen 06-gatsu 09-nichi in the afternoon 03:04:05\r\n\r\nPower "
     "restored",
     0x40010},
};

// What one run did.
struct RunOutcome {
  int exit_code = 0;
  bool failed = false;  // whether the failing allocation was reached
};

class OutOfMemoryTest : public testing::TestWithParam<std::tuple<Scenario, Exhaustion>> {
 protected:
  // Runs the program with the `fail_at`-th allocation failing and checks what it showed:
  // the failure report alone when that allocation was reached, else the popup.
  RunOutcome RunFailing(long fail_at) {
    const Scenario& scenario = std::get<Scenario>(GetParam());
    RunOutcome run;
    RecordingPlatform platform;
    scenario.set_up(platform);

    allocator = AllocatorState{
        true, std::get<Exhaustion>(GetParam()), 0, fail_at, false, allocator.live_blocks};
    run.exit_code = RunProgram(platform);
    allocator.counting = false;
    run.failed = allocator.failed;

    EXPECT_EQ(run.exit_code, run.failed ? 1 : 0);
    EXPECT_EQ(platform.boxes.size(), 1u);
    if (!platform.boxes.empty()) {
      const FakePlatform::Box& box = platform.boxes[0];
      if (run.failed) {
        EXPECT_EQ(box.caption, "Application Error");
        EXPECT_EQ(box.style, 0x2010u);
        EXPECT_EQ(box.text, kReportText);
      } else {
        EXPECT_EQ(box.caption, "Pellarion");
        EXPECT_EQ(box.style, scenario.style);
        EXPECT_EQ(box.text, scenario.popup_text);
      }
    }
    return run;
  }
};

// Whether LeakSanitizer finds memory that nothing points to any more; it prints what it
// finds. Without it, the allocator's own count of live blocks still tells.
bool LeakSanitizerFindsLeaks() {
#ifdef POPNOTE_LEAK_SANITIZER
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

TEST_P(OutOfMemoryTest, EveryAllocationOfARunFailsIntoTheReport) {
  // A run that allocates more than this is broken in another way.
  constexpr long kAllocationsAtMost = 100000;
  long fail_at = 1;
  for (;; ++fail_at) {
    SCOPED_TRACE(testing::Message() << "allocation " << fail_at << " failing");
    const long live_before = allocator.live_blocks;
    const RunOutcome run = RunFailing(fail_at);
    EXPECT_EQ(allocator.live_blocks, live_before) << "blocks left allocated after the run";
    EXPECT_FALSE(LeakSanitizerFindsLeaks());
    if (!run.failed || HasFailure()) break;
    ASSERT_LT(fail_at, kAllocationsAtMost);
  }
  // The walk only means something if the run allocates through this allocator at all.
  EXPECT_GT(fail_at, 1);
  RecordProperty("allocations_failed_in_turn", static_cast<int>(fail_at - 1));
}

std::string ParameterName(
    const testing::TestParamInfo<std::tuple<Scenario, Exhaustion>>& parameter) {
  return std::string(std::get<Scenario>(parameter.param).name) +
         testing::PrintToString(std::get<Exhaustion>(parameter.param));
}

INSTANTIATE_TEST_SUITE_P(Memory, OutOfMemoryTest,
                         testing::Combine(testing::ValuesIn(kScenarios),
                                          testing::Values(Exhaustion::kThatOneOnly,
                                                          Exhaustion::kThatOneAndLater)),
                         ParameterName);

}  // namespace
}  // namespace popnote
