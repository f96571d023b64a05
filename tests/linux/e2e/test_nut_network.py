"""One UPS that powers three machines, through NUT's own network, each machine booted with
systemd: the primary, wired to the UPS (NUT's dummy-ups driver), runs the driver, upsd and
upsmon; two secondaries watch the UPS through the primary's upsd. Each is set up by the
README's own lines ("Many machines on one UPS"), with the package installed, a user logged
in on a desktop and one on a text terminal. The machines share a network namespace of the
test's own, each at its own loopback address under its own host name; nothing goes anywhere
else. Every box is read back as its user sees it.

The times it measures are printed: from the UPS's change on the primary to each machine's
box, and from each machine's SHUTDOWN box to its power-off.
"""

import os
import time
import unittest

import readme_nut
from booted_system import (BASE_PACKAGES, RECORD, RELEASE, PackageUnderTest, boot_network,
                           on_each)
from desktop_session import wait_for

NETWORK = "popnote-ups"
PRIMARY = "ups-host"  # the README's name for it
SECONDARIES = ("secondary-1", "secondary-2")
ADDRESSES = {PRIMARY: "127.0.0.11", "secondary-1": "127.0.0.12", "secondary-2": "127.0.0.13"}
# X displays share one network namespace, where their abstract sockets meet: a number each.
DISPLAYS = {PRIMARY: ":5", "secondary-1": ":6", "secondary-2": ":7"}
DESKTOP_USER = "ann"
TERMINAL_USER = "bob"
HEADING = "*** Pellarion ***"

# The UPS as the primary's upsmon names it, and as the secondaries' do.
UPS_SEEN_FROM = {PRIMARY: "myups@localhost", "secondary-1": "myups@ups-host",
                 "secondary-2": "myups@ups-host"}
SIMULATED_UPS = '[myups]\n  driver = dummy-ups\n  port = dummy.dev\n  desc = "simulated"\n'
# Beyond the README's lines: quick polls, a short wait for the secondaries and for the
# warning that the UPS is unavailable, and a shutdown that records when it ran.
TEST_SETTINGS = ("POLLFREQ 1\nPOLLFREQALERT 1\nDEADTIME 5\nHOSTSYNC 10\nNOCOMMWARNTIME 5\n"
                 f"SHUTDOWNCMD \"/bin/sh -c 'date +%s.%N >{RECORD}/shutdown; "
                 "exec systemctl poweroff'\"\n")

BOOT_TIMEOUT = 300
SETTLE = 5
BOX_TIMEOUT = 30
POWER_OFF_TIMEOUT = 120
HOOK_RETURN = 1  # seconds: NUT's hook has returned within this of its boxes being up

WARNING, INFORMATION, STOP = "Warning", "Information", "Error"


class NutNetworkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = PackageUnderTest()
        root = package.root(BASE_PACKAGES, RELEASE)
        people = {name: (DESKTOP_USER, DISPLAYS[name], TERMINAL_USER) for name in ADDRESSES}
        cls.machines, cls.records = boot_network(cls, package, root, NETWORK, ADDRESSES, people)
        # The primary's upsd first, so that no secondary starts without it.
        cls.set_up_nut(PRIMARY)
        on_each(SECONDARIES, cls.set_up_nut)
        # upsmon may lose and find its upsd again while both start, and say so: what NUT's
        # start says is closed, so that each test sees the boxes of its own events alone.
        time.sleep(SETTLE)
        cls.seen = {}
        for name, machine in cls.machines.items():
            for dialog in machine.dialogs(DESKTOP_USER, count=0, timeout=0):
                machine.press(DESKTOP_USER, dialog["pid"])
            cls.seen[name] = len(machine.terminal_text(TERMINAL_USER))

    @classmethod
    def set_up_nut(cls, name):
        """NUT on machine `name` as the README has it, with the test's own settings after
        the README's; on the primary, the simulated UPS on line power."""
        machine = cls.machines[name]
        lines = readme_nut.many_machines()["primary" if name == PRIMARY else "secondary"]
        if name == PRIMARY:
            machine.run("sh", "-c", "cat >> /etc/nut/ups.conf", input=SIMULATED_UPS)
            machine.set_ups_status("OL")
        for path, text in lines.items():
            if path != "command":
                machine.run("sh", "-c", f"cat >> {path}", input=text)
        machine.run("sh", "-c", "cat >> /etc/nut/upsmon.conf", input=TEST_SETTINGS)
        machine.run("sh", "-c", lines["command"])
        if name == PRIMARY and not wait_for(
                lambda: machine.run("upsc", "myups@localhost", "ups.status",
                                    check=False).stdout.strip() == "OL", BOOT_TIMEOUT):
            raise RuntimeError("the primary's upsd does not serve the UPS")

    # What the machines' people see.

    def new_terminal_text(self, name):
        """What machine `name`'s terminal has shown since it was last looked at here."""
        text = self.machines[name].terminal_text(TERMINAL_USER)
        return text[self.seen[name]:]

    def take_terminal_text(self, name):
        text = self.machines[name].terminal_text(TERMINAL_USER)
        self.seen[name] = len(text)

    def wait_for_terminal(self, name, messages):
        """The host's time once machine `name`'s terminal has shown every one of
        `messages` since it was last looked at; fails after BOX_TIMEOUT."""
        shown = wait_for(lambda: all(f"\r\n{message}\r" in self.new_terminal_text(name)
                                     for message in messages), BOX_TIMEOUT, 0.1)
        self.assertTrue(shown, f"{name}'s terminal: {self.new_terminal_text(name)!r}")
        return time.time()

    def expect_dialogs(self, name, boxes):
        """That machine `name`'s desktop shows the dialogs of `boxes` ((message, icon)
        pairs, in any order) and no other, as its user reads them; closes them."""
        machine = self.machines[name]
        dialogs = machine.dialogs(DESKTOP_USER, count=len(boxes), timeout=BOX_TIMEOUT)
        shown = sorted((dialog["text"].partition("\n\n")[2], dialog["icon"])
                       for dialog in dialogs)
        self.assertEqual(shown, sorted(boxes), name)
        for dialog in dialogs:
            self.assertEqual((dialog["title"], dialog["buttons"]), ("Pellarion", ["OK"]))
            machine.press(DESKTOP_USER, dialog["pid"])
        return time.time()

    def close_dialogs(self, name):
        machine = self.machines[name]
        for dialog in machine.dialogs(DESKTOP_USER, count=0, timeout=0):
            machine.press(DESKTOP_USER, dialog["pid"])

    def expect_event(self, names, notices):
        """That every desktop and terminal of the machines `names` shows the boxes of
        `notices` ((text with {ups}, icon) pairs) with its own machine's name of the UPS;
        the host's time at which each machine's terminal showed them, by machine."""

        def on_machine(name):
            boxes = [(text.format(ups=UPS_SEEN_FROM[name]), icon) for text, icon in notices]
            shown = self.wait_for_terminal(name, [message for message, _ in boxes])
            self.take_terminal_text(name)
            self.expect_dialogs(name, boxes)
            return shown

        return on_each(names, on_machine)

    def report(self, what, started, times):
        print(f"\n{what}: " + ", ".join(f"{name} {times[name] - started:.1f} s"
                                         for name in sorted(times)), flush=True)

    # The UPS's events, in the order the machines live through them: the last shuts them down.

    def test_1_every_machine_shows_on_battery_and_back_on_line(self):
        primary = self.machines[PRIMARY]
        for status, text, icon in [("OB", "UPS {ups} on battery", WARNING),
                                   ("OL", "UPS {ups} on line power", INFORMATION)]:
            with self.subTest(status=status):
                changed = time.time()
                primary.set_ups_status(status)
                times = self.expect_event(self.machines, [(text, icon)])
                self.report(f"{status}: the UPS's change to each terminal's box", changed,
                            times)
                for name, machine in self.machines.items():
                    # NUT's hook has returned: only upsmon is left in nut-monitor's unit.
                    self.assertTrue(wait_for(
                        lambda: machine.processes_of("nut-monitor.service") == {"upsmon"},
                        HOOK_RETURN, 0.1), machine.processes_of("nut-monitor.service"))
        for name, machine in self.machines.items():
            self.assertNotIn("popnote", machine.journal("nut-monitor"), name)

    def test_2_secondaries_say_when_the_primary_is_out_of_reach(self):
        primary = self.machines[PRIMARY]
        primary.run("systemctl", "stop", "nut-server")
        lost = [("Communications with UPS {ups} lost", WARNING),
                ("UPS {ups} is unavailable", WARNING)]
        # The warning that the UPS is unavailable comes again and again while it lasts: only
        # the terminals' first of each, and then every dialog, are looked at.
        for name in self.machines:
            self.wait_for_terminal(
                name, [text.format(ups=UPS_SEEN_FROM[name]) for text, _ in lost])
        for name in self.machines:
            self.assert_dialogs_include(name, lost)
        primary.run("systemctl", "start", "nut-server")
        for name in self.machines:
            self.wait_for_terminal(
                name, [f"Communications with UPS {UPS_SEEN_FROM[name]} established"])
            self.take_terminal_text(name)
        for name in self.machines:
            self.assert_dialogs_include(name, [("Communications with UPS {ups} established",
                                                INFORMATION)])
            self.close_dialogs(name)
        for name, machine in self.machines.items():
            self.assertNotIn("popnote", machine.journal("nut-monitor"), name)

    def assert_dialogs_include(self, name, notices):
        machine = self.machines[name]
        expected = {(text.format(ups=UPS_SEEN_FROM[name]), icon) for text, icon in notices}
        found = wait_for(lambda: expected <= {
            (dialog["text"].partition("\n\n")[2], dialog["icon"])
            for dialog in machine.dialogs(DESKTOP_USER, count=0, timeout=0)}, BOX_TIMEOUT, 0.5)
        self.assertTrue(found, f"{name}: no dialogs {expected}")

    def test_3_a_low_battery_shuts_every_machine_down_the_primary_last(self):
        changed = time.time()
        self.machines[PRIMARY].set_ups_status("OB LB")
        shutdown = "Auto logout and shutdown proceeding"
        secondary_boxes = ["UPS {ups} on battery", "UPS {ups} battery is low",
                           "UPS {ups}: forced shutdown in progress", shutdown]
        primary_boxes = ["UPS {ups} on battery", "UPS {ups} battery is low", shutdown]

        def on_machine(name):
            """The host's times at which its terminal and its desktop showed every box of
            the shutdown, and at which the machine had gone."""
            machine = self.machines[name]
            texts = [text.format(ups=UPS_SEEN_FROM[name])
                     for text in (primary_boxes if name == PRIMARY else secondary_boxes)]
            terminal = self.wait_for_terminal(name, texts)
            hook_returned = wait_for(
                lambda: machine.processes_of("nut-monitor.service") == {"upsmon"},
                HOOK_RETURN, 0.1)
            dialogs = machine.dialogs(DESKTOP_USER, count=len(texts), timeout=BOX_TIMEOUT)
            desktop = time.time()
            shown = {(dialog["text"].partition("\n\n")[2], dialog["icon"]) for dialog in dialogs}
            self.assertTrue(wait_for(machine.has_ended, POWER_OFF_TIMEOUT, 0.1),
                            f"{name} did not power off")
            gone = time.time()
            with open(os.path.join(self.records[name], "shutdown")) as record:
                command = float(record.read())
            return {"terminal": terminal, "desktop": desktop, "dialogs": shown,
                    "hook returned": bool(hook_returned), "command": command, "gone": gone}

        seen = on_each(self.machines, on_machine)
        self.report("OB LB: the UPS's change to each terminal's SHUTDOWN box", changed,
                    {name: times["terminal"] for name, times in seen.items()})
        print("SHUTDOWN box to power-off: " + ", ".join(
            f"{name} {seen[name]['gone'] - seen[name]['terminal']:.1f} s" for name in sorted(seen)))
        for name, times in seen.items():
            with self.subTest(machine=name):
                stop_signs = {(text.format(ups=UPS_SEEN_FROM[name]), STOP) for text in
                              (secondary_boxes if name != PRIMARY else primary_boxes)[1:]}
                self.assertLessEqual(stop_signs, times["dialogs"])
                # Every box was up before the machine's SHUTDOWNCMD ran, and NUT's hook did
                # not hold it up.
                self.assertLess(times["terminal"], times["command"])
                self.assertLess(times["desktop"], times["command"])
                self.assertTrue(times["hook returned"])
        # The primary goes last, once its secondaries have gone.
        for name in SECONDARIES:
            self.assertLess(seen[name]["gone"], seen[PRIMARY]["command"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
