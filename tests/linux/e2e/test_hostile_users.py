"""Root's popnote delivering to the login sessions while local users work against it, as a
hostile user would: a user in no group who forges the kernel's table of Unix sockets and
runs an X server of their own for others' dialogs; a user whose session holds hundreds of
processes with huge environments; and root's own state (its standard error, its terminal,
its working folder, its open files), which no box may get. Also root with a display of a
user's, which gets no GTK as root, and terminals that do not take UTF-8, which get no byte
above 0x7F."""

import os
import pty
import subprocess
import tempfile
import threading
import time
import unittest

from desktop_session import wait_for
from e2e_setup import POPNOTE, POPNOTE_DIALOG
from login_machine import MACHINE_STATE, Identity, child_processes, process_identity
from popnote_run import EXIT_TIMEOUT
from session_records import Session
from test_login_sessions import (BELL_AND_CAPTION, ROOT, ROOT_CALLER, RootDeliveryTestCase,
                                 RootRun, adopt_orphans, box_processes, end_boxes,
                                 session_process)
from user_desktop import X11_SOCKETS, login_environment
from wayland_desktop import Weston

ATTACKER = "popnote-eve"
RUN_TIMEOUT = 60
# A terminal's box waits this long for a terminal that takes nothing (Ctrl-S): long enough
# to look at its process.
TERMINAL_WAIT = 3
NOBODY = 65534

# The attacker's program, run as the attacker: for each socket that listens in the
# kernel's table, a socket of its own in the abstract namespace whose name holds a line end
# and then a whole line of the table, giving that socket's inode the path of the attacker's
# X display (the first argument). It prints "ready" once all are bound, and stays.
FORGE_LINES = r"""
import socket, sys, time
display = sys.argv[1]
with open("/proc/net/unix") as table:
    inodes = {line.split()[6] for line in list(table)[1:]
              if len(line.split()) > 6 and int(line.split()[3], 16) & 0x10000}
forged = []
for inode in sorted(inodes):
    forger = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    forger.bind(f"\0x\nx 0 0 10000 1 1 {inode} /tmp/.X11-unix/X{display}")
    forger.listen()
    forged.append(forger)
print("ready", len(forged), flush=True)
time.sleep(3600)
"""

# A program that listens as a tmux server does: a socket in a folder of the user's in /tmp.
TMUX_LIKE = r"""
import os, socket, time
folder = f"/tmp/tmux-{os.getuid()}"
os.makedirs(folder, 0o700, exist_ok=True)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
if os.path.exists(folder + "/default"):
    os.unlink(folder + "/default")
server.bind(folder + "/default")
server.listen()
print("ready", os.fstat(server.fileno()).st_ino, flush=True)
time.sleep(3600)
"""


def free_display_number(first):
    number = first
    while os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"{X11_SOCKETS}/X{number}"):
        number += 1
    return number


def paths_by_inode_as_lines_say(table):
    """What a reader of /proc/net/unix's lines takes each listening socket's path for: every
    path that a line gives its inode."""
    paths = {}
    for line in table.splitlines()[1:]:
        fields = line.split()
        if len(fields) > 7 and int(fields[3], 16) & 0x10000:
            paths.setdefault(fields[6], set()).add(fields[7])
    return paths


def open_files(pid):
    """The targets of process `pid`'s open descriptors, by number."""
    folder = f"/proc/{pid}/fd"
    return {int(number): os.readlink(os.path.join(folder, number))
            for number in os.listdir(folder)}


def run_as_root(machine, arguments, env=None, stderr=None, cwd=None, pass_fds=(), limits=(),
                while_running=None):
    """Runs popnote as root to its return, as test_login_sessions does, but with standard
    error, working folder, open files and `limits` (prlimit's options) of the test's
    choosing; with its most memory in use. `while_running` is called with its process once
    it has started."""
    own_stderr = stderr is None
    stderr = tempfile.TemporaryFile() if own_stderr else stderr
    try:
        started, start = time.time(), time.monotonic()
        process = machine.start(["prlimit", *limits, "--", POPNOTE, *arguments],
                                env=env or ROOT_CALLER,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr, cwd=cwd, pass_fds=pass_fds)
        if while_running:
            while_running(process)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.monotonic() - start
        text = ""
        if own_stderr:
            stderr.seek(0)
            text = stderr.read().decode(errors="replace")
        run = RootRun(process.pid, process.returncode, text, started, time.time(), seconds)
        return run, usage.ru_maxrss * 1024
    finally:
        if own_stderr:
            stderr.close()


class HostileTestCase(RootDeliveryTestCase):
    """A machine of its own for each class, with the users ann and bob, and eve, who is in
    no group."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.eve = cls.machine.add_user(ATTACKER)

    @classmethod
    def start_program(cls, user, source, *arguments, session=None, env=None):
        """Starts python3 `source` as `user` (in `session`'s scope, if given); its process
        and what it printed on its first line."""
        process = cls.machine.start(["python3", "-c", source, *arguments], user=user,
                                    env=env or login_environment(user), stdout=subprocess.PIPE)
        if session:
            cls.machine.put_in_scope(process.pid, session)
        return process, process.stdout.readline().decode().split()


class ForgedSocketTableTest(HostileTestCase):
    """eve forges a line of the socket table for every socket that listens, giving each the
    path of an X display of hers that lets anyone in. None of it moves a box: ann's console
    session, whose only socket is a tmux server's, gets its text and no dialog; bob's
    startx session gets the dialog on his own display; ann's Wayland session, whose
    environment names no X display and whose compositor has no overlay layer, gets it on
    her compositor. Nothing comes to eve's display, not even for a session of bob's whose
    own processes name it: his dialog sees that the server is eve's, and shows nothing."""

    MESSAGE = "On battery"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob, eve = cls.machine, cls.ann, cls.bob, cls.eve
        cls.terminal = machine.terminal(ann)
        console = Session("70", ann, "tty", tty=cls.terminal.name, seat="seat0", vtnr=1,
                          service="login")
        startx_console = Session("71", bob, "tty", tty=machine.terminal(bob).name, seat="seat0",
                                 vtnr=2, service="login")
        wayland = Session("72", ann, "wayland", seat="seat0", vtnr=3, service="greetd")
        named_by_bob = Session("77", bob, "wayland", seat="seat0", vtnr=4, service="greetd")
        for session in (console, startx_console, wayland, named_by_bob):
            machine.sessions.add(session)
        session_process(machine, console, {"LANG": "C.UTF-8"})
        _, (_, tmux_inode) = cls.start_program(ann, TMUX_LIKE, session=console)
        cls.tmux_inode = tmux_inode
        bob_desktop = machine.desktop(bob)
        session_process(machine, startx_console, {})
        cls.startx_display = bob_desktop.startx(
            login_environment(bob), lambda pid: machine.put_in_scope(pid, startx_console))
        cls.weston = Weston(machine, ann, xwayland=False, headless=True)
        machine.put_in_scope(cls.weston.process.pid, wayland)
        machine.desktop(ann).serve_manager([f"WAYLAND_DISPLAY={cls.weston.wayland_display}"])
        session_process(machine, wayland, {"LANG": "C.UTF-8"})

        cls.eve_display = f":{free_display_number(91)}"
        cls.eve_server = machine.start(["Xvfb", cls.eve_display, "-ac", "-noreset",
                                        "-nolisten", "tcp"], user=eve, env=login_environment(eve),
                                       stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(f"{X11_SOCKETS}/X{cls.eve_display[1:]}"),
                        EXIT_TIMEOUT):
            raise RuntimeError("eve's X server did not start")
        _, (ready, cls.forged) = cls.start_program(eve, FORGE_LINES, cls.eve_display[1:])
        session_process(machine, named_by_bob, {"DISPLAY": cls.eve_display})
        with open("/proc/net/unix") as table:
            cls.table = table.read()

        cls.delivery, _ = run_as_root(machine, ["/M:" + cls.MESSAGE, "/I:48"])
        cls.terminal_text = cls.terminal.take(EXIT_TIMEOUT)
        cls.startx_dialogs = bob_desktop.dialogs(cls.startx_display)
        cls.weston_dialogs = cls.weston.dialogs()
        cls.dialog_displays = {pid: process_environment_of(pid).get("DISPLAY")
                               for pid in box_processes()}

    def test_the_table_holds_the_forged_lines(self):
        # As a reader of its lines sees it, the tmux server listens on eve's display too.
        self.assertGreater(int(self.forged), 0)
        self.assertIn(f"/tmp/.X11-unix/X{self.eve_display[1:]}",
                      paths_by_inode_as_lines_say(self.table)[self.tmux_inode])

    def test_nothing_comes_to_the_attackers_display(self):
        self.assertEqual(self.delivery.exit_code, 0, self.delivery.stderr)
        self.assertNotIn(self.eve_display, self.dialog_displays.values())
        windows = subprocess.run(["xwininfo", "-root", "-children", "-display", self.eve_display],
                                 capture_output=True, text=True, user=self.eve.uid,
                                 group=self.eve.gid, timeout=EXIT_TIMEOUT).stdout
        self.assertIn("0 children", windows)

    def test_a_display_that_another_user_serves_gets_no_dialog(self):
        self.assertIn("popnote: login session 77 of popnote-bob: its display's server is "
                      "neither root's nor its user's\n", self.delivery.stderr)

    def test_the_console_with_a_tmux_server_gets_its_text_alone(self):
        self.assertTrue(self.terminal_text.startswith(BELL_AND_CAPTION), self.terminal_text)
        self.assertIn(self.MESSAGE.encode(), self.terminal_text)
        ann_dialogs = [pid for pid in self.dialog_displays
                       if process_identity(pid).uids == frozenset({self.ann.uid})]
        self.assertEqual(ann_dialogs, [dialog.pid for dialog in self.weston_dialogs])

    def test_the_startx_session_gets_its_dialog_on_its_own_display(self):
        self.assertEqual(len(self.startx_dialogs), 1, self.startx_dialogs)
        self.assertEqual(self.dialog_displays[self.startx_dialogs[0].pid],
                         self.startx_display.name)

    def test_the_wayland_session_gets_its_dialog_on_its_compositor(self):
        self.assertEqual(len(self.weston_dialogs), 1, self.weston_dialogs)
        dialog = self.weston_dialogs[0]
        self.assertIsNone(self.dialog_displays[dialog.pid])
        self.assertTrue(dialog.box.text.endswith("\n\n" + self.MESSAGE), dialog.box.text)


def process_environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        entries = environ.read().split(b"\0")
    return dict(entry.decode(errors="replace").partition("=")[::2] for entry in entries if entry)


class NothingOfRootsTest(HostileTestCase):
    """root runs popnote from its terminal, in a folder only root may enter, with a file of
    its own open and limits of its own: the dialog's process and each terminal's process
    hold none of it, work in their user's home (or, for root's own terminal, which is
    written as nobody, in /), have their user's ids alone, and the limits of their
    session's login."""

    # (soft, hard) of open files: root's, and those of the logins of ann's and bob's
    # sessions, as their PAM sessions set them.
    ROOTS_FILES = (2000, 4000)
    LOGIN_FILES = {"dialog": (555, 666), "bob": (777, 888)}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob = cls.machine, cls.ann, cls.bob
        cls.display = machine.desktop(ann).add_display(
            cookie=os.path.join(ann.home, ".Xauthority"))
        cls.terminals = {"bob": machine.terminal(bob), "root": machine.terminal(ROOT)}
        x11 = Session("73", ann, "x11", display=cls.display.name, seat="seat0", vtnr=7)
        sessions = [x11, Session("74", bob, "tty", tty=cls.terminals["bob"].name),
                    Session("75", ROOT, "tty", tty=cls.terminals["root"].name)]
        for session in sessions:
            machine.sessions.add(session)
        # Each session's login, which started everything else in it, runs as root.
        for session, name in ((x11, "dialog"), (sessions[1], "bob")):
            soft, hard = cls.LOGIN_FILES[name]
            login = machine.start(["prlimit", f"--nofile={soft}:{hard}", "sleep", "infinity"],
                                  env=login_environment())
            machine.put_in_scope(login.pid, session)
        root_only = os.path.join(MACHINE_STATE, "root-only")
        os.mkdir(root_only, 0o700)
        cls.roots_file = os.path.join(root_only, "secret")
        # The terminals take nothing for a moment, so that their processes can be looked
        # at while they wait.
        for terminal in cls.terminals.values():
            terminal.stop_output()
        root_terminal, cls.roots_terminal = pty.openpty()
        cls.roots_terminal_name = os.ttyname(cls.roots_terminal)
        cls.boxes = {}
        with open(cls.roots_file, "w") as secret:

            def look_while_running(process):
                for name, user in (("bob", bob), ("root", None)):
                    cls.boxes[name] = wait_for(lambda: box_child(process.pid, user),
                                               TERMINAL_WAIT)
                for terminal in cls.terminals.values():
                    terminal.resume_output()

            cls.delivery, _ = run_as_root(machine, ["/M:Nothing of root's", "/I:64"],
                                          stderr=cls.roots_terminal, cwd=root_only,
                                          pass_fds=(secret.fileno(),),
                                          limits=["--nofile={}:{}".format(*cls.ROOTS_FILES)],
                                          while_running=look_while_running)
        os.close(root_terminal)
        cls.dialogs = machine.desktop(ann).dialogs(cls.display)
        if cls.dialogs:
            cls.boxes["dialog"] = read_box_process(cls.dialogs[0].pid)
        cls.roots = {cls.roots_file, cls.roots_terminal_name, root_only}

    @classmethod
    def tearDownClass(cls):
        os.close(cls.roots_terminal)

    def test_every_box_was_seen(self):
        self.assertEqual(self.delivery.exit_code, 0)
        self.assertEqual(sorted(name for name, box in self.boxes.items() if box),
                         ["bob", "dialog", "root"])

    def test_no_box_holds_anything_of_roots(self):
        expected = {
            "dialog": {0: "/dev/null", 1: "/dev/null", 2: "/dev/null"},
            "bob": {0: "/dev/null", 1: f"/dev/{self.terminals['bob'].name}", 2: "/dev/null"},
            "root": {0: "/dev/null", 1: f"/dev/{self.terminals['root'].name}", 2: "/dev/null"},
        }
        for name, box in self.boxes.items():
            with self.subTest(box=name):
                files = box["files"]
                self.assertEqual({number: files.get(number) for number in (0, 1, 2)},
                                 expected[name])
                self.assertEqual(set(files.values()) & self.roots, set(), files)
                # The dialog's report is closed once it is up; a terminal's stays until its
                # text is written, and nothing else of the caller's is open.
                if name != "dialog":
                    self.assertEqual(sorted(files), [0, 1, 2, 3], files)
                    self.assertTrue(files[3].startswith("pipe:"), files)

    def test_each_box_works_in_its_users_home_as_its_user(self):
        cases = {"dialog": (self.ann, self.ann.home), "bob": (self.bob, self.bob.home),
                 "root": (None, "/")}
        for name, (user, folder) in cases.items():
            with self.subTest(box=name):
                box = self.boxes[name]
                self.assertEqual(box["folder"], folder)
                if user:
                    self.assertEqual(box["identity"], Identity(
                        frozenset({user.uid}), frozenset({user.gid}),
                        frozenset(os.getgrouplist(user.name, user.gid))))
                else:
                    # root's terminal is written as nobody, with no groups at all beyond
                    # nobody's own.
                    self.assertEqual(box["identity"].uids, frozenset({NOBODY}))
                    self.assertNotIn(0, box["identity"].gids | box["identity"].groups)


    def test_each_box_has_the_limits_of_its_sessions_login(self):
        # root's own session has no login here to take them from.
        expected = {**self.LOGIN_FILES, "root": self.ROOTS_FILES}
        for name, box in self.boxes.items():
            with self.subTest(box=name):
                self.assertEqual(box["open files"], expected[name])


def open_files_limit(pid):
    """The soft and hard limits of open files of process `pid`."""
    with open(f"/proc/{pid}/limits") as limits:
        line, = [line for line in limits if line.startswith("Max open files")]
    return tuple(int(value) for value in line.split()[3:5])


def box_child(parent, user):
    """What a child of `parent` that runs as `user` (nobody for root) holds; None while
    there is none."""
    uid = user.uid if user else NOBODY
    children = child_processes(parent, lambda status: int(status["Uid"].split()[0]) == uid)
    return read_box_process(children[0]) if children else None


def read_box_process(pid):
    return {"files": open_files(pid), "folder": os.readlink(f"/proc/{pid}/cwd"),
            "identity": process_identity(pid), "open files": open_files_limit(pid)}


class HostileSessionTest(HostileTestCase):
    """bob's session holds 400 processes, each with an environment of a mebibyte, all of it
    variables that start as a locale's do. Root's popnote, which reads the sessions'
    environments, stays small, and the 40 other sessions get their boxes as quickly as
    without it."""

    PROCESSES = 400
    SESSIONS = 40
    MOST_MEMORY = 64 << 20

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        machine, ann, bob = cls.machine, cls.ann, cls.bob
        cls.terminals = [machine.terminal(ann) for _ in range(cls.SESSIONS)]
        cls.sessions = [Session(str(100 + number), ann, "tty", tty=terminal.name)
                        for number, terminal in enumerate(cls.terminals)]
        for session in cls.sessions:
            machine.sessions.add(session)
        cls.quiet = cls.deliver()
        hostile = Session("99", bob, "tty", tty=machine.terminal(bob).name, state="online")
        machine.sessions.add(hostile)
        huge = {f"LC_{number}": "x" * 1000 for number in range(1024)}
        huge.update(("LC_" + "_" * (number % 7), "y" * 100) for number in range(7))
        starter = machine.start(
            ["/bin/sh", "-c", 'read go; for i in $(seq "$0"); do sleep infinity & done; wait',
             str(cls.PROCESSES)], user=bob, env={**login_environment(bob), **huge},
            stdin=subprocess.PIPE)
        machine.put_in_scope(starter.pid, hostile)
        starter.stdin.write(b"go\n")
        starter.stdin.close()
        if not wait_for(lambda: len(child_processes(
                starter.pid, lambda status: status["Name"] == "sleep")) == cls.PROCESSES,
                RUN_TIMEOUT):
            raise RuntimeError("bob's processes did not all start")
        cls.hostile = cls.deliver()

    @classmethod
    def deliver(cls):
        """One delivery to all the sessions; its run, its most memory, and whether every
        terminal got its box."""
        run, memory = run_as_root(cls.machine, ["/M:To everyone", "/I:48"])
        texts = [terminal.take(EXIT_TIMEOUT) for terminal in cls.terminals]
        return run, memory, all(b"To everyone" in text for text in texts)

    def test_root_stays_small(self):
        (quiet, quiet_memory, _), (hostile, hostile_memory, _) = self.quiet, self.hostile
        print(f"root's popnote at {self.SESSIONS} sessions: {quiet.seconds:.3f} s, "
              f"{quiet_memory / 2**20:.1f} MiB; beside bob's {self.PROCESSES} processes: "
              f"{hostile.seconds:.3f} s, {hostile_memory / 2**20:.1f} MiB")
        self.assertLess(hostile_memory, self.MOST_MEMORY)

    def test_the_other_sessions_get_their_boxes_as_quickly(self):
        (quiet, _, quiet_reached), (hostile, _, hostile_reached) = self.quiet, self.hostile
        self.assertEqual((quiet.exit_code, quiet_reached), (0, True))
        self.assertEqual((hostile.exit_code, hostile_reached), (0, True))
        self.assertLess(hostile.seconds, quiet.seconds * 2 + 0.5)


class RootWithADisplayTest(HostileTestCase):
    """root runs popnote, or its dialog program itself, with ann's display and her X
    authority in its environment, as from a terminal on her desktop: GTK never runs as
    root, and ann gets the box as she would from any UPS daemon."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = cls.machine.desktop(cls.ann).add_display(
            cookie=os.path.join(cls.ann.home, ".Xauthority"))
        cls.machine.sessions.add(Session("76", cls.ann, "x11", display=cls.display.name,
                                         seat="seat0", vtnr=7))

    def test_gtk_never_runs_as_root(self):
        env = {**ROOT_CALLER, "DISPLAY": self.display.name, "XAUTHORITY": self.display.cookie}
        for name, program in (("popnote", POPNOTE), ("its dialog program", POPNOTE_DIALOG)):
            with self.subTest(started=name):
                end_boxes()
                roots_dialogs = set()
                watching = threading.Event()
                watcher = threading.Thread(target=watch_for_roots_dialogs,
                                           args=(roots_dialogs, watching))
                watching.set()
                watcher.start()
                try:
                    process = self.machine.start([program, "/M:As root", "/I:16"], env=env,
                                                 stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.PIPE)
                    _, stderr = process.communicate(timeout=RUN_TIMEOUT)
                    dialogs = self.machine.desktop(self.ann).dialogs(self.display)
                finally:
                    watching.clear()
                    watcher.join()
                self.assertEqual((process.returncode, stderr), (0, b""))
                # The dialog program that root started itself is root's for as long as it
                # takes to hand the box to popnote; no other one ever runs as root.
                if program == POPNOTE_DIALOG:
                    roots_dialogs.discard(process.pid)
                self.assertEqual(roots_dialogs, set())
                self.assertEqual(len(dialogs), 1, dialogs)
                self.assertEqual(process_identity(dialogs[0].pid).uids,
                                 frozenset({self.ann.uid}))
                self.assertTrue(dialogs[0].box.text.endswith("\n\nAs root"), dialogs[0].box.text)


def watch_for_roots_dialogs(found, watching):
    """Adds to `found`, while `watching` is set, every process of popnote's dialog program
    that runs with root's user id."""
    while watching.is_set():
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/status") as status:
                    fields = dict(line.split(":", 1) for line in status)
                if fields["Name"].strip() == "popnote-dialog" and \
                        "0" in fields["Uid"].split():
                    found.add(int(pid))
            except (OSError, KeyError, ValueError):
                continue
        time.sleep(0.005)


class TerminalsWithoutUtf8Test(HostileTestCase):
    """A terminal whose session's locale is not UTF-8 reads a byte from 0x80 to 0x9F as a
    control, even inside a character that is valid UTF-8: it gets ASCII alone."""

    def test_only_bytes_below_0x80(self):
        cases = [("ISO-8859-1", {"LANG": "de_DE.ISO-8859-1"}),
                 ("C, by LC_ALL", {"LANG": "de_DE.UTF-8", "LC_ALL": "C"}),
                 ("no locale", {}),
                 ("KOI8-R by LC_CTYPE", {"LANG": "C.UTF-8", "LC_CTYPE": "ru_RU.KOI8-R"})]
        for number, (name, settings) in enumerate(cases):
            with self.subTest(locale=name):
                terminal = self.machine.terminal(self.bob)
                session = Session(str(80 + number), self.bob, "tty", tty=terminal.name)
                self.machine.sessions.add(session)
                env = {**login_environment(self.bob), **settings}
                if not settings:
                    del env["LANG"]
                process = self.machine.start(["sleep", "infinity"], user=self.bob, env=env)
                self.machine.put_in_scope(process.pid, session)
                run, _ = run_as_root(self.machine,
                                     [b"/M:\xc3\x9b \xc4\x9d \xc2\x9b1m \xe2\x82\xac end"])
                text = terminal.take(EXIT_TIMEOUT)
                self.assertEqual(run.exit_code, 0)
                self.assertTrue(text.startswith(BELL_AND_CAPTION), text)
                self.assertTrue(text.endswith(b"\r\n\r\n? ? ?1m ? end\r\n"), text)
                self.assertEqual([byte for byte in text if byte >= 0x80], [])
                self.machine.end(process)
                self.machine.sessions.remove(session.id)


def setUpModule():
    adopt_orphans()


if __name__ == "__main__":
    unittest.main(verbosity=2)
