#include "sessions/user_scope.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "fake_clock.h"

namespace popnote {
namespace {

constexpr char kManager[] = "org.freedesktop.systemd1.Manager";

// A service manager on the other end of a connection of its own, in this process, as
// systemd's private socket is: it reads the requests for scopes and answers each as the
// test says, but never moves a process, which only the real one can.
class FakeManager {
 public:
  enum class Answer { kJob, kError, kNothing };

  // What a request asked for: its unit's name and mode, then each property as text.
  using Request = std::map<std::string, std::string>;

  explicit FakeManager(Answer answer) : answer_(answer) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    sd_id128_t id;
    EXPECT_GE(sd_id128_randomize(&id), 0);
    EXPECT_GE(sd_bus_new(&server_), 0);
    EXPECT_GE(sd_bus_set_fd(server_, ends[0], ends[0]), 0);
    EXPECT_GE(sd_bus_set_server(server_, 1, id), 0);
    EXPECT_GE(sd_bus_add_filter(server_, nullptr, TakeRequest, this), 0);
    EXPECT_GE(sd_bus_start(server_), 0);
    EXPECT_GE(sd_bus_new(&client_), 0);
    EXPECT_GE(sd_bus_set_fd(client_, ends[1], ends[1]), 0);
    EXPECT_GE(sd_bus_start(client_), 0);
  }
  ~FakeManager() { sd_bus_flush_close_unref(server_); }

  // The caller's end, which UserScopes takes.
  sd_bus* TakeClient() { return std::exchange(client_, nullptr); }

  // Acts whenever the caller waits: reads what has come and answers it.
  int64_t Act(int64_t) {
    while (sd_bus_process(server_, nullptr) > 0) {
    }
    return FakeClock::kNever;
  }

  const std::vector<Request>& Requests() const { return requests_; }

 private:
  static int TakeRequest(sd_bus_message* message, void* manager, sd_bus_error*) {
    if (!sd_bus_message_is_method_call(message, kManager, "StartTransientUnit")) return 0;
    auto& self = *static_cast<FakeManager*>(manager);
    self.requests_.push_back(ReadRequest(message));
    switch (self.answer_) {
      case Answer::kJob:
        sd_bus_reply_method_return(message, "o", "/org/freedesktop/systemd1/job/7");
        break;
      case Answer::kError:
        sd_bus_reply_method_errorf(message, "org.freedesktop.systemd1.UnitExists",
                                   "Unit %s was already loaded or has a fragment file.",
                                   self.requests_.back()["name"].c_str());
        break;
      case Answer::kNothing:
        break;
    }
    return 1;
  }

  static Request ReadRequest(sd_bus_message* message) {
    Request request;
    const char* name = nullptr;
    const char* mode = nullptr;
    EXPECT_GE(sd_bus_message_read(message, "ss", &name, &mode), 0);
    request["name"] = name;
    request["mode"] = mode;
    EXPECT_GT(sd_bus_message_enter_container(message, 'a', "(sv)"), 0);
    while (sd_bus_message_enter_container(message, 'r', "sv") > 0) {
      const char* property = nullptr;
      const char* type = nullptr;
      EXPECT_GE(sd_bus_message_read(message, "s", &property), 0);
      EXPECT_GE(sd_bus_message_peek_type(message, nullptr, &type), 0);
      EXPECT_GE(sd_bus_message_enter_container(message, 'v', type), 0);
      request[property] = ValueOf(message, type);
      EXPECT_GE(sd_bus_message_exit_container(message), 0);
      EXPECT_GE(sd_bus_message_exit_container(message), 0);
    }
    return request;
  }

  // A property's value as text: a list of numbers joined by blanks.
  static std::string ValueOf(sd_bus_message* message, const std::string& type) {
    std::string value;
    if (type == "s") {
      const char* text = nullptr;
      EXPECT_GE(sd_bus_message_read(message, "s", &text), 0);
      value = text;
    } else if (type == "au") {
      EXPECT_GE(sd_bus_message_enter_container(message, 'a', "u"), 0);
      uint32_t number = 0;
      while (sd_bus_message_read(message, "u", &number) > 0) {
        value += (value.empty() ? "" : " ") + std::to_string(number);
      }
      EXPECT_GE(sd_bus_message_exit_container(message), 0);
    } else {
      ADD_FAILURE() << "a property of type " << type;
      EXPECT_GE(sd_bus_message_skip(message, type.c_str()), 0);
    }
    return value;
  }

  const Answer answer_;
  sd_bus* server_ = nullptr;
  sd_bus* client_ = nullptr;
  std::vector<Request> requests_;
};

// Processes that stand for boxes, ended with the test.
class Boxes {
 public:
  pid_t Start() {
    const pid_t pid = fork();
    if (pid == 0) {
      pause();
      _exit(0);
    }
    pids_.push_back(pid);
    return pid;
  }
  // One that has ended and that its parent has collected, and so is gone.
  pid_t Gone() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
  }
  // One that has ended but that its parent has not collected yet.
  pid_t Ended() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    siginfo_t ended = {};
    waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
    pids_.push_back(pid);
    return pid;
  }
  ~Boxes() {
    for (const pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  std::vector<pid_t> pids_;
};

std::string ScopeOf(pid_t pid) { return "popnote-" + std::to_string(pid) + ".scope"; }

struct Asked {
  std::map<pid_t, std::string> unmoved;
  int64_t milliseconds;  // how long it took
};

Asked AskFor(FakeManager& manager, const std::vector<pid_t>& pids) {
  FakeClock clock([&manager](int64_t now) { return manager.Act(now); });
  UserScopes scopes(manager.TakeClient(), clock);
  for (const pid_t pid : pids) {
    scopes.Ask(pid, 1000, "popnote's message for login session 3 of ann");
  }
  std::map<pid_t, std::string> unmoved = scopes.Unmoved();
  return {unmoved, clock.Milliseconds()};
}

TEST(UserScopesTest, AsksForAScopeOfItsOwnInTheUsersSlice) {
  Boxes boxes;
  const pid_t pid = boxes.Start();
  FakeManager manager(FakeManager::Answer::kJob);
  AskFor(manager, {pid});
  ASSERT_EQ(manager.Requests().size(), 1u);
  EXPECT_EQ(manager.Requests()[0],
            (FakeManager::Request{{"name", ScopeOf(pid)},
                                  {"mode", "fail"},
                                  {"Description", "popnote's message for login session 3 of ann"},
                                  {"Slice", "user-1000.slice"},
                                  {"PIDs", std::to_string(pid)},
                                  {"CollectMode", "inactive-or-failed"}}));
}

// A manager that answers but never moves the process is waited for three seconds, once for
// all the boxes: the requests go out together, and so do the waits.
TEST(UserScopesTest, ProcessesNeverMovedAreGivenUpAfterThreeSecondsTogether) {
  Boxes boxes;
  const std::vector<pid_t> pids = {boxes.Start(), boxes.Start(), boxes.Start()};
  FakeManager manager(FakeManager::Answer::kJob);
  const Asked asked = AskFor(manager, pids);
  EXPECT_EQ(manager.Requests().size(), 3u);
  std::map<pid_t, std::string> expected;
  for (const pid_t pid : pids) {
    expected[pid] = "systemd did not move it into " + ScopeOf(pid) + " in time";
  }
  EXPECT_EQ(asked.unmoved, expected);
  EXPECT_EQ(asked.milliseconds, 3000);
}

TEST(UserScopesTest, ManagerThatNeverAnswersIsGivenUpAfterThreeSeconds) {
  Boxes boxes;
  const std::vector<pid_t> pids = {boxes.Start(), boxes.Start()};
  FakeManager manager(FakeManager::Answer::kNothing);
  const Asked asked = AskFor(manager, pids);
  EXPECT_EQ(manager.Requests().size(), 2u);
  EXPECT_EQ(asked.unmoved,
            (std::map<pid_t, std::string>{{pids[0], "systemd did not answer in time"},
                                          {pids[1], "systemd did not answer in time"}}));
  EXPECT_EQ(asked.milliseconds, 3000);
}

TEST(UserScopesTest, RefusalIsToldAtOnce) {
  Boxes boxes;
  const pid_t pid = boxes.Start();
  FakeManager refusing(FakeManager::Answer::kError);
  const Asked refused = AskFor(refusing, {pid});
  EXPECT_EQ(refused.unmoved,
            (std::map<pid_t, std::string>{
                {pid, "Unit " + ScopeOf(pid) + " was already loaded or has a fragment file."}}));
  EXPECT_EQ(refused.milliseconds, 0);
}

// A box that has done its work before the manager came to it, such as a terminal's, needs
// no scope, and nothing waits for it to get one.
TEST(UserScopesTest, BoxThatHasEndedIsLeftAlone) {
  for (const auto answer : {FakeManager::Answer::kJob, FakeManager::Answer::kError}) {
    Boxes boxes;
    FakeManager manager(answer);
    const Asked asked = AskFor(manager, {boxes.Ended(), boxes.Gone()});
    EXPECT_EQ(asked.unmoved, (std::map<pid_t, std::string>{}));
    EXPECT_EQ(asked.milliseconds, 0);
  }
}

}  // namespace
}  // namespace popnote
