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

constexpr char kCommandLine[] =
    "\"C:\\Program Files\\Pellarion\\Popnote.exe\" \"/M:Mains power lost on the server room "
    "UPS, shutting down in 5 minutes\" /I:48";
constexpr char kPopupText[] =
    "6/9/2024 3:04:05 PM\r\n\r\nMains power lost on the server room UPS, shutting down in 5 "
    "minutes";
constexpr char kReportText[] =
    "Exception EOutOfMemory in module Popnote.exe at 00001234.\r\nOut of memory.\r\n";

// What one run did, read while its platform still exists.
struct RunOutcome {
  int exit_code = 0;
  bool failed = false;  // whether the failing allocation was reached
  long allocations = 0;
};

class OutOfMemoryTest : public testing::TestWithParam<Exhaustion> {
 protected:
  // Runs the program with the `fail_at`-th allocation failing (0 for none) and checks
  // what it showed: the popup when nothing failed, else the failure report alone.
  RunOutcome RunFailing(long fail_at) {
    RunOutcome run;
    RecordingPlatform platform;
    platform.UseUnitedStatesEnglish();
    platform.command_line = kCommandLine;

    allocator = AllocatorState{true, GetParam(), 0, fail_at, false, allocator.live_blocks};
    run.exit_code = RunProgram(platform);
    allocator.counting = false;
    run.failed = allocator.failed;
    run.allocations = allocator.counted;

    if (run.failed) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(platform.boxes.size(), 1u);
      if (!platform.boxes.empty()) {
        EXPECT_EQ(platform.boxes[0].caption, "Application Error");
        EXPECT_EQ(platform.boxes[0].style, 0x2010u);
        EXPECT_EQ(platform.boxes[0].text, kReportText);
      }
    } else {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(platform.boxes.size(), 1u);
      if (!platform.boxes.empty()) {
        EXPECT_EQ(platform.boxes[0].caption, "Pellarion");
        EXPECT_EQ(platform.boxes[0].style, 0x40030u);
        EXPECT_EQ(platform.boxes[0].text, kPopupText);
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
  const RunOutcome clean = [this] {
    const long live_before = allocator.live_blocks;
    const RunOutcome run = RunFailing(0);
    EXPECT_EQ(allocator.live_blocks, live_before);
    return run;
  }();
  ASSERT_FALSE(clean.failed);
  // The walk only means something if the run allocates through this allocator at all.
  ASSERT_GT(clean.allocations, 0);

  for (long fail_at = 1; fail_at <= clean.allocations; ++fail_at) {
    SCOPED_TRACE(testing::Message()
                 << "allocation " << fail_at << " of " << clean.allocations << " failing");
    const long live_before = allocator.live_blocks;
    const RunOutcome run = RunFailing(fail_at);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(allocator.live_blocks, live_before) << "blocks left allocated after the run";
    EXPECT_FALSE(LeakSanitizerFindsLeaks());
    if (testing::Test::HasFailure()) break;
  }
  // One further allocation is never asked for: the walk has covered every one.
  const long live_before = allocator.live_blocks;
  EXPECT_FALSE(RunFailing(clean.allocations + 1).failed);
  EXPECT_EQ(allocator.live_blocks, live_before);
}

INSTANTIATE_TEST_SUITE_P(Memory, OutOfMemoryTest,
                         testing::Values(Exhaustion::kThatOneOnly, Exhaustion::kThatOneAndLater),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace popnote
