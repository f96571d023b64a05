// What root reads from the users of the machine, who may write anything there: the kernel's
// records of the sockets that listen, as a user who names sockets shapes them; a process's
// environment, taken in pieces as it is read; and what a box's process reports.
//
// Input: which reader, then its bytes (for the records, the inodes wanted first; for an
// environment, the sizes of the pieces it comes in).
//
// Properties:
// - each socket taken is a wanted one, and no more are taken than the datagram has
//   records' room for;
// - an environment read in any pieces gives what the whole block gives, each name once,
//   each a setting's, no value longer than a path;
// - a report's why is one line of printable ASCII, no longer than its bound.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "untrusted/box_report.h"
#include "untrusted/listening_sockets.h"
#include "untrusted/user_settings.h"

namespace {

using namespace popnote;

void CheckSocketRecords(FuzzedDataProvider& input) {
  std::set<uint64_t> wanted;
  for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
    wanted.insert(input.ConsumeIntegralInRange<uint64_t>(0, 20));
  }
  const std::string datagram = input.ConsumeRemainingBytesAsString();
  std::vector<ListeningSocket> found;
  TakeListeningSockets(datagram, wanted, found);
  // A record of a socket is at least a netlink header and the socket's own part.
  FUZZ_CHECK(found.size() <= datagram.size() / 16);
  for (const ListeningSocket& socket : found) FUZZ_CHECK(wanted.count(socket.inode) == 1);
}

void CheckEnvironment(FuzzedDataProvider& input) {
  std::vector<size_t> pieces;
  for (int count = input.ConsumeIntegralInRange(0, 16); count > 0; --count) {
    pieces.push_back(input.ConsumeIntegralInRange<size_t>(1, 64));
  }
  const std::string block = input.ConsumeRemainingBytesAsString();
  const Environment whole = SettingsInBlock(block);
  SettingsReader reader;
  size_t start = 0;
  for (size_t index = 0; start < block.size(); ++index) {
    const size_t size = pieces.empty() ? block.size() : pieces[index % pieces.size()];
    reader.Take(std::string_view(block).substr(start, size));
    start += size;
  }
  FUZZ_CHECK(reader.Settings() == whole);
  std::set<std::string> names;
  for (const std::string& variable : whole) {
    const size_t equals = variable.find('=');
    FUZZ_CHECK(equals != std::string::npos);
    FUZZ_CHECK(names.insert(variable.substr(0, equals)).second);
    FUZZ_CHECK(variable.size() - equals - 1 <= kLongestSettingValue);
    FUZZ_CHECK(variable.find('\0') == std::string::npos);
    FUZZ_CHECK(SettingsInBlock(variable) == Environment{variable});
  }
}

void CheckReport(FuzzedDataProvider& input) {
  const std::string why = ReportedWhy(input.ConsumeRemainingBytesAsString());
  FUZZ_CHECK(why.size() <= kLongestBoxReport);
  for (const char byte : why) FUZZ_CHECK(byte >= 0x20 && byte < 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      CheckSocketRecords(input);
      break;
    case 1:
      CheckEnvironment(input);
      break;
    default:
      CheckReport(input);
      break;
  }
  return 0;
}
