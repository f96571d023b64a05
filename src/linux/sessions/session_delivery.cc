#include "sessions/session_delivery.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "popup.h"
#include "posix/clock.h"
#include "posix/program_files.h"
#include "sessions/become_user.h"
#include "sessions/box_waiting.h"
#include "sessions/manager_environment.h"
#include "sessions/served_displays.h"
#include "sessions/session_box.h"
#include "sessions/session_records.h"
#include "sessions/user_environment.h"
#include "sessions/user_scope.h"
#include "terminal/platform_terminal.h"
#include "untrusted/session_processes.h"
#include "untrusted/terminal_device.h"

namespace popnote {
namespace {

// The descriptors of a child are moved up here before they take their places, so that
// none is overwritten by another on the way.
constexpr int kFirstFreeDescriptor = 10;
// The mask that login.defs gives a login's processes by default.
constexpr mode_t kLoginFileModeMask = 022;

void SayWhyNot(const std::string& session, const std::string& user, const std::string& why) {
  std::fprintf(stderr, "popnote: login session %s of %s: %s\n", session.c_str(), user.c_str(),
               why.c_str());
}

// In the child: reports why its box is not shown, for root to say, and ends.
[[noreturn]] void GiveUp(const std::string& why) {
  ReportBoxFailed(why);
  _exit(1);
}

// The first thing the child does, before it reads or runs anything of the user's: it keeps
// nothing of root's but its report's pipe, at 3. Its standard streams are /dev/null, so
// that no box writes to root's log or reads root's terminal, and every other descriptor
// is closed. Signals are taken as a new login's processes take them.
bool KeepOnlyReport(int report) {
  const int high_report = fcntl(report, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int high_null = null >= 0 ? fcntl(null, F_DUPFD_CLOEXEC, kFirstFreeDescriptor) : -1;
  if (high_report < 0 || high_null < 0 || dup2(high_null, STDIN_FILENO) < 0 ||
      dup2(high_null, STDOUT_FILENO) < 0 || dup2(high_null, STDERR_FILENO) < 0 ||
      dup2(high_report, kBoxReportDescriptor) < 0 ||
      close_range(kBoxReportDescriptor + 1, ~0U, 0) != 0) {
    return false;
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
  return true;
}

std::string RuntimeFolder(uid_t uid) {
  const std::string folder = "/run/user/" + std::to_string(uid);
  return access(folder.c_str(), X_OK) == 0 ? folder : std::string();
}

// The dialog program, for a session's desktop; empty when it cannot be found.
std::string DialogProgramFile() {
  char dialog[4096];
  return DialogProgram(dialog, sizeof dialog) ? dialog : "";
}

std::vector<char*> ZeroEnded(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, as the session's user: writes the box to the session's terminal in the
// user's own locale and time zone. A terminal's box needs nothing more than this program
// has, so it is written here rather than by a program started for it. The terminal of a
// session of root's is written as nobody: once it is open, nothing of the work needs root.
[[noreturn]] void WriteToTerminal(const LoginSession& session, const Account& account,
                                  const std::vector<std::string>& arguments,
                                  const Environment& environment) {
  const int terminal = OpenTerminal(session.tty);
  if (terminal < 0) GiveUp("cannot open its terminal");
  if (dup2(terminal, STDOUT_FILENO) < 0) GiveUp("cannot start the box");
  close(terminal);
  if (account.uid == 0 && (!BecomeUser(Nobody()) || chdir("/") != 0)) {
    GiveUp("cannot give up root's rights");
  }
  clearenv();
  for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
  std::setlocale(LC_TIME, "");
  tzset();
  std::vector<const char*> argument_pointers = {"popnote"};
  for (const std::string& argument : arguments) argument_pointers.push_back(argument.c_str());
  TerminalPlatform platform(static_cast<int>(argument_pointers.size()), argument_pointers.data(),
                            STDOUT_FILENO, TerminalTakesUtf8());
  const int exit_code = RunProgram(platform);
  if (!platform.AllWritten()) {
    GiveUp("the terminal /dev/" + session.tty + " did not take the message in time");
  }
  ReportBoxUp();
  _exit(exit_code);
}

// In the child, which keeps only its report's pipe: becomes the session's user, finds the
// user's display and settings, and shows the session's box as that user, in the user's
// home: on a desktop through the dialog program, on a terminal itself. The environments of
// the session's `processes` are read here, as their user: a process can make a read of
// its memory wait for as long as it likes (with a file of a user's file system mapped
// there), and then holds up its own user's box alone.
[[noreturn]] void ShowInSession(const LoginSession& session, bool dialog, const Account& account,
                                const std::vector<SessionProcess>& processes,
                                const SessionDisplays& served, std::vector<std::string> arguments,
                                const std::string& dialog_program) {
  // The box lives on when the caller's process group is ended, and makes what files it
  // makes (GTK's accessibility socket, say), and has the limits, that the user's login
  // has, whatever the caller's.
  setsid();
  umask(kLoginFileModeMask);
  TakeLimitsOf(SessionLeader(processes));
  if (!BecomeUser(account)) GiveUp("cannot become its user");
  if (chdir(account.home.c_str()) != 0 && chdir("/") != 0) GiveUp("cannot start the box");
  std::vector<Environment> candidates = SettingsOfProcesses(processes, account.uid);
  if (std::optional<Environment> manager = ManagerSettings(account.uid)) {
    candidates.insert(candidates.begin(), std::move(*manager));
  }
  const BoxSettings chosen = ChooseSettings(candidates, session, served, dialog);
  if (dialog && chosen.displays.Empty()) GiveUp("no display is known for it");
  Environment environment = BoxEnvironment({account.name, account.home}, RuntimeFolder(account.uid),
                                           chosen.displays, chosen.settings, dialog);
  if (!dialog) WriteToTerminal(session, account, arguments, environment);
  arguments.insert(arguments.begin(), "popnote-dialog");
  const std::vector<char*> argument_pointers = ZeroEnded(arguments);
  const std::vector<char*> environment_pointers = ZeroEnded(environment);
  // Started by its file's name, the program is known by it (ps, pgrep).
  execve(dialog_program.c_str(), argument_pointers.data(), environment_pointers.data());
  GiveUp("cannot start the box");
}

// The child that shows a session's box, and the reading end of the pipe of its report.
struct StartedBox {
  pid_t pid;
  int report;
};

// Starts the child that shows the session's box; nothing when none could be started.
std::optional<StartedBox> StartBox(const LoginSession& session, bool dialog, const Account& account,
                                   const std::vector<SessionProcess>& processes,
                                   const SessionDisplays& served,
                                   const std::vector<std::string>& arguments,
                                   const std::string& dialog_program) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!KeepOnlyReport(report[1])) _exit(1);
    ShowInSession(session, dialog, account, processes, served, arguments, dialog_program);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return std::nullopt;
  }
  return StartedBox{pid, report[0]};
}

// A box that has been started: the pipe of its report, the number of its session, its
// process, and whose it is.
struct PendingBox {
  int report;
  int session;
  pid_t pid;
  uid_t uid;
  std::string session_id;
  std::string user;
};

// Gives each dialog's process to its user's slice, all at once; counts those that stay in
// the caller's unit, all of them when there is no systemd to ask.
int GiveToUsers(UserScopes* scopes, const std::vector<PendingBox>& dialogs) {
  if (scopes == nullptr) return static_cast<int>(dialogs.size());
  for (const PendingBox& box : dialogs) {
    scopes->Ask(box.pid, box.uid,
                "popnote's message for login session " + box.session_id + " of " + box.user);
  }
  const std::map<pid_t, std::string> unmoved = scopes->Unmoved();
  for (const PendingBox& box : dialogs) {
    const auto found = unmoved.find(box.pid);
    if (found == unmoved.end()) continue;
    SayWhyNot(box.session_id, box.user,
              "its box stays in the caller's unit and ends with it: " + found->second);
  }
  return static_cast<int>(unmoved.size());
}

std::map<std::string, uid_t> UsersOf(const std::vector<LoginSession>& sessions) {
  std::map<std::string, uid_t> users;
  for (const LoginSession& session : sessions) users[session.id] = session.uid;
  return users;
}

}  // namespace

DeliveryResult DeliverToSessions(const std::vector<std::string>& arguments) {
  DeliveryResult result;
  std::vector<PendingBox> pending;
  std::vector<PendingBox> dialogs;
  const std::vector<LoginSession> sessions = ReadLoginSessions();
  const SessionProcesses processes = ReadSessionProcesses(UsersOf(sessions));
  const std::map<std::string, SessionDisplays> served = ServedDisplays(sessions, processes);
  const std::string dialog_program = DialogProgramFile();
  for (const LoginSession& session : sessions) {
    const auto displays = served.find(session.id);
    const SessionDisplays session_served =
        displays != served.end() ? displays->second : SessionDisplays();
    const Delivery delivery = DeliveryTo(session, session_served);
    if (!delivery.dialog && !delivery.terminal) continue;
    ++result.sessions;
    const std::optional<Account> account = LookUpAccount(session.uid);
    if (!account) {
      SayWhyNot(session.id, std::to_string(session.uid), "its user has no account");
      continue;
    }
    const auto found = processes.find(session.id);
    const std::vector<SessionProcess> of_session =
        found != processes.end() ? found->second : std::vector<SessionProcess>();
    // A console's desktop covers its terminal: such a session gets both.
    for (const bool dialog : {false, true}) {
      if (!(dialog ? delivery.dialog : delivery.terminal)) continue;
      if (dialog && session.uid == 0) {
        SayWhyNot(session.id, "root", "GTK never runs as root, so root's desktop gets no dialog");
        continue;
      }
      const std::optional<StartedBox> box = StartBox(session, dialog, *account, of_session,
                                                     session_served, arguments, dialog_program);
      if (!box) {
        SayWhyNot(session.id, account->name, "cannot start the box");
        continue;
      }
      pending.push_back(
          {box->report, result.sessions, box->pid, session.uid, session.id, account->name});
      if (dialog) dialogs.push_back(pending.back());
    }
  }
  // A terminal's box is written and done before this returns: only a dialog, which stays
  // until its user closes it, needs to outlive the caller's unit.
  if (!dialogs.empty()) {
    result.with_caller = GiveToUsers(UserScopes::OfThisSystem(SystemClock()).get(), dialogs);
  }
  std::vector<BoxOnTheWay> on_the_way;
  for (const PendingBox& box : pending) on_the_way.push_back({box.report, box.session});
  const WaitedBoxes waited = WaitForBoxes(on_the_way, SystemClock());
  result.reached = waited.reached;
  for (size_t index = 0; index < pending.size(); ++index) {
    if (!waited.outcomes[index].up) {
      SayWhyNot(pending[index].session_id, pending[index].user, waited.outcomes[index].why);
    }
  }
  // The boxes that have ended, failed or done, are collected; the others are left to end.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return result;
}

}  // namespace popnote
