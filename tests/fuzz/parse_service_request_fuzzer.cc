// Reading a request to popnote's socket service, and the service's answer, from any bytes
// a caller may send.
//
// Input: the bytes received, the last one deciding whether more may follow.
//
// Properties:
// - a whole request is exactly the request that its arguments make, and its command
//   line is never longer than Windows takes;
// - a request that waits for more is cut short once no more can come;
// - a malformed request says what is wrong with it;
// - a valid answer is exactly the answer of its exit code and description.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "posix/argument_line.h"
#include "service/service_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace popnote;
  using Status = ParsedRequest::Status;
  FuzzedDataProvider input(data, size);
  const bool at_end = input.ConsumeBool();
  const std::string received = input.ConsumeRemainingBytesAsString();

  const ParsedRequest request = ParseRequest(received, at_end);
  switch (request.status) {
    case Status::kComplete: {
      FUZZ_CHECK(RequestFor(request.arguments) == received);
      std::vector<const char*> vector = {"popnote"};
      for (const std::string& argument : request.arguments) vector.push_back(argument.c_str());
      FUZZ_CHECK(CommandLineFromArguments(static_cast<int>(vector.size()), vector.data()).size() <=
                 kLongestCommandLine);
      break;
    }
    case Status::kIncomplete:
      FUZZ_CHECK(!at_end);
      FUZZ_CHECK(ParseRequest(received, true).problem == "is cut short");
      break;
    case Status::kMalformed:
      FUZZ_CHECK(!request.problem.empty());
      break;
  }

  const ParsedAnswer answer = ParseAnswer(received);
  if (answer.valid) FUZZ_CHECK(AnswerFor(answer.exit_code, answer.description) == received);
  return 0;
}
