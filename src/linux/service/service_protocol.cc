#include "service/service_protocol.h"

#include <algorithm>

#include "posix/argument_line.h"

namespace popnote {
namespace {

constexpr std::string_view kTag = "POPNOTE/1 ";
// The digits of the longest byte count, 32767.
constexpr size_t kLongestCount = 5;

ParsedRequest Malformed(std::string problem) {
  ParsedRequest request;
  request.status = ParsedRequest::Status::kMalformed;
  request.problem = std::move(problem);
  return request;
}

ParsedRequest Incomplete() { return ParsedRequest(); }

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SplitArguments(std::string_view payload) {
  std::vector<std::string> arguments;
  while (!payload.empty()) {
    const size_t end = payload.find('\0');
    arguments.emplace_back(payload.substr(0, end));
    payload.remove_prefix(end + 1);
  }
  return arguments;
}

size_t CommandLineLength(const std::vector<std::string>& arguments) {
  std::vector<const char*> vector = {"popnote"};
  for (const std::string& argument : arguments) vector.push_back(argument.c_str());
  return CommandLineFromArguments(static_cast<int>(vector.size()), vector.data()).size();
}

std::string TooLong() {
  return "makes a command line longer than " + std::to_string(kLongestCommandLine) + " characters";
}

}  // namespace

std::string NotAllowed() {
  return std::string("only root and members of the group ") + kServiceGroup +
         " may show messages in the login sessions";
}

std::string RequestFor(const std::vector<std::string>& arguments) {
  std::string payload;
  for (const std::string& argument : arguments) {
    payload += argument;
    payload += '\0';
  }
  return std::string(kTag) + std::to_string(payload.size()) + "\n" + payload;
}

ParsedRequest ParseRequest(std::string_view received, bool at_end) {
  const std::string_view tag = received.substr(0, kTag.size());
  if (tag != kTag.substr(0, tag.size())) return Malformed("is not a popnote request");
  const std::string_view rest = received.substr(tag.size());
  const size_t line_end = rest.find('\n');
  const std::string_view count = rest.substr(0, line_end);
  if (!AllDigits(count) || (count.size() > 1 && count.front() == '0')) {
    return Malformed("gives no byte count");
  }
  if (count.size() > kLongestCount) return Malformed(TooLong());
  if (line_end == std::string_view::npos) return at_end ? Malformed("is cut short") : Incomplete();
  if (count.empty()) return Malformed("gives no byte count");
  const size_t length = std::stoul(std::string(count));
  if (length > kLongestCommandLine) return Malformed(TooLong());
  const std::string_view payload = rest.substr(line_end + 1);
  if (payload.size() < length) return at_end ? Malformed("is cut short") : Incomplete();
  if (payload.size() > length) return Malformed("goes on after its end");
  if (!payload.empty() && payload.back() != '\0')
    return Malformed("has an argument without its end");
  ParsedRequest request;
  request.arguments = SplitArguments(payload);
  if (CommandLineLength(request.arguments) > kLongestCommandLine) return Malformed(TooLong());
  request.status = ParsedRequest::Status::kComplete;
  return request;
}

std::string AnswerFor(int exit_code, std::string_view description) {
  return std::string(kTag) + (exit_code == 0 ? "0 " : "1 ") + std::string(description) + "\n";
}

ParsedAnswer ParseAnswer(std::string_view received) {
  ParsedAnswer answer;
  if (received.substr(0, kTag.size()) != kTag) return answer;
  received.remove_prefix(kTag.size());
  if (received.size() < 3 || (received[0] != '0' && received[0] != '1') || received[1] != ' ' ||
      received.find('\n') != received.size() - 1) {
    return answer;
  }
  answer.valid = true;
  answer.exit_code = received[0] - '0';
  answer.description = std::string(received.substr(2, received.size() - 3));
  return answer;
}

bool MayDeliver(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                const gid_t* service_group) {
  if (uid == 0) return true;
  if (service_group == nullptr) return false;
  return gid == *service_group ||
         std::find(groups.begin(), groups.end(), *service_group) != groups.end();
}

}  // namespace popnote
