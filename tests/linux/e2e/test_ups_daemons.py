"""popnote started by the UPS daemons' hooks, end to end with the package's own files, on a
machine where a user is logged in on an X display of their own: NUT's upsmon, watching a
simulated UPS, runs the package's nut-notify as the user nut, whose popnote hands NUT's
text to the socket service, which shows it only if nut is in the group popnote; apcupsd's
event scripts from the package's examples, called as apccontrol calls them, run popnote
as root and return at once. Each box reaches the user's display, as a dialog read back as
that user, and the apcupsd events a text session's terminal too."""

import os
import pwd
import re
import shutil
import subprocess
import unittest

from desktop_session import wait_for
from login_machine import LoginMachine, TestUser, process_identity
from popnote_run import BOX_TIMEOUT, EXIT_TIMEOUT
from session_records import Session
from simulated_ups import SimulatedUps
from socket_activation import ActivatedService, read_units
from user_desktop import login_environment

PACKAGE_ROOT = os.environ["POPNOTE_PACKAGE_ROOT"]
NUT_NOTIFY = "/usr/libexec/popnote/nut-notify"
APCUPSD_EXAMPLES = "/usr/share/doc/popnote/examples/apcupsd"
APCUPSD_SCRIPTS = "/etc/apcupsd"
APCUPSD_UPS = "rack-3"  # apcupsd.conf's UPSNAME, at most 8 characters

NOT_A_MEMBER = "only root and members of the group popnote may show messages in the login sessions"

# How apccontrol runs /etc/apcupsd/EVENT for apcupsd (as root, from systemd with its PATH
# alone): from /bin/sh, with the variables it exports, and the UPS's name, "connected" and
# "powered" as apcupsd gave them to it, unquoted. The event script's exit code is the
# shell's.
APCCONTROL_CALL = f'export SYSADMIN=root APCUPSD_MAIL=mail; {APCUPSD_SCRIPTS}/"$1" $2 $3 $4'
APCUPSD_ENVIRONMENT = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}


def system_user(name):
    entry = pwd.getpwnam(name)
    return TestUser(entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir)


NUT = system_user("nut")  # upsmon's RUN_AS_USER, Debian's default
REQUEST_FROM_NUT = rf"popnote: request from nut \(uid {NUT.uid}, pid \d+\)"


def message_of(box):
    """The text under the timestamp line and the empty line."""
    timestamp, separator, message = box.text.partition("\n\n")
    assert separator and timestamp and "\n" not in timestamp, f"not a box's text: {box.text!r}"
    return message


class LoggedInMachineTest(unittest.TestCase):
    """The package laid over a machine where the first test user is logged in on an X11
    session, with a process of that session that has the desktop's environment."""

    def setUp(self):
        self.machine = LoginMachine(package_root=PACKAGE_ROOT).__enter__()
        self.addCleanup(self.machine.close)
        self.user = self.machine.users[0]
        self.desktop = self.machine.desktop(self.user)
        self.display = self.desktop.add_display()
        # The desktop has put its display into the user's systemd manager, as Debian's
        # Xsession and GNOME do.
        self.desktop.serve_manager([f"DISPLAY={self.display.name}",
                                    f"XAUTHORITY={self.display.cookie}"])
        self.log_in(Session("2", self.user, "x11", display=self.display.name, seat="seat0",
                            vtnr=7, service="lightdm"), self.desktop.env(self.display))
        self.dialogs_seen = set()

    def log_in(self, session, env):
        """Records `session` and starts a process of it with the environment `env`."""
        self.machine.sessions.add(session)
        process = self.machine.start(["sleep", "infinity"], user=session.user, env=env)
        self.machine.put_in_scope(process.pid, session)

    def new_dialog(self):
        """The one dialog on the user's display that was not there before; the dialogs
        stay up, so each box of the test is a dialog more."""
        dialogs = self.desktop.dialogs(self.display, len(self.dialogs_seen) + 1)
        new = [dialog for dialog in dialogs if dialog.pid not in self.dialogs_seen]
        self.assertEqual(len(new), 1, f"a new dialog among {dialogs}")
        self.dialogs_seen.add(new[0].pid)
        return new[0]

    def assert_dialog(self, dialog, message, icon):
        self.assertEqual(message_of(dialog.box), message)
        self.assertEqual(dialog.box.icon, icon)
        self.assertEqual(dialog.box.title, "Pellarion")
        self.assertEqual(dialog.box.buttons, ["OK"])
        self.assertEqual(process_identity(dialog.pid).uids, {self.user.uid})


class NutTest(LoggedInMachineTest):
    """upsmon runs NOTIFYCMD /usr/libexec/popnote/nut-notify for ONBATT and ONLINE as nut;
    the socket service runs as the package's units say."""

    def setUp(self):
        super().setUp()
        units = read_units(PACKAGE_ROOT)
        # The package's postinst makes the group of the socket.
        self.machine.make_group(units.socket_group)
        self.socket = units.socket_path
        self.service = ActivatedService(self.machine, units, units.exec_start)
        self.service.start()
        self.ups = SimulatedUps(self.machine, NUT_NOTIFY, ["ONBATT", "ONLINE"])
        self.ups.start()

    def assert_service_said(self, since, patterns):
        """That the service's lines after `since` are those of `patterns`, one each."""
        said = "\n".join(self.service.popnote_lines(since))
        self.assertRegex(said, r"\A" + "\n".join(patterns) + r"\Z")

    def test_power_events_reach_the_users_display(self):
        # As an administrator does: adduser nut popnote.
        self.machine.add_to_group(NUT, "popnote")
        self.ups.start_monitor()
        cases = [("OB", "on battery", "Warning"), ("OL", "on line power", "Information")]
        for status, event, icon in cases:
            with self.subTest(status=status):
                since = self.service.mark()
                self.ups.set_status(status)
                self.assert_dialog(self.new_dialog(), f"UPS {self.ups.name} {event}", icon)
                wait_for(lambda: len(self.service.popnote_lines(since)) >= 2, EXIT_TIMEOUT)
                self.assert_service_said(since, [REQUEST_FROM_NUT,
                                                 "popnote: reached 1 of 1 login sessions"])
        self.assertNotIn("popnote:", self.ups.log("upsmon"))

    def test_nothing_is_shown_while_nut_is_not_in_the_group_popnote(self):
        self.ups.start_monitor()
        # Where the socket's mode lets only the group connect, the system refuses nut and the
        # service hears nothing; where an administrator opened it to everyone, the service
        # refuses nut itself. Either way nut's popnote says why in upsmon's log.
        cases = [("the package's socket", None, []),
                 ("a socket open to everyone", 0o666,
                  [REQUEST_FROM_NUT, "popnote: refused: nut is not a member of the group popnote"])]
        for name, socket_mode, service_says in cases:
            if socket_mode is not None:
                os.chmod(self.socket, socket_mode)
            for status, event in [("OB", "on battery"), ("OL", "on line power")]:
                with self.subTest(socket=name, status=status):
                    since, told = self.service.mark(), len(self.ups.log("upsmon"))
                    self.ups.set_status(status)
                    self.wait_for_refusal(told, f"UPS {self.ups.name} {event}")
                    self.assert_service_said(since, service_says)
                    # The refusal came before the answer, so no box can follow it.
                    self.assertEqual(self.desktop.dialogs(self.display, 1, timeout=0), [])

    def wait_for_refusal(self, since, ups_text):
        """Waits until nut's popnote has written to upsmon's log, after its first `since`
        characters, that it may not show `ups_text`."""
        pattern = re.compile(rf"popnote: cannot open the X display, and {NOT_A_MEMBER}, so the "
                             rf"message cannot be shown\n[^\n]+\n\n{re.escape(ups_text)}\n")
        told = wait_for(lambda: pattern.search(self.ups.log("upsmon"), since), BOX_TIMEOUT)
        self.assertIsNotNone(told, self.ups.log("upsmon")[since:])


class ApcupsdTest(LoggedInMachineTest):
    """The package's example scripts copied to /etc/apcupsd as its README says; the second
    test user is logged in on a terminal."""

    def setUp(self):
        super().setUp()
        other = self.machine.users[1]
        self.terminal = self.machine.terminal(other)
        self.log_in(Session("3", other, "tty", tty=self.terminal.name, service="sshd",
                            remote=True, remote_host="192.0.2.7"), login_environment(other))
        os.makedirs(APCUPSD_SCRIPTS, exist_ok=True)
        for event in ("onbattery", "offbattery", "failing"):
            shutil.copy2(os.path.join(APCUPSD_EXAMPLES, event), APCUPSD_SCRIPTS)

    def test_events_reach_the_display_and_the_terminal(self):
        cases = [
            ("onbattery", f"Power failure: the computer is running on the batteries of UPS "
                          f"{APCUPSD_UPS}.", "Warning"),
            ("offbattery", f"Power has returned: UPS {APCUPSD_UPS} is no longer running on its "
                           f"batteries.", "Information"),
            ("failing", f"The batteries of UPS {APCUPSD_UPS} are exhausted. The computer is "
                        f"shutting down.", "Error"),
        ]
        for event, message, icon in cases:
            with self.subTest(event=event):
                # popnote waits up to 30 s for the dialog to come up, which it cannot while
                # the display is stopped; the script must not wait for popnote.
                # No box comes up on the stopped display, and none is missed: its clients
                # wait.
                with self.machine.stopped_display():
                    script = subprocess.run(
                        ["/bin/sh", "-c", APCCONTROL_CALL, "apccontrol", event, APCUPSD_UPS,
                         "1", "0"], env=APCUPSD_ENVIRONMENT, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        timeout=EXIT_TIMEOUT)
                self.assertEqual(script.returncode, 0)
                self.assert_dialog(self.new_dialog(), message, icon)
                self.assertRegex(self.terminal.take(BOX_TIMEOUT),
                                 rb"^\x07\r\n\*\*\* Pellarion \*\*\*\r\n\r\n[^\r\n]+\r\n\r\n" +
                                 re.escape(message.encode()) + rb"\r\n$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
