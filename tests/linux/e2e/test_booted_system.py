"""The Debian package on a system booted with systemd, of the release that
POPNOTE_BOOTED_RELEASE names (Debian 12 unless it names another), where the callers are
systemd's own units: a box belongs to the user it is shown to, not to the unit that asked for it, and
whoever asks gets the answer as soon as the boxes are up.

One user is logged in on an X display (through PAM, as a display manager logs in), one on
a text terminal (through login). Each dialog is read back by a process of its user, and
each box's control group from /proc; the terminal shows what the text login's terminal
received.
"""

import re
import shlex
import threading
import unittest

from booted_system import (BASE_PACKAGES, COMMAND_TIMEOUT, RELEASE, PackageUnderTest,
                           ProcessCount, callers_at_once, time_of)
import readme_nut
from desktop_session import wait_for

DESKTOP_USER = "ann"
DISPLAY = ":5"
TERMINAL_USER = "bob"
MEMBER = "carol"  # a member of the group popnote, as nut is once the README is followed
NOT_A_MEMBER = "only root and members of the group popnote may show messages in the login sessions"
TERMINAL_HEADING = "*** Pellarion ***"

BOX_TIMEOUT = 30
# A caller of the service waits only for the boxes to come up, which takes about a second;
# before, it waited until every box was closed, or a minute.
ANSWER_LIMIT = 10
GONE_TIMEOUT = 10
SERVICE_REQUEST_LIMIT = 10  # how long the service waits for a whole request

# How NUT and its simulated UPS are set up; popnote's part comes from the README.
NUT_CONFIGURATION = {
    "nut.conf": "MODE=standalone\n",
    "ups.conf": "[dummy]\n  driver = dummy-ups\n  port = dummy.dev\n  desc = \"simulated\"\n",
    "upsd.users": "[monitor]\n  password = popnote-test\n  upsmon secondary\n",
    "upsmon.conf": "MONITOR dummy@localhost 0 monitor popnote-test secondary\n"
                   "MINSUPPLIES 0\nPOLLFREQ 1\nPOLLFREQALERT 1\n",
}


def booted_system_with_package():
    """A system of the release under test, booted, with the package installed; closed with
    the class that asked for it."""
    package = PackageUnderTest()
    system = package.machine(package.root(BASE_PACKAGES, RELEASE)).__enter__()
    try:
        system.install(package.file)
    except BaseException:
        system.close()
        raise
    return system


SIGUSR1 = 10


def catches(system, pid, signal_number):
    """Whether process `pid` catches the signal, as its status's SigCgt mask says."""
    caught = system.process_status(pid, "SigCgt")
    return caught is not None and int(caught[0], 16) & (1 << (signal_number - 1)) != 0


class BootedSystemTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.system = booted_system_with_package()
        cls.addClassCleanup(cls.system.close)
        cls.desktop_uid = cls.system.add_user(DESKTOP_USER)
        cls.system.add_user(TERMINAL_USER)
        cls.system.add_user(MEMBER, "popnote")
        cls.system.log_in_on_display(DESKTOP_USER, DISPLAY)
        cls.system.log_in_on_terminal(TERMINAL_USER)

    def setUp(self):
        self.terminal_boxes = self.system.terminal_text(TERMINAL_USER).count(TERMINAL_HEADING)

    def tearDown(self):
        # Whatever a failed test left up is closed, so that the next one starts clean.
        for dialog in self.system.dialogs(DESKTOP_USER, count=0, timeout=0):
            self.system.press(DESKTOP_USER, dialog["pid"])
        self.assertTrue(wait_for(lambda: not self.system.popnote_processes(), GONE_TIMEOUT),
                        f"popnote is left: {self.system.popnote_processes()}")
        # The service ends by itself once it has had nothing to do for a moment.
        self.assertTrue(wait_for(lambda: not self.system.units("popnote-*.scope",
                                                               "popnote.service"),
                                 GONE_TIMEOUT), self.system.units("popnote*"))

    def expect_boxes(self, message, icon):
        """The dialog of `message` with `icon` on the desktop, once it is there and the
        terminal has shown the message too."""
        dialogs = self.system.dialogs(DESKTOP_USER, count=1, timeout=BOX_TIMEOUT)
        self.assertEqual(len(dialogs), 1, dialogs)
        dialog = dialogs[0]
        self.assertEqual((dialog["title"], dialog["icon"], dialog["buttons"]),
                         ("Pellarion", icon, ["OK"]))
        self.assertTrue(dialog["text"].endswith("\n\n" + message), dialog["text"])
        terminal = wait_for(lambda: self._new_terminal_text(), BOX_TIMEOUT)
        self.assertIsNotNone(terminal, "the terminal showed nothing")
        self.assertIn(f"\r\r\n\r\r\n{message}\r\r\n", terminal)
        return dialog

    def _new_terminal_text(self):
        text = self.system.terminal_text(TERMINAL_USER)
        boxes = text.split(TERMINAL_HEADING)
        if len(boxes) - 1 <= self.terminal_boxes:
            return None
        self.terminal_boxes = len(boxes) - 1
        return boxes[-1]

    def assert_with_its_user(self, dialog):
        """The dialog's process runs in a scope of its own in its user's slice."""
        pid = dialog["pid"]
        self.assertEqual(self.system.control_group(pid),
                         f"/user.slice/user-{self.desktop_uid}.slice/popnote-{pid}.scope")

    def close(self, dialog):
        """Presses OK; the dialog's process and its scope end with it."""
        self.system.press(DESKTOP_USER, dialog["pid"])
        self.assertTrue(wait_for(lambda: not self.system.is_running(dialog["pid"]),
                                 GONE_TIMEOUT))
        self.assertTrue(wait_for(lambda: not self.system.units(f"popnote-{dialog['pid']}.scope"),
                                 GONE_TIMEOUT))

    def test_a_one_shot_unit_ends_and_the_boxes_stay(self):
        result = self.system.run("systemd-run", "--wait", "--quiet", "--unit=one-shot-popnote",
                                 "/usr/bin/popnote", "/M:Mains power lost", "/I:48", check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        dialog = self.expect_boxes("Mains power lost", "Warning")
        self.assertEqual(self.system.units("one-shot-popnote.service"), [])
        self.assert_with_its_user(dialog)
        self.close(dialog)

    def test_a_restarted_daemon_leaves_the_boxes_up(self):
        # As apcupsd runs apccontrol, which runs the event's script: from its own
        # long-running unit, here on a signal that stands for the UPS's event.
        self.system.run("mkdir", "-p", "/etc/apcupsd")
        self.system.run("cp", "-p", "/usr/share/doc/popnote/examples/apcupsd/onbattery",
                        "/etc/apcupsd/")
        event = "/etc/apcupsd/onbattery rack-3 1 1"
        self.system.run("systemd-run", "--quiet", "--unit=ups-daemon", "sh", "-c",
                        f"trap {shlex.quote(event)} USR1; while :; do sleep 0.2; done")
        self.addCleanup(self.system.run, "systemctl", "stop", "ups-daemon", check=False)
        daemon = self.system.run("systemctl", "show", "--value", "-p", "MainPID",
                                 "ups-daemon").stdout.strip()
        # Until the shell (not yet systemd's executor, which it replaces) has set its trap,
        # SIGUSR1 would end it: it must be caught first.
        self.assertTrue(wait_for(lambda: self.system.process_status(daemon, "Name") == ["sh"]
                                 and catches(self.system, daemon, SIGUSR1), GONE_TIMEOUT))
        self.system.run("kill", "-USR1", daemon)
        dialog = self.expect_boxes(
            "Power failure: the computer is running on the batteries of UPS rack-3.", "Warning")
        self.system.run("systemctl", "restart", "ups-daemon")
        self.assertNotEqual(self.system.run("systemctl", "show", "--value", "-p", "MainPID",
                                            "ups-daemon").stdout.strip(), daemon)
        self.assertTrue(self.system.is_running(dialog["pid"]))
        self.assertEqual([entry["pid"] for entry in self.system.dialogs(DESKTOP_USER)],
                         [dialog["pid"]])
        self.assert_with_its_user(dialog)
        self.close(dialog)

    def test_a_member_gets_the_answer_while_the_boxes_stay(self):
        seconds, result = time_of(lambda: self.system.run(
            "/usr/bin/popnote", "/M:Call from the service", "/I:64", user=MEMBER, check=False))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertLess(seconds, ANSWER_LIMIT)
        dialog = self.expect_boxes("Call from the service", "Information")
        # The service ends once it has had nothing to do for a moment; the box stays up.
        self.assertTrue(wait_for(lambda: not self.system.units("popnote.service"),
                                 GONE_TIMEOUT))
        self.assertTrue(self.system.is_running(dialog["pid"]))
        self.assert_with_its_user(dialog)
        journal = self.system.journal("popnote.service")
        self.assertRegex(journal, rf"popnote: request from {MEMBER} \(uid \d+, pid \d+\)\n"
                                  r"popnote: reached 2 of 2 login sessions\n")
        self.close(dialog)

    def test_root_loads_nothing_of_gtk_and_each_dialog_is_its_users_own_program(self):
        # With the desktop's X server stopped, no dialog can come up, and popnote as root
        # and the service wait for them: long enough to look at every process.
        xvfb = self.system.run("pgrep", "-u", DESKTOP_USER, "-x", "Xvfb").stdout.split()[0]
        self.system.run("kill", "-STOP", xvfb)
        self.addCleanup(self.system.run, "kill", "-CONT", xvfb, check=False)
        calls = {}
        callers = [
            threading.Thread(target=lambda: calls.update(root=self.system.run(
                "systemd-run", "--wait", "--quiet", "--unit=root-popnote", "/usr/bin/popnote",
                "/M:From root", "/I:64", check=False))),
            threading.Thread(target=lambda: calls.update(member=self.system.run(
                "/usr/bin/popnote", "/M:From the service", "/I:64", user=MEMBER,
                check=False))),
        ]
        for caller in callers:
            caller.start()
        # root's popnote, the service, and the service's process for the member's call.
        as_root = wait_for(lambda: len(self.popnote_of("root")) >= 3 and self.popnote_of("root"),
                           BOX_TIMEOUT)
        self.assertTrue(as_root, self.system.popnote_processes())
        dialogs = wait_for(lambda: len(self.popnote_of(DESKTOP_USER, "popnote-dialog")) == 2
                           and self.popnote_of(DESKTOP_USER, "popnote-dialog"), BOX_TIMEOUT)
        self.assertTrue(dialogs, self.system.popnote_processes())
        for pid in as_root:
            files = self.system.mapped_files(pid)
            if files is None:
                continue  # a box's process that has become its user in the meantime
            mapped = " ".join(files)
            self.assertIn("libsystemd", mapped)
            for library in ("libgtk", "libgdk", "libglib", "libX11", "libxcb", "libwayland",
                            "libcairo", "libpango"):
                self.assertNotIn(library, mapped, f"root's popnote {pid} maps {library}")
        uid, gid = self.desktop_uid, int(self.system.run("id", "-g", DESKTOP_USER).stdout)
        groups = self.system.run("id", "-G", DESKTOP_USER).stdout.split()
        runtime = f"/run/user/{uid}"
        roots_files = set()
        for pid in as_root:
            roots_files |= set((self.system.open_files(pid) or {}).values())
        for pid in dialogs:
            # Nothing of root's: not the service's journal stream nor any other descriptor
            # of root's processes, and the user's home as its working folder; and what the
            # user sees of the machine is not the service's sandbox: home, runtime folder
            # and X sockets writable as ever.
            files = self.system.open_files(pid)
            self.assertEqual([files.get(number) for number in (0, 1, 2)], ["/dev/null"] * 3)
            # Its report to root, a pipe that root reads, until its box is up.
            self.assertTrue(files.pop(3).startswith("pipe:"), files)
            self.assertEqual(set(files.values()) & (roots_files - {"/dev/null"}), set())
            self.assertEqual(self.system.run("readlink", f"/proc/{pid}/cwd").stdout.strip(),
                             f"/home/{DESKTOP_USER}")
            for folder in (f"/home/{DESKTOP_USER}", runtime, "/tmp/.X11-unix"):
                self.assertTrue(self.system.writable_for(pid, folder), folder)
            # Started by exec as its user: its own program, its user's ids, and a fresh
            # environment with the user's display, and nothing of root's.
            self.assertEqual(self.system.executable(pid), "/usr/libexec/popnote/popnote-dialog")
            self.assertIn("libgtk-3", " ".join(self.system.mapped_files(pid)))
            self.assertEqual(self.system.process_status(pid, "Uid"), [str(uid)] * 4)
            self.assertEqual(self.system.process_status(pid, "Gid"), [str(gid)] * 4)
            self.assertCountEqual(self.system.process_status(pid, "Groups"), groups)
            environment = {name: value for name, value in self.system.environment(pid).items()
                           if name not in ("LANG", "LANGUAGE", "TZ")
                           and not name.startswith("LC_")}
            self.assertEqual(environment, {
                "HOME": f"/home/{DESKTOP_USER}", "USER": DESKTOP_USER,
                "LOGNAME": DESKTOP_USER, "PATH": "/usr/local/bin:/usr/bin:/bin",
                "XDG_RUNTIME_DIR": runtime, "DISPLAY": DISPLAY,
                "XAUTHORITY": f"{runtime}/Xauthority", "POPNOTE_SESSION_BOX": "dialog"})
        self.system.run("kill", "-CONT", xvfb)
        for caller in callers:
            caller.join(COMMAND_TIMEOUT)
        self.assertEqual((calls["root"].returncode, calls["member"].returncode), (0, 0))
        for dialog in self.system.dialogs(DESKTOP_USER, count=2, timeout=BOX_TIMEOUT):
            self.close(dialog)

    def popnote_of(self, user, program="popnote"):
        """The process ids of `program` run as `user`."""
        return [int(line.split()[0]) for line in self.system.popnote_processes(user)
                if line.split()[1].endswith(program)]

    def test_the_service_holds_little_and_is_rated_safe(self):
        security = self.system.run("systemd-analyze", "security", "popnote.service",
                                   check=False).stdout
        exposure = re.search(r"Overall exposure level for popnote\.service: ([0-9.]+)", security)
        self.assertIsNotNone(exposure, security)
        print(f"systemd-analyze security popnote.service: {exposure[1]}")
        self.assertLessEqual(float(exposure[1]), 4.0, security)

    def test_a_user_outside_the_group_is_refused(self):
        result = self.system.run("/usr/bin/popnote", "/M:From nobody", user="nobody",
                                 check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn(NOT_A_MEMBER, result.stderr)
        self.assertEqual(self.system.dialogs(DESKTOP_USER, count=1, timeout=3), [])
        self.assertIsNone(self._new_terminal_text())

    def test_a_caller_that_trickles_its_request_is_cut_off(self):
        # A byte every fifth of a second would keep a service that waits afresh for each
        # one forever; the limit holds for the whole request.
        trickle = (
            "import select, socket, time\n"
            "connection = socket.socket(socket.AF_UNIX)\n"
            "connection.connect('/run/popnote.socket')\n"
            "start = time.monotonic()\n"
            "connection.sendall(b'POPNOTE/1 1000\\n')\n"
            "answer = b''\n"
            "while b'\\n' not in answer and time.monotonic() - start < 60:\n"
            "    if select.select([connection], [], [], 0.2)[0]:\n"
            "        answer += connection.recv(512)\n"
            "    else:\n"
            "        connection.send(b'x')\n"
            "print(round(time.monotonic() - start, 1), answer.decode().strip())\n")
        seconds, answer = self.system.run("python3", "-c", trickle, user=MEMBER,
                                          timeout=90).stdout.strip().split(" ", 1)
        self.assertEqual(answer, "POPNOTE/1 1 the popnote service refused the request, "
                                 "which did not come in time")
        self.assertGreaterEqual(float(seconds), SERVICE_REQUEST_LIMIT - 1)
        self.assertLess(float(seconds), SERVICE_REQUEST_LIMIT + 3)
        self.assertTrue(wait_for(lambda: not self.system.units("popnote.service"),
                                 GONE_TIMEOUT))
        self.assertIn("popnote: refused: the request did not come in time",
                      self.system.journal("popnote.service"))

    def test_nut_as_the_readme_says(self):
        for name, text in NUT_CONFIGURATION.items():
            self.system.run("sh", "-c", f"cat >> /etc/nut/{name}", input=text)
        self.system.set_ups_status("OL")
        self.system.run("systemctl", "restart", "nut-driver-enumerator", "nut-server")
        settings, command = readme_nut.one_machine()
        self.assertTrue(any(line.startswith("NOTIFYCMD ") for line in settings), settings)
        # Each further event the README leaves to the reader, as it says: ONLINE here.
        settings.append("NOTIFYFLAG ONLINE SYSLOG+EXEC")
        self.system.run("sh", "-c", "cat >> /etc/nut/upsmon.conf", input="\n".join(settings))
        self.system.run("sh", "-c", command)
        self.addCleanup(self.system.run, "systemctl", "stop", "nut.target", "nut-monitor",
                        check=False)

        for status, message, icon in [("OB", "UPS dummy@localhost on battery", "Warning"),
                                      ("OL", "UPS dummy@localhost on line power", "Information")]:
            with self.subTest(status=status):
                self.system.set_ups_status(status)
                dialog = self.expect_boxes(message, icon)
                self.assert_with_its_user(dialog)
                # NUT's hook has returned: only upsmon is left in nut-monitor's unit.
                self.assertTrue(wait_for(
                    lambda: self.system.processes_of("nut-monitor.service") == {"upsmon"},
                    GONE_TIMEOUT), self.system.processes_of("nut-monitor.service"))
                self.close(dialog)
        self.assertNotIn("popnote", self.system.journal("nut-monitor"))



class ManyCallersAndSessionsTest(unittest.TestCase):
    """Many callers at once through the socket, and root's popnote to many text logins, on
    a system of its own."""

    CALLERS = 300
    # The service serves this many connections at once, each with a process of its own and
    # one for the box of each session.
    AT_ONCE = 16
    SLOWEST_ANSWER = 5
    SESSIONS = 40
    USERS = ("dan", "eve", "fay", "gus")

    @classmethod
    def setUpClass(cls):
        cls.system = booted_system_with_package()
        cls.addClassCleanup(cls.system.close)
        for user in cls.USERS:
            cls.system.add_user(user)
        cls.system.add_user(MEMBER, "popnote")
        cls.logged_in = set()
        cls.log_in(1)

    @classmethod
    def log_in(cls, count):
        """Logs in text terminals, the users taking turns, until there are `count`; their
        names."""
        names = [f"{cls.USERS[number % len(cls.USERS)]}-{number}" for number in range(count)]
        for number, name in enumerate(names):
            if name not in cls.logged_in:
                cls.system.log_in_on_terminal(cls.USERS[number % len(cls.USERS)], name)
                cls.logged_in.add(name)
        return names

    def test_callers_at_once_are_all_answered_and_all_delivered(self):
        [terminal] = self.log_in(1)
        sessions = len(self.logged_in)
        with ProcessCount(self.system, "popnote.service") as service_processes:
            ends = callers_at_once(self.system, MEMBER, self.CALLERS, "Caller")
        print(f"{self.CALLERS} callers: slowest answer {max(end for end, _ in ends):.2f} s, "
              f"at most {service_processes.most} processes in popnote.service")
        self.assertEqual([code for _, code in ends], [0] * self.CALLERS)
        self.assertLess(max(end for end, _ in ends), self.SLOWEST_ANSWER)
        self.assertGreater(service_processes.most, 1)
        self.assertLessEqual(service_processes.most, 1 + self.AT_ONCE * (1 + sessions))
        self.assertTrue(wait_for(lambda: all(
            f"Caller {number}\r" in self.system.terminal_text(terminal)
            for number in range(self.CALLERS)), BOX_TIMEOUT), "not every box reached the terminal")
        journal = self.system.journal("popnote.service")
        self.assertEqual(len(re.findall(rf"^popnote: request from {MEMBER} ", journal, re.M)),
                         self.CALLERS)
        self.assertEqual(journal.count(f"popnote: reached {sessions} of {sessions} login "
                                       "sessions\n"), self.CALLERS)

    def test_root_reaches_forty_text_logins(self):
        terminals = self.log_in(self.SESSIONS)
        result = self.system.run("systemd-run", "--wait", "--quiet", "/usr/bin/popnote",
                                 "/M:To forty terminals", "/I:48", check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(wait_for(lambda: all(
            "To forty terminals" in self.system.terminal_text(name) for name in terminals),
            BOX_TIMEOUT), [name for name in terminals
                           if "To forty terminals" not in self.system.terminal_text(name)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
