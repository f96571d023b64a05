// What popnote and its socket service say to each other: a caller that cannot show its
// box hands its arguments to the service, which delivers the box to the login sessions
// and answers how that went.
//
// A request is the line "POPNOTE/1 <n>" ended by LF, then n bytes: the arguments after
// the program's name, each ended by a zero byte. An answer is the line "POPNOTE/1 <code>
// <description>" ended by LF, where code is the caller's exit code (0 or 1) and the
// description says how it went or why the request was refused.
#ifndef POPNOTE_SERVICE_PROTOCOL_H_
#define POPNOTE_SERVICE_PROTOCOL_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace popnote {

// The longest command line Windows takes, in characters; no request makes a longer one.
inline constexpr size_t kLongestCommandLine = 32767;

// The socket of the service, and the group whose members may use it besides root.
inline constexpr char kServiceSocket[] = "/run/popnote.socket";
inline constexpr char kServiceGroup[] = "popnote";

// What a caller who may not have its box delivered is told.
std::string NotAllowed();

std::string RequestFor(const std::vector<std::string>& arguments);

struct ParsedRequest {
  enum class Status { kIncomplete, kComplete, kMalformed };
  Status status = Status::kIncomplete;
  std::vector<std::string> arguments;  // when complete
  std::string problem;                 // when malformed: what is wrong, to follow "the request"
};

// Reads the request at the start of `received`. Incomplete while more bytes may make it
// whole, malformed when no more bytes can; with `at_end` no more bytes will come, so a
// request cut short is malformed. Bytes after a whole request make it malformed.
ParsedRequest ParseRequest(std::string_view received, bool at_end);

std::string AnswerFor(int exit_code, std::string_view description);

struct ParsedAnswer {
  bool valid = false;
  int exit_code = 1;
  std::string description;
};

ParsedAnswer ParseAnswer(std::string_view received);

// Whether the caller may have its box delivered: root, and members of the service's group
// (as the caller's primary group or one of its supplementary groups). No group, when the
// system has none of that name, leaves root alone.
bool MayDeliver(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const gid_t* service_group);

}  // namespace popnote

#endif  // POPNOTE_SERVICE_PROTOCOL_H_
