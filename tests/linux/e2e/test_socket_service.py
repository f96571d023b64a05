"""popnote run by users other than root without a display: it hands its arguments to the
socket service, which shows the box in the login sessions for root and the members of the
group popnote only, refuses malformed requests, and answers with the caller's exit code and
reason. The service runs as the README has it where systemd is not the init (one instance
for each connection, started by systemd-socket-activate), and as systemd runs
popnote.service (handed the listening socket, it takes the connections itself)."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

from desktop_session import START_TIMEOUT, _end_with_parent, wait_for
from e2e_setup import POPNOTE
from popnote_run import EXIT_TIMEOUT
from login_machine import LoginMachine, process_environment, process_identity
from session_records import Session
from socket_activation import ActivatedService, ListeningService, read_units
from test_timestamp import expected_lines
from user_desktop import login_environment

PACKAGE_ROOT = os.environ.get("POPNOTE_PACKAGE_ROOT")
CALL_TIMEOUT = 90  # the service answers once every box is up, which takes up to 30 s
# The date and time in C.UTF-8, the callers' locale: "|" between the two.
C_TIMESTAMP = "%m/%d/%y|%H:%M:%S"
LONGEST_COMMAND_LINE = 32767
TOO_LONG = f"makes a command line longer than {LONGEST_COMMAND_LINE} characters"
NOT_A_MEMBER = "only root and members of the group popnote may show messages in the login sessions"
NOBODY = "nobody is logged in on a display or a terminal"
REFUSED_REQUEST = "the popnote service refused the request, which "

# Sends the bytes on standard input to the socket as the user who runs it, shuts down its
# writing side unless told to keep it open, and writes the answer to standard output.
RAW_CLIENT = r"""
import socket, sys
path, then = sys.argv[1:]
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.settimeout(60)
connection.connect(path)
try:
    connection.sendall(sys.stdin.buffer.read())
    if then == "shut":
        connection.shutdown(socket.SHUT_WR)
except (BrokenPipeError, ConnectionResetError):  # answered before it had read everything
    pass
answer = b""
while chunk := connection.recv(4096):
    answer += chunk
sys.stdout.buffer.write(answer)
"""


@dataclass
class Call:
    pid: int
    exit_code: int
    stderr: str


def start_as(machine, user, command, primary_group=None, **options):
    """Starts `command` as `user` with a login's environment and the user's groups; or,
    with `primary_group`, as a daemon whose group is that one and whose only other group
    is the user's own."""
    if primary_group is None:
        gid, groups = user.gid, os.getgrouplist(user.name, user.gid)
    else:
        gid, groups = primary_group, [user.gid]
    process = subprocess.Popen(command, env=login_environment(user), cwd=user.home,
                               user=user.uid, group=gid, extra_groups=groups,
                               start_new_session=True, preexec_fn=_end_with_parent, **options)
    # The machine ends it with everything else it started.
    machine.processes.append(process)
    return process


def call_popnote(machine, user, arguments, primary_group=None):
    """Runs popnote without a display as `user` to its end."""
    process = start_as(machine, user, [POPNOTE, *arguments], primary_group,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    _, stderr = process.communicate(timeout=CALL_TIMEOUT)
    return Call(process.pid, process.returncode, stderr.decode(errors="replace"))


def send_raw(machine, user, path, request, keep_open=False):
    """Starts a client of `user` that sends the bytes `request` on the socket at `path`."""
    with tempfile.TemporaryFile() as request_file:
        request_file.write(request)
        request_file.seek(0)
        return start_as(machine, user, [sys.executable, "-c", RAW_CLIENT, path,
                                        "keep" if keep_open else "shut"],
                        stdin=request_file, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def answer_of(client):
    answer, errors = client.communicate(timeout=CALL_TIMEOUT)
    if client.returncode != 0:
        raise AssertionError(f"the raw client failed: {errors.decode(errors='replace')}")
    return answer.decode(errors="replace")


def service_command(units):
    """The unit's command, with the popnote under test in place of its program unless the
    package's own files are laid over the machine, where the unit's program is the
    package's."""
    return units.exec_start if PACKAGE_ROOT else [POPNOTE, *units.exec_start[1:]]


def end_process(pid):
    """Ends a box's process that a failed test left open."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def request_line(user, pid):
    return f"popnote: request from {user.name} (uid {user.uid}, pid {pid})"


class MachineTestCase(unittest.TestCase):
    """A machine with the group popnote, its first test user a member and the second not."""

    @classmethod
    def setUpClass(cls):
        cls.machine = LoginMachine(PACKAGE_ROOT).__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.member, cls.stranger = cls.machine.users
        cls.units = read_units(PACKAGE_ROOT)
        cls.service_group = cls.machine.make_group(cls.units.socket_group)
        cls.machine.add_to_group(cls.member, cls.units.socket_group)

    def assert_not_shown(self, call, started, reason, message):
        """That `call` ended with exit code 1 and wrote why and the box's text to its
        standard error."""
        self.assertEqual(call.exit_code, 1)
        why, timestamp, rest = call.stderr.split("\n", 2)
        self.assertEqual(why, f"popnote: cannot open the X display, and {reason}, so the "
                              "message cannot be shown")
        self.assertIn(timestamp, expected_lines(C_TIMESTAMP, started, time.time()))
        self.assertEqual(rest, f"\n{message}\n")


class ServiceTestCase(MachineTestCase):
    """The machine with popnote.socket's service listening."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.service = ActivatedService(cls.machine, cls.units, service_command(cls.units))
        cls.set_up_sessions()
        cls.service.start()

    @classmethod
    def set_up_sessions(cls):
        pass

    def assert_served(self, since, caller, outcome, besides=None):
        """That one instance of the service was started after `since`, wrote who called
        and `outcome` to the log, and ended normally. `besides` is a line that another
        instance may have written meanwhile."""
        pid = self.service.wait_for_instance(since)
        self.assertEqual(self.service.wait_for_end(pid), 0,
                         "the service must end with exit code 0, never by a signal")
        self.assertEqual([line for line in self.service.popnote_lines(since) if line != besides],
                         [request_line(*caller), f"popnote: {outcome}"])
        self.assertEqual(self.service.instances(since), [pid])


class DeliveryTest(ServiceTestCase):
    """The stranger is logged in on an X display, the member on a terminal, from which
    the member started X."""

    @classmethod
    def set_up_sessions(cls):
        cls.desktop = cls.machine.desktop(cls.stranger)
        cls.display = cls.desktop.add_display()
        cls.desktop_settings = {"DISPLAY": cls.display.name, "XAUTHORITY": cls.display.cookie,
                                "LANG": "de_DE.UTF-8"}
        if "TZ" in os.environ:
            cls.desktop_settings["TZ"] = os.environ["TZ"]
        cls.desktop.serve_manager([f"{name}={value}"
                                   for name, value in cls.desktop_settings.items()])
        cls.machine.sessions.add(Session("2", cls.stranger, "x11", display=cls.display.name,
                                         seat="seat0", vtnr=2))
        cls.terminal = cls.machine.terminal(cls.member)
        text_session = Session("3", cls.member, "tty", tty=cls.terminal.name, seat="seat0",
                               vtnr=1)
        cls.machine.sessions.add(text_session)
        # The login shell of the text session, whose settings its box takes.
        shell = cls.machine.start(["sleep", "infinity"], user=cls.member)
        cls.machine.put_in_scope(shell.pid, text_session)
        # One session with two boxes: the dialog on the X display started from it, and the
        # text on its terminal.
        cls.member_desktop = cls.machine.desktop(cls.member)
        cls.member_display = cls.member_desktop.startx(
            login_environment(cls.member), lambda pid: cls.machine.put_in_scope(pid, text_session))

    def assert_nothing_shown(self):
        dialogs = self.desktop.dialogs(self.display, wait_for_count=0)
        for dialog in dialogs:
            self.addCleanup(end_process, dialog.pid)
        self.assertEqual((self.terminal.take(0), dialogs), (b"", []),
                         "no text on the terminal and no dialog on the display")

    def test_member_gets_the_boxes_that_root_would_give(self):
        since = self.service.mark()
        started = time.time()
        call = call_popnote(self.machine, self.member, ["/M:Mains power lost", "/I:48"])
        ended = time.time()
        dialogs = self.desktop.dialogs(self.display)
        member_dialogs = self.member_desktop.dialogs(self.member_display)
        for dialog in dialogs + member_dialogs:
            self.addCleanup(end_process, dialog.pid)
        self.assertEqual((call.exit_code, call.stderr), (0, ""))
        self.assertEqual(len(member_dialogs), 1, member_dialogs)
        instance = self.service.wait_for_instance(since)
        self.assertEqual(self.service.popnote_lines(since),
                         [request_line(self.member, call.pid),
                          "popnote: reached 2 of 2 login sessions"])

        # In the C.UTF-8 of the member's login shell.
        self.assertIn(self.terminal.take(0), [
            b"\a\r\n*** Pellarion ***\r\n\r\n" + line.encode() + b"\r\n\r\nMains power lost\r\n"
            for line in expected_lines(C_TIMESTAMP, started, ended)])

        [dialog] = dialogs
        timestamp, _, message = dialog.box.text.partition("\n\n")
        # In the settings of the stranger's desktop, not the service's or the caller's: the
        # icon's name in German, as GTK translates it, and the German date.
        self.assertEqual((dialog.box.title, dialog.box.icon, message, dialog.box.buttons),
                         ("Pellarion", "Warnung", "Mains power lost", ["OK"]))
        self.assertIn(timestamp, expected_lines("%d.%m.%Y|%H:%M:%S", started, ended))
        groups = frozenset(os.getgrouplist(self.stranger.name, self.stranger.gid))
        identity = process_identity(dialog.pid)
        self.assertEqual((identity.uids, identity.gids, identity.groups),
                         ({self.stranger.uid}, {self.stranger.gid}, groups))
        self.assertEqual(process_environment(dialog.pid), {
            "HOME": self.stranger.home, "USER": self.stranger.name,
            "LOGNAME": self.stranger.name, "PATH": "/usr/local/bin:/usr/bin:/bin",
            "XDG_RUNTIME_DIR": f"/run/user/{self.stranger.uid}", **self.desktop_settings,
            "POPNOTE_SESSION_BOX": "dialog"})

        # The service lasts while the dialogs are up, and ends once they are closed and
        # their processes have ended.
        self.assertIsNone(self.service.exit_code(instance))
        self.desktop.press(self.display, dialog.pid, "OK")
        self.member_desktop.press(self.member_display, member_dialogs[0].pid, "OK")
        self.assertEqual(self.service.wait_for_end(instance), 0)
        self.assertFalse(os.path.exists(f"/proc/{dialog.pid}"))

    def test_caller_outside_the_group_is_refused(self):
        # The socket's mode keeps the stranger out; opened up, the service refuses by itself.
        cases = [("the unit's mode", self.units.socket_mode, None),
                 ("open to everyone", 0o666,
                  f"refused: {self.stranger.name} is not a member of the group popnote")]
        self.addCleanup(os.chmod, self.units.socket_path, self.units.socket_mode)
        for name, mode, refusal in cases:
            with self.subTest(socket=name):
                os.chmod(self.units.socket_path, mode)
                since = self.service.mark()
                started = time.time()
                call = call_popnote(self.machine, self.stranger, ["/M:Mains power lost"])
                self.assert_not_shown(call, started, NOT_A_MEMBER, "Mains power lost")
                if refusal:
                    self.assert_served(since, (self.stranger, call.pid), refusal)
                else:
                    self.assertEqual(self.service.lines()[since:], [], "no connection")
        self.assert_nothing_shown()

    def test_malformed_requests_are_refused(self):
        refused = "POPNOTE/1 1 " + REFUSED_REQUEST
        # A request that stops short and stays open is given up when the service's time for
        # it is over; the others are served meanwhile, each by an instance of its own.
        since = self.service.mark()
        stalled = send_raw(self.machine, self.member, self.units.socket_path,
                           b"POPNOTE/1 10\n/M:", keep_open=True)
        if not wait_for(lambda: request_line(self.member, stalled.pid)
                        in self.service.popnote_lines(since), START_TIMEOUT):
            self.fail("the service did not take the stalled request")
        [stalled_instance] = self.service.instances(since)
        late = "popnote: refused: the request did not come in time"
        cases = [
            ("not a request", b"GET / HTTP/1.1\r\nHost: popnote\r\n\r\n",
             "is not a popnote request"),
            ("no byte count", b"POPNOTE/1 many\n/M:x\0", "gives no byte count"),
            ("cut short in its first line", b"POPNOTE/1 12", "is cut short"),
            ("cut short in its arguments", b"POPNOTE/1 20\n/M:Mains\0", "is cut short"),
            ("bytes after its end", b"POPNOTE/1 8\n/M:Main\0/I:48\0", "goes on after its end"),
            ("an argument without its end", b"POPNOTE/1 5\n/M:ab",
             "has an argument without its end"),
            ("a byte count over the longest line", b"POPNOTE/1 32768\n", TOO_LONG),
            ("a command line one character too long",
             b"POPNOTE/1 32761\n" + b"x" * 32760 + b"\0", TOO_LONG),
        ]
        for name, request, problem in cases:
            with self.subTest(request=name):
                mark = self.service.mark()
                client = send_raw(self.machine, self.member, self.units.socket_path, request)
                self.assertEqual(answer_of(client), f"{refused}{problem}\n")
                self.assert_served(mark, (self.member, client.pid),
                                   f"refused: the request {problem}", besides=late)
        with self.subTest(request="stalled"):
            self.assertEqual(answer_of(stalled), f"{refused}did not come in time\n")
            self.assertEqual(self.service.wait_for_end(stalled_instance), 0)
            self.assertIn(late, self.service.popnote_lines(since))
        self.assert_nothing_shown()


class NobodyLoggedInTest(ServiceTestCase):
    """The service listens, but nobody is logged in."""

    def test_service_says_why_nobody_got_the_box(self):
        longest = "/M:" + "x" * (LONGEST_COMMAND_LINE - len("popnote /M:"))
        refused = (REFUSED_REQUEST + TOO_LONG, "refused: the request " + TOO_LONG)
        # The caller's reason, and the service's outcome in its log.
        cases = [
            ("a member by a supplementary group", self.member, None, "/M:Mains power lost",
             (NOBODY, NOBODY)),
            ("a member by its primary group", self.stranger, self.service_group,
             "/M:Mains power lost", (NOBODY, NOBODY)),
            ("the longest command line", self.member, None, longest, (NOBODY, NOBODY)),
            ("one character more", self.member, None, longest + "x", refused),
        ]
        for name, user, primary_group, argument, (reason, outcome) in cases:
            with self.subTest(caller=name):
                since = self.service.mark()
                started = time.time()
                call = call_popnote(self.machine, user, [argument], primary_group)
                self.assert_not_shown(call, started, reason, argument[len("/M:"):])
                self.assert_served(since, (user, call.pid), outcome)


class ListeningServiceTest(MachineTestCase):
    """The service handed the listening socket, as systemd starts popnote.service; the
    member is logged in on a terminal."""

    IDLE_END = 2  # seconds without a connection after which the service ends

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.terminal = cls.machine.terminal(cls.member)
        cls.machine.sessions.add(Session("5", cls.member, "tty", tty=cls.terminal.name))

    def test_each_connection_is_served_apart_and_the_service_ends_when_idle(self):
        service = ListeningService(self.machine, self.units, service_command(self.units))
        since = len(service.lines())
        process = service.start()
        # A caller that stalls holds nobody else up: each connection is served on its own.
        stalled = send_raw(self.machine, self.member, self.units.socket_path,
                           b"POPNOTE/1 10\n/M:", keep_open=True)
        started = time.monotonic()
        call = call_popnote(self.machine, self.member, ["/M:Mains power lost", "/I:64"])
        self.assertEqual((call.exit_code, call.stderr), (0, ""))
        self.assertLess(time.monotonic() - started, EXIT_TIMEOUT)
        self.assertIn(b"Mains power lost", self.terminal.take(EXIT_TIMEOUT))
        self.assertIsNone(process.poll(), "the service ended while a caller was connected")
        self.assertEqual(answer_of(stalled),
                         f"POPNOTE/1 1 {REFUSED_REQUEST}did not come in time\n")
        # With nothing left to do, it ends by itself; systemd starts it again for the next.
        stalled_end = time.monotonic()
        self.assertEqual(process.wait(timeout=EXIT_TIMEOUT), 0)
        self.assertGreaterEqual(time.monotonic() - stalled_end, self.IDLE_END - 0.5)
        lines = [line for line in service.lines()[since:] if line.startswith("popnote: ")]
        self.assertCountEqual(lines, [request_line(self.member, stalled.pid),
                                      request_line(self.member, call.pid),
                                      "popnote: reached 1 of 1 login sessions",
                                      "popnote: refused: the request did not come in time"])


class WithoutServiceTest(MachineTestCase):
    """Nothing listens on the service's socket."""

    def test_caller_is_told_that_the_service_is_not_running(self):
        path = self.units.socket_path

        def left_behind():
            # The socket of a service that has ended, with its group and mode.
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
                listener.bind(path)
            os.chown(path, 0, self.service_group)
            os.chmod(path, self.units.socket_mode)

        for name, make in [("no socket", lambda: None), ("a socket left behind", left_behind)]:
            with self.subTest(socket=name):
                make()
                started = time.time()
                call = call_popnote(self.machine, self.member, ["/M:Mains power lost"])
                self.assert_not_shown(call, started,
                                      f"the popnote service is not running ({path})",
                                      "Mains power lost")

    def stand_in_service(self, serve):
        """Listens on the service's socket in its place and hands the caller's connection
        to `serve`, in a thread of its own, once a caller connects; the thread."""
        path = self.units.socket_path
        if os.path.exists(path):
            os.unlink(path)  # left behind by another case
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        self.addCleanup(os.unlink, path)
        listener.bind(path)
        os.chown(path, 0, self.service_group)
        os.chmod(path, self.units.socket_mode)
        listener.listen()
        listener.settimeout(EXIT_TIMEOUT)

        def take_the_connection():
            connection, _ = listener.accept()
            serve(connection)

        thread = threading.Thread(target=take_the_connection)
        thread.start()
        self.addCleanup(thread.join)
        return thread

    def test_caller_is_told_when_the_service_does_not_answer(self):
        # Something else listens on the socket: it takes the caller's connection and
        # closes it without a word.
        closer = self.stand_in_service(lambda connection: connection.close())
        started = time.time()
        call = call_popnote(self.machine, self.member, ["/M:Mains power lost"])
        closer.join()
        self.assert_not_shown(call, started, "the popnote service did not answer",
                              "Mains power lost")

    def test_caller_returns_at_the_answer_while_the_connection_stays_open(self):
        # systemd keeps its own copy of each connection open while the service runs: the
        # answer's line end, not the connection's end, says that it is whole.
        answered = threading.Event()

        def answer_and_keep_open(connection):
            with connection:
                connection.recv(4096)
                connection.sendall(b"POPNOTE/1 0 reached 1 of 1 login sessions\n")
                answered.wait(CALL_TIMEOUT)

        self.stand_in_service(answer_and_keep_open)
        started = time.monotonic()
        call = call_popnote(self.machine, self.member, ["/M:Mains power lost"])
        seconds = time.monotonic() - started
        answered.set()
        self.assertEqual((call.exit_code, call.stderr), (0, ""))
        self.assertLess(seconds, EXIT_TIMEOUT)


if __name__ == "__main__":
    unittest.main(verbosity=2)
