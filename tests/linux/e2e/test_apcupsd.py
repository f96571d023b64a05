"""The package's event scripts under the real apcupsd of Debian 12, on a system booted with
systemd, set up as the README says ("From a UPS daemon"): apcupsd watches a simulated APC
Smart-UPS on a serial line and runs apccontrol, which runs the scripts, for what the UPS
reports. One user is logged in on a desktop, one on a text terminal; each box is read back
as its user sees it.

The times it measures are printed: from the UPS's change to the boxes, and from the
shutdown's boxes to the power-off.
"""

import shutil
import tempfile
import time
import unittest

import booted_apcupsd as apcupsd
from booted_apcupsd import (BATTATTACH, BATTDETACH, COMMFAILURE, COMMOK, DOSHUTDOWN, FAILING,
                            OFFBATTERY, ONBATTERY, UPS_NAME, People)
from booted_system import APCUPSD_PACKAGES, PackageUnderTest
from desktop_session import wait_for

DESKTOP_USER = "ann"
DISPLAY = ":5"
TERMINAL_USER = "bob"

ONBATTERYDELAY = 6  # Debian's apcupsd.conf
# Beyond the README's: the UPS's name, and a poll every second, so that a UPS that stops
# answering is noticed soon.
TEST_LINES = f"UPSNAME {UPS_NAME}\nPOLLTIME 1\n"
# apcupsd gives a UPS that stopped answering 20 seconds before it says so.
COMMFAILURE_DELAY = 20
BOX_TIMEOUT = 30
LATE = 5  # seconds a box may come after the event's own delay, on a slow shared machine
HOOK_RETURN = 2  # seconds: the scripts have returned within this of their boxes being up
POWER_OFF_TIMEOUT = 120
APCUPSD_OWN = {"apcupsd", "apccontrol", "wall"}
NOBODY = "nobody is logged in on a display or a terminal"


class ApcupsdTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = PackageUnderTest()
        root = package.root(APCUPSD_PACKAGES, kind="apcupsd")
        cls.record = tempfile.mkdtemp(prefix="popnote-apcupsd-")
        cls.addClassCleanup(shutil.rmtree, cls.record, ignore_errors=True)
        cls.machine = package.machine(root, record=cls.record).__enter__()
        cls.addClassCleanup(cls.machine.close)
        cls.machine.install(package.file)
        cls.machine.add_user(DESKTOP_USER)
        cls.machine.add_user(TERMINAL_USER)
        apcupsd.copy_scripts(cls.machine)
        apcupsd.set_lines(cls.machine, apcupsd.SMART_UPS_LINES + TEST_LINES)
        apcupsd.record_shutdowns(cls.machine)
        apcupsd.start_simulated_ups(cls.machine)
        cls.machine.run("systemctl", "restart", "apcupsd")
        if not wait_for(lambda: apcupsd.status(cls.machine).get("STATUS") == "ONLINE",
                        BOX_TIMEOUT):
            raise RuntimeError(f"apcupsd does not see the UPS: {apcupsd.status(cls.machine)}")
        cls.people = None
        cls.nobody_journal = ""  # what popnote has logged while nobody was logged in

    def log_everyone_in(self):
        if not self.people:
            self.machine.log_in_on_display(DESKTOP_USER, DISPLAY)
            self.machine.log_in_on_terminal(TERMINAL_USER)
            type(self).people = People(self.machine, DESKTOP_USER, TERMINAL_USER)

    def expect_boxes(self, notices, changed, delay=0):
        """That the terminal and the desktop show the boxes of `notices` and no other dialog,
        within `delay` seconds (plus LATE) of the UPS's change at `changed`; closes them and
        returns the seconds to the terminal's box."""
        shown = self.people.wait_for_terminal(notices, delay + BOX_TIMEOUT)
        self.assertIsNotNone(shown, repr(self.people.new_terminal_text()))
        self.assertEqual(self.people.dialogs(len(notices), BOX_TIMEOUT),
                         sorted(self.people.boxes(*notices)))
        self.people.close_dialogs()
        self.assertLess(shown - changed, delay + LATE)
        return shown - changed

    def change_ups(self, state):
        changed = time.time()
        apcupsd.set_ups_state(self.machine, state)
        return changed

    def assert_scripts_returned(self):
        """Only apcupsd and apccontrol's own action (its message to wall) are left in
        apcupsd's unit: the script has returned, and popnote with it, though its boxes
        stay."""
        self.assertTrue(wait_for(
            lambda: self.machine.processes_of("apcupsd.service") <= APCUPSD_OWN, HOOK_RETURN,
            0.1), self.machine.processes_of("apcupsd.service"))

    def assert_nothing_went_wrong(self):
        """popnote has said nothing since nobody was logged in: not under its own name, nor
        anything else in apcupsd's journal."""
        self.assertEqual(apcupsd.popnote_journal(self.machine), self.nobody_journal)
        said = self.nobody_journal.splitlines()
        self.assertEqual([line for line in self.machine.journal("apcupsd").splitlines()
                          if "popnote" in line and line not in said], [])

    # The UPS's events, in the order the machine lives through them: the last shuts it down.

    def test_1_with_nobody_logged_in_the_system_log_keeps_the_message(self):
        for state, (text, _) in [("detached", BATTDETACH), ("line", BATTATTACH)]:
            with self.subTest(state=state):
                apcupsd.set_ups_state(self.machine, state)
                message = text.format(ups=UPS_NAME)
                logged = wait_for(lambda: message in apcupsd.popnote_journal(self.machine),
                                  BOX_TIMEOUT)
                journal = apcupsd.popnote_journal(self.machine)
                self.assertTrue(logged, journal)
                # popnote's report: why, the timestamp line, an empty line and the message.
                lines = journal.splitlines()
                at = len(lines) - 1 - lines[::-1].index(message)
                self.assertIn(NOBODY, lines[at - 3], journal)
        type(self).nobody_journal = apcupsd.popnote_journal(self.machine)

    def test_2_power_failure_and_back(self):
        self.log_everyone_in()
        # Shorter than ONBATTERYDELAY: nothing to show.
        apcupsd.set_ups_state(self.machine, "battery")
        time.sleep(ONBATTERYDELAY / 3)
        apcupsd.set_ups_state(self.machine, "line")
        self.assertEqual(self.people.dialogs(1, ONBATTERYDELAY + 2), [])
        self.assertNotIn("*** Pellarion ***", self.people.new_terminal_text())
        for state, notice, delay in [("battery", ONBATTERY, ONBATTERYDELAY),
                                     ("line", OFFBATTERY, 0)]:
            with self.subTest(state=state):
                seconds = self.expect_boxes([notice], self.change_ups(state), delay)
                print(f"\n{state}: the UPS's change to the box: {seconds:.1f} s", flush=True)
                if delay:
                    self.assertGreater(seconds, delay - 1)
                self.assert_scripts_returned()
        self.assert_nothing_went_wrong()

    def test_3_batteries_disconnected_and_connected_again(self):
        self.log_everyone_in()
        for state, notice in [("detached", BATTDETACH), ("line", BATTATTACH)]:
            with self.subTest(state=state):
                self.expect_boxes([notice], self.change_ups(state))
                self.assert_scripts_returned()
        self.assert_nothing_went_wrong()

    def test_4_contact_with_the_ups_lost_and_restored(self):
        self.log_everyone_in()
        for state, notice, delay in [("silent", COMMFAILURE, COMMFAILURE_DELAY),
                                     ("line", COMMOK, 0)]:
            with self.subTest(state=state):
                seconds = self.expect_boxes([notice], self.change_ups(state), delay)
                print(f"\n{state}: the UPS's change to the box: {seconds:.1f} s", flush=True)
                self.assert_scripts_returned()
        self.assert_nothing_went_wrong()

    def test_5_a_low_battery_shuts_the_machine_down(self):
        self.log_everyone_in()
        changed = self.change_ups("low")
        notices = [FAILING, DOSHUTDOWN]
        shown = self.people.wait_for_terminal(notices, BOX_TIMEOUT)
        self.assertIsNotNone(shown, repr(self.people.new_terminal_text()))
        self.assertEqual(self.people.dialogs(len(notices), BOX_TIMEOUT),
                         sorted(self.people.boxes(*notices)))
        desktop = time.time()
        # apccontrol went on with its own shutdown, which it does only once the script has
        # returned, and before the boxes were read.
        shutdown = apcupsd.recorded_shutdown(self.record)
        self.assertIsNotNone(shutdown, "apccontrol did not shut the machine down")
        self.assertEqual(shutdown[1], ["-h", "now", f"apcupsd UPS {UPS_NAME} initiated shutdown"])
        self.assertLess(shutdown[0], desktop)
        self.assert_nothing_went_wrong()
        apcupsd.let_shutdown_go_on(self.record)
        self.assertTrue(wait_for(self.machine.has_ended, POWER_OFF_TIMEOUT, 0.1),
                        "the machine did not power off")
        gone = time.time()
        print(f"\nlow battery: the UPS's change to the terminal's boxes {shown - changed:.1f} s, "
              f"to the desktop's {desktop - changed:.1f} s, to apccontrol's shutdown "
              f"{shutdown[0] - changed:.1f} s; the shutdown let go to the power-off "
              f"{gone - desktop:.1f} s", flush=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
