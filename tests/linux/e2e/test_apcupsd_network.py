"""One UPS that powers three machines, through apcupsd's own network, each machine booted
with systemd and running Debian 12's apcupsd: the UPS host, wired to the UPS (a simulated
APC Smart-UPS), serves its state on port 3551; two clients (UPSTYPE net) read it from
there. Each is set up by the README's own lines ("Many machines on one UPS", its part
"apcupsd"), with the package installed, a user logged in on a desktop and one on a text
terminal. The machines share a network namespace of the test's own, each at its own
loopback address under its own host name; nothing goes anywhere else. Every box is read
back as its user sees it.

The times it measures are printed: from the UPS's change to each machine's boxes, and from
the shutdown let go to each machine's power-off.
"""

import time
import unittest

import booted_apcupsd as apcupsd
import readme_apcupsd
from booted_apcupsd import DOSHUTDOWN, FAILING, OFFBATTERY, ONBATTERY, REMOTEDOWN, UPS_NAME, People
from booted_system import APCUPSD_PACKAGES, PackageUnderTest, boot_network, on_each
from desktop_session import wait_for

NETWORK = "popnote-apcupsd"
HOST = "ups-host"  # the README's name for it
CLIENTS = ("client-1", "client-2")
ADDRESSES = {HOST: "127.0.0.21", "client-1": "127.0.0.22", "client-2": "127.0.0.23"}
# X displays share one network namespace, where their abstract sockets meet: a number each.
DISPLAYS = {HOST: ":5", "client-1": ":6", "client-2": ":7"}
DESKTOP_USER = "ann"
TERMINAL_USER = "bob"
NIS_PORT = 3551

ONBATTERYDELAY = 6  # Debian's apcupsd.conf
# Beyond the README's lines: a poll every second, and each machine's network server on its
# own address, since the three share one network namespace (the UPS host's in place of the
# README's 0.0.0.0, each client's in place of Debian's 127.0.0.1).
TEST_LINES = "POLLTIME 1\nNISIP {address}\n"

BOX_TIMEOUT = 30
LATE = 5  # seconds a box may come after the event's own delay, on a slow shared machine
POWER_OFF_TIMEOUT = 120


class ApcupsdNetworkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        package = PackageUnderTest()
        root = package.root(APCUPSD_PACKAGES, kind="apcupsd")
        people = {name: (DESKTOP_USER, DISPLAYS[name], TERMINAL_USER) for name in ADDRESSES}
        cls.machines, cls.records = boot_network(cls, package, root, NETWORK, ADDRESSES, people,
                                                 prefix="apcupsd-")
        # The UPS host first: a client started before it serves the UPS's model learns
        # nothing of the UPS but its state.
        cls.set_up_apcupsd(HOST)
        on_each(CLIENTS, cls.set_up_apcupsd)
        cls.people = {name: People(machine, DESKTOP_USER, TERMINAL_USER)
                      for name, machine in cls.machines.items()}

    @classmethod
    def set_up_apcupsd(cls, name):
        """apcupsd on machine `name` as the README has it, with the test's own lines after
        the README's; on the UPS host, the simulated UPS on line power first."""
        machine = cls.machines[name]
        lines = readme_apcupsd.many_machines()
        machine.run("sh", "-c", lines["every"]["command"])
        apcupsd.record_shutdowns(machine)
        own = lines["host" if name == HOST else "client"]
        settings = own[apcupsd.CONFIGURATION] + TEST_LINES.format(address=ADDRESSES[name])
        if name == HOST:
            apcupsd.start_simulated_ups(machine)
            settings = apcupsd.SMART_UPS_LINES + f"UPSNAME {UPS_NAME}\n" + settings
        apcupsd.set_lines(machine, settings)
        machine.run("sh", "-c", own["command"])
        # On line power ("ONLINE", and "SLAVE" on a client), with the UPS's model.
        served = wait_for(lambda: "MODEL" in apcupsd.status(machine, cls.server(name))
                          and apcupsd.status(machine, cls.server(name)).get(
                              "STATUS", "").startswith("ONLINE"), BOX_TIMEOUT)
        if not served:
            raise RuntimeError(f"{name}'s apcupsd: {apcupsd.status(machine, cls.server(name))}")

    @staticmethod
    def server(name):
        return f"{ADDRESSES[name]}:{NIS_PORT}"

    def expect_everywhere(self, notices_of, changed, delay=0):
        """That the terminal and the desktop of every machine show the boxes that
        `notices_of(name)` gives for it, within `delay` seconds (plus LATE) of the UPS's
        change at `changed`; closes them. The seconds to each terminal's box, by machine."""

        def on_machine(name):
            people = self.people[name]
            shown = people.wait_for_terminal(notices_of(name), delay + BOX_TIMEOUT)
            self.assertIsNotNone(shown, f"{name}: {people.new_terminal_text()!r}")
            self.assertEqual(people.dialogs(len(notices_of(name)), BOX_TIMEOUT),
                             sorted(people.boxes(*notices_of(name))), name)
            people.close_dialogs()
            return shown - changed

        return on_each(self.machines, on_machine)

    def report(self, what, seconds):
        print(f"\n{what}: " + ", ".join(f"{name} {seconds[name]:.1f} s"
                                         for name in sorted(seconds)), flush=True)

    def assert_nothing_went_wrong(self):
        for name, machine in self.machines.items():
            self.assertEqual(apcupsd.popnote_journal(machine), "", name)
            self.assertNotIn("popnote", machine.journal("apcupsd"), name)

    # The UPS's events, in the order the machines live through them: the last shuts them down.

    def test_1_every_machine_shows_the_power_failure_and_its_end(self):
        for state, notice, delay in [("battery", ONBATTERY, ONBATTERYDELAY),
                                     ("line", OFFBATTERY, 0)]:
            with self.subTest(state=state):
                changed = time.time()
                apcupsd.set_ups_state(self.machines[HOST], state)
                seconds = self.expect_everywhere(lambda name: [notice], changed, delay)
                self.report(f"{state}: the UPS's change to each terminal's box", seconds)
                for name, late in seconds.items():
                    self.assertLess(late, delay + LATE, name)
        self.assert_nothing_went_wrong()

    def test_2_the_ups_hosts_shutdown_shuts_every_machine_down(self):
        changed = time.time()
        apcupsd.set_ups_state(self.machines[HOST], "low")
        # The UPS host says why; each client that the UPS host is shutting down, or, if it
        # has seen the low battery first, that too.
        reasons = {HOST: [FAILING], "client-1": [REMOTEDOWN, FAILING],
                   "client-2": [REMOTEDOWN, FAILING]}

        def on_machine(name):
            people = self.people[name]
            terminal = people.wait_for_terminal([DOSHUTDOWN], BOX_TIMEOUT)
            self.assertIsNotNone(terminal, f"{name}: {people.new_terminal_text()!r}")
            expected = set(people.boxes(DOSHUTDOWN))
            reason = set(people.boxes(*reasons[name]))

            def shutdown_dialogs():
                dialogs = set(people.dialogs(0, 0))
                return expected <= dialogs and reason & dialogs

            self.assertTrue(wait_for(shutdown_dialogs, BOX_TIMEOUT, 0.2),
                            f"{name}: {people.dialogs(0, 0)}")
            desktop = time.time()
            shutdown = apcupsd.recorded_shutdown(self.records[name])
            self.assertIsNotNone(shutdown, f"{name}'s apccontrol did not shut it down")
            self.assertEqual(shutdown[1][:2], ["-h", "now"], name)
            # apccontrol runs its shutdown only once the script has returned.
            self.assertLess(shutdown[0], desktop, name)
            return {"terminal": terminal, "desktop": desktop, "shutdown": shutdown[0]}

        seen = on_each(self.machines, on_machine)
        self.assert_nothing_went_wrong()
        released = time.time()
        for name in self.machines:
            apcupsd.let_shutdown_go_on(self.records[name])

        def power_off(name):
            self.assertTrue(wait_for(self.machines[name].has_ended, POWER_OFF_TIMEOUT, 0.1),
                            f"{name} did not power off")
            return time.time() - released

        gone = on_each(self.machines, power_off)
        self.report("low battery: the UPS's change to each terminal's doshutdown box",
                    {name: times["terminal"] - changed for name, times in seen.items()})
        self.report("the UPS's change to each desktop's shutdown boxes read",
                    {name: times["desktop"] - changed for name, times in seen.items()})
        self.report("the UPS's change to each apccontrol's shutdown",
                    {name: times["shutdown"] - changed for name, times in seen.items()})
        self.report("the shutdown let go to each machine's power-off", gone)


if __name__ == "__main__":
    unittest.main(verbosity=2)
