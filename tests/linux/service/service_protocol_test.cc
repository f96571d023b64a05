#include "service/service_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace popnote {
namespace {

using std::string_literals::operator""s;
using Status = ParsedRequest::Status;

TEST(ServiceProtocolTest, RequestCarriesTheArgumentsAsTheyAre) {
  const std::vector<std::vector<std::string>> cases = {
      {"/M:Mains power lost", "/I:48"},
      {},
      {""},
      {"", "/M:x", ""},
      {"/M:\"quoted\" \t\r\n\x1b", "Überlast – 電源異常"},
      {std::string(32000, 'x')},
  };
  for (const auto& arguments : cases) {
    const std::string request = RequestFor(arguments);
    const ParsedRequest parsed = ParseRequest(request, false);
    EXPECT_EQ(parsed.status, Status::kComplete) << request.substr(0, 40);
    EXPECT_EQ(parsed.arguments, arguments);
    EXPECT_EQ(ParseRequest(request, true).status, Status::kComplete);
  }
  EXPECT_EQ(RequestFor({"/M:a b", "/I:16"}), "POPNOTE/1 13\n/M:a b\0/I:16\0"s);
}

TEST(ServiceProtocolTest, EveryBeginningOfARequestWaitsForMore) {
  const std::string request = RequestFor({"/M:Mains power lost", "/I:48"});
  for (size_t length = 0; length < request.size(); ++length) {
    const std::string part = request.substr(0, length);
    EXPECT_EQ(ParseRequest(part, false).status, Status::kIncomplete) << part;
    const ParsedRequest at_end = ParseRequest(part, true);
    EXPECT_EQ(at_end.status, Status::kMalformed) << part;
    EXPECT_EQ(at_end.problem, "is cut short") << part;
  }
}

TEST(ServiceProtocolTest, MalformedRequestsSayWhatIsWrong) {
  const std::string longest_line(32767 - 8, 'x');  // "popnote " and the argument
  const struct {
    std::string received;
    bool at_end;
    std::string problem;
  } cases[] = {
      {"GET / HTTP/1.1\r\n", false, "is not a popnote request"},
      {"POPNOTE/2 5\nabcd\0"s, false, "is not a popnote request"},
      {"popnote/1 1\n\0"s, false, "is not a popnote request"},
      {"P", true, "is cut short"},
      {"POPNOTE/1 ", true, "is cut short"},
      {"POPNOTE/1 12", true, "is cut short"},
      {"POPNOTE/1 \n", false, "gives no byte count"},
      {"POPNOTE/1 x\n", false, "gives no byte count"},
      {"POPNOTE/1 -1\n", false, "gives no byte count"},
      {"POPNOTE/1 +1\n\0"s, false, "gives no byte count"},
      {"POPNOTE/1 01\n\0"s, false, "gives no byte count"},
      {"POPNOTE/1 1 \n\0"s, false, "gives no byte count"},
      {"POPNOTE/1 32768\n", false, "makes a command line longer than 32767 characters"},
      {"POPNOTE/1 100000", false, "makes a command line longer than 32767 characters"},
      {"POPNOTE/1 99999999999999999999999\n", false,
       "makes a command line longer than 32767 characters"},
      {"POPNOTE/1 4\nab\0"s, true, "is cut short"},
      {"POPNOTE/1 2\nab\0"s, false, "goes on after its end"},
      {"POPNOTE/1 0\nx", false, "goes on after its end"},
      {"POPNOTE/1 2\nab", false, "has an argument without its end"},
      {"POPNOTE/1 4\na\0bc"s, false, "has an argument without its end"},
      {RequestFor({longest_line + "xy"}), false,
       "makes a command line longer than 32767 characters"},
      // The quotes around an argument with a blank count too.
      {RequestFor({"a b", std::string(32754, 'x')}), false,
       "makes a command line longer than 32767 characters"},
  };
  for (const auto& test_case : cases) {
    const ParsedRequest parsed = ParseRequest(test_case.received, test_case.at_end);
    EXPECT_EQ(parsed.status, Status::kMalformed) << test_case.received.substr(0, 40);
    EXPECT_EQ(parsed.problem, test_case.problem) << test_case.received.substr(0, 40);
  }
  // The longest line itself is taken.
  EXPECT_EQ(ParseRequest(RequestFor({longest_line}), false).status, Status::kComplete);
  // Quotes are dropped from the line, so the longest request may make a short one.
  EXPECT_EQ(ParseRequest(RequestFor({std::string(32766, '"')}), false).status, Status::kComplete);
  EXPECT_EQ(ParseRequest(RequestFor({"a b", std::string(32753, 'x')}), false).status,
            Status::kComplete);
}

TEST(ServiceProtocolTest, Answers) {
  const std::string reached = AnswerFor(0, "reached 2 of 3 login sessions");
  EXPECT_EQ(reached, "POPNOTE/1 0 reached 2 of 3 login sessions\n");
  const ParsedAnswer parsed = ParseAnswer(reached);
  EXPECT_TRUE(parsed.valid);
  EXPECT_EQ(parsed.exit_code, 0);
  EXPECT_EQ(parsed.description, "reached 2 of 3 login sessions");
  EXPECT_EQ(AnswerFor(1, "no"), "POPNOTE/1 1 no\n");
  EXPECT_EQ(AnswerFor(7, "no"), "POPNOTE/1 1 no\n");
  const ParsedAnswer refused = ParseAnswer(AnswerFor(1, "only root"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.description, "only root");

  for (const std::string& broken :
       {""s, "POPNOTE/1 0 cut short"s, "POPNOTE/1 2 two\n"s, "POPNOTE/1 0x\n"s, "POPNOTE/1 \n"s,
        "POPNOTE/1 0 a\nb\n"s, "POPNOTE/2 0 a\n"s, "HTTP/1.1 200 OK\n"s}) {
    const ParsedAnswer answer = ParseAnswer(broken);
    EXPECT_FALSE(answer.valid) << broken;
    EXPECT_EQ(answer.exit_code, 1) << broken;
  }
}

TEST(ServiceProtocolTest, RootAndTheGroupsMembersMayDeliver) {
  const gid_t popnote = 120;
  const struct {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
    const gid_t* group;
    bool allowed;
  } cases[] = {
      {0, 0, {}, &popnote, true},
      {0, 0, {}, nullptr, true},
      {110, 120, {}, &popnote, true},
      {110, 113, {113, 120}, &popnote, true},
      {110, 113, {27, 120, 300}, &popnote, true},
      {1000, 1000, {1000, 27}, &popnote, false},
      {1000, 1000, {}, &popnote, false},
      {1000, 120, {120}, nullptr, false},
      {120, 1000, {1000}, &popnote, false},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(MayDeliver(test_case.uid, test_case.gid, test_case.groups, test_case.group),
              test_case.allowed)
        << test_case.uid << " " << test_case.gid;
  }
}

}  // namespace
}  // namespace popnote
