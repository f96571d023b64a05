#!/usr/bin/env python3
"""Mutation check of the portable core and of popnote's Linux logic.

Applies the changes listed in changes.txt to the sources in src/core and src/linux, one at
a time, rebuilds the unit tests of that part, runs them, restores the source and says
whether the tests caught the change. See README.md beside this file.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SOURCES = ROOT / "src"
CHANGES = HERE / "changes.txt"
LINE_BREAK = "\u23ce"  # ⏎


@dataclass
class Part:
    """Sources of src/ with the build that holds their tests."""
    folder: str  # of src/
    build: Path
    cmake_options: list
    targets: list  # what the tests need built
    tests: list  # commands, each run in the build folder; all must pass


def unit_tests(*binaries):
    return [[f"./{binary}", "--gtest_fail_fast"] for binary in binaries]


# The core's own unit tests; the Linux platform's logic with the unit tests of popnote for
# Linux, which need no display; and the Linux platform itself, which only the real programs
# show: their end-to-end tests of the dialog (also under a window manager), the timestamp, the exit codes, the dialog on
# Wayland compositors, delivery to the login sessions, the socket service and the attacks
# of hostile local users on root's delivery, run against the build (not the package).
LINUX_END_TO_END_TESTS = ("^linux_(dialog|window_manager|timestamp|exit_codes|wayland_dialog|"
                          "login_sessions|socket_service|hostile_users)$")
# What only a system booted with systemd shows, run against the package built from the
# changed sources (the test linux_package builds it), after the unit tests, which see the
# waits on systemd through a manager of their own.
LINUX_BOOTED_TESTS = "^linux_package(_booted_system)?$"
PARTS = {
    "core": Part("core", ROOT / "build" / "mutation", [],
                 ["popnote_unit_tests", "popnote_out_of_memory_test"],
                 unit_tests("tests/popnote_unit_tests", "tests/popnote_out_of_memory_test")),
    "linux": Part("linux", ROOT / "build" / "mutation-linux", ["-DPOPNOTE_LINUX=ON"],
                  ["popnote_linux_unit_tests"],
                  unit_tests("tests/linux/popnote_linux_unit_tests")),
    "linux-e2e": Part("linux", ROOT / "build" / "mutation-linux-e2e", ["-DPOPNOTE_LINUX=ON"],
                      ["popnote", "popnote_dialog", "popnote_out_of_memory",
                       "popnote_dialog_out_of_memory", "bell_listener", "close_window"],
                      [["ctest", "-R", LINUX_END_TO_END_TESTS, "-j", "2", "--stop-on-failure"]]),
    "linux-booted": Part("linux", ROOT / "build" / "mutation-linux-booted", ["-DPOPNOTE_LINUX=ON"],
                         ["popnote", "popnote_linux_unit_tests"],
                         unit_tests("tests/linux/popnote_linux_unit_tests") +
                         [["ctest", "-R", LINUX_BOOTED_TESTS, "--stop-on-failure"]]),
}

# The files of the Linux platform that the end-to-end tests check, and no unit test can:
# the two programs' entry points and how they start each other, what turns the core's calls
# into the system's, asks a Wayland compositor what it offers, takes only a display server
# of root's or the user's and puts the dialog on its overlay layer, delivers to the login
# sessions and serves the socket.
END_TO_END_FILES = {
    "linux/main_linux.cc", "linux/main_dialog.cc", "linux/dialog_program.cc",
    "linux/posix/program_files.cc", "linux/unshown_box.cc",
    "linux/box_elsewhere.cc",
    "linux/posix/platform_posix.cc",
    "linux/dialog/layer_surface.cc", "linux/dialog/wayland_offer.cc",
    "linux/dialog/display_server.cc", "linux/dialog/platform_gtk.cc",
    "linux/dialog/closing_delay.cc", "linux/dialog/xwayland_lookup.cc",
    "linux/terminal/platform_terminal.cc",
    "linux/sessions/manager_environment.cc", "linux/sessions/served_displays.cc",
    "linux/sessions/session_box.cc", "linux/sessions/session_delivery.cc",
    "linux/sessions/session_records.cc",
    "linux/service/service_client.cc", "linux/service/socket_service.cc",
}
# A file of which its part's tests reach only some functions has a second section in
# changes.txt that names, after the file, the part whose tests reach the others: the
# reading of every process of the machine in untrusted/session_processes.cc, whose other
# functions the unit tests run, is [linux/untrusted/session_processes.cc linux-e2e].

# The files that only systemd as the init calls on: moving a box into its user's slice.
BOOTED_FILES = {"linux/sessions/user_scope.cc"}

# A mutant that loops runs into this limit; it is the baseline's time times this factor,
# but never less than the floor, so that a loaded machine does not turn a pass into a
# time-out.
TIME_LIMIT_FACTOR = 20
TIME_LIMIT_FLOOR = 10.0


@dataclass
class Change:
    file: str  # relative to src, such as core/picture.cc
    line_number: int  # in changes.txt
    old: str
    new: str
    equivalent: str = ""  # the reason no input can tell the change from the original
    section_part: str = ""  # the part its section names, if it names one

    def describe(self):
        old = self.old.replace("\n", LINE_BREAK)
        new = self.new.replace("\n", LINE_BREAK) if self.new else "(removed)"
        return f"{self.file}: {old}  =>  {new}"

    @property
    def part(self):
        if self.section_part:
            return self.section_part
        if self.file in END_TO_END_FILES:
            return "linux-e2e"
        if self.file in BOOTED_FILES:
            return "linux-booted"
        return self.file.split("/", 1)[0]


def read_changes(path):
    """Reads the list: "[file]" starts a file's section ("[file part]" one whose changes the
    part named checks), "OLD => NEW" is a change (nothing after "=>" removes OLD; OLD may
    start with blanks), an "equivalent: REASON" line marks the change above it, and lines
    starting with "#" are comments. A text that spans lines writes each line break as
    LINE_BREAK, followed by the next line's indentation."""
    changes = []
    errors = []
    current_file = None
    current_part = ""
    last_change = None  # the change on the line before, which a mark may follow
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        section = re.fullmatch(r"\[(\S+)(?:\s+(\S+))?\]", stripped)
        if section:
            current_file, current_part = section.group(1), section.group(2) or ""
            last_change = None
            continue
        mark = re.fullmatch(r"equivalent:\s*(.*)", stripped)
        if mark:
            if not mark.group(1):
                errors.append(f"line {number}: an equivalent mark needs its reason")
            elif last_change is None:
                errors.append(f"line {number}: an equivalent mark must follow its change")
            else:
                last_change.equivalent = mark.group(1)
            continue
        old, arrow, new = line.partition(" =>")
        if not arrow or (new and not new.startswith(" ")):
            errors.append(f"line {number}: expected 'OLD => NEW'")
            continue
        if current_file is None:
            errors.append(f"line {number}: change before the first [file] line")
            continue
        last_change = Change(current_file, number, old.replace(LINE_BREAK, "\n"),
                             new[1:].replace(LINE_BREAK, "\n"), section_part=current_part)
        changes.append(last_change)
    return changes, errors


def check_changes(changes):
    """Every text must stand exactly once in its file, so that the change has one site."""
    errors = []
    for change in changes:
        source = SOURCES / change.file
        if change.section_part and (change.section_part not in PARTS or
                                    PARTS[change.section_part].folder !=
                                    change.file.split("/", 1)[0]):
            errors.append(f"line {change.line_number}: no part {change.section_part} "
                          f"checks src/{change.file}")
            continue
        if change.part not in PARTS or not source.is_file():
            folders = sorted({part.folder for part in PARTS.values()})
            errors.append(f"line {change.line_number}: no file src/{change.file} in "
                          f"{' or '.join('src/' + folder for folder in folders)}")
            continue
        count = source.read_text(encoding="utf-8").count(change.old)
        if count != 1:
            where = "does not occur" if count == 0 else f"occurs {count} times"
            errors.append(f"line {change.line_number}: '{change.old}' {where} in {change.file}")
        if change.old == change.new:
            errors.append(f"line {change.line_number}: the change changes nothing")
    return errors


def sources_are_clean(parts):
    folders = sorted({str(SOURCES / PARTS[part].folder) for part in parts})
    status = subprocess.run(["git", "status", "--porcelain", "--", *folders], cwd=ROOT,
                            capture_output=True, text=True, check=True)
    return status.stdout == ""


def configure(part):
    # Without sanitizers and optimisation, so that each change builds and runs quickly.
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(part.build), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS_DEBUG=-O0",
                    "-DPOPNOTE_SANITIZE=OFF", *part.cmake_options], check=True,
                   stdout=subprocess.DEVNULL)


def build(part):
    command = ["cmake", "--build", str(part.build), "--target", *part.targets, "--", "-j2"]
    return subprocess.run(command, capture_output=True, text=True).returncode == 0


def run_tests(part, time_limit):
    """True when every test passes within the limit. Each command runs in a process group
    of its own, which is stopped whole on a time-out or an interruption, so that no death
    test's child, and no program an end-to-end test started, is left behind."""
    for command in part.tests:
        process = subprocess.Popen(command, cwd=part.build,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            passed = process.wait(timeout=time_limit) == 0
        except subprocess.TimeoutExpired:
            passed = False
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        if not passed:
            return False
    return True


STOP_SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


def try_change(change, time_limit):
    part = PARTS[change.part]
    source = SOURCES / change.file
    original = source.read_bytes()
    try:
        text = original.decode("utf-8")
        source.write_text(text.replace(change.old, change.new, 1), encoding="utf-8")
        if not build(part):
            return "not compiling"
        return "caught" if not run_tests(part, time_limit) else "missed"
    finally:
        # A second Ctrl-C must not cut the restoring short; it takes effect afterwards.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
        source.write_bytes(original)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*",
                        help="only the changes of these parts (e.g. linux) or to these files "
                             "of src/ (e.g. picture.cc or core/picture.cc); given both, only "
                             "the parts' changes to the files")
    parser.add_argument("--check", action="store_true",
                        help="only check the list: every text stands once in its file")
    arguments = parser.parse_args()

    changes, errors = read_changes(CHANGES)
    errors += check_changes(changes)
    if errors:
        print("\n".join(f"{CHANGES.name}: {error}" for error in errors))
        return 2
    wanted_parts = set(arguments.files) & set(PARTS)
    wanted_files = set(arguments.files) - wanted_parts
    if wanted_parts:
        changes = [change for change in changes if change.part in wanted_parts]
    if wanted_files:
        changes = [change for change in changes
                   if {change.file, Path(change.file).name} & wanted_files]
    print(f"{len(changes)} changes, each text found exactly once in its file")
    if arguments.check:
        return 0
    parts = sorted({change.part for change in changes})
    if not sources_are_clean(parts):
        folders = sorted({"src/" + PARTS[part].folder for part in parts})
        print(f"{', '.join(folders)} has uncommitted changes; commit or stash them first")
        return 2

    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    time_limits = {}
    for name in parts:
        part = PARTS[name]
        configure(part)
        if not build(part):
            print(f"the unchanged sources of {name} do not build")
            return 2
        started = time.monotonic()
        if not run_tests(part, time_limit=1800):
            print(f"the tests of {name} fail on the unchanged sources")
            return 2
        time_limits[name] = max(TIME_LIMIT_FLOOR,
                                TIME_LIMIT_FACTOR * (time.monotonic() - started))

    counts = {"caught": 0, "missed": 0, "not compiling": 0, "equivalent": 0}
    unanswered = []
    wrongly_equivalent = []
    started = time.monotonic()
    try:
        for change in changes:
            outcome = try_change(change, time_limits[change.part])
            label = outcome
            if change.equivalent and outcome == "missed":
                label = "equivalent"
            elif change.equivalent:
                wrongly_equivalent.append(change)
            elif outcome == "missed":
                unanswered.append(change)
            counts[label] += 1
            print(f"{label:<14}{change.describe()}", flush=True)
    finally:
        if not sources_are_clean(parts):
            print("a source was left changed; restore it with git checkout -- src")
    minutes = (time.monotonic() - started) / 60
    print(f"\n{len(changes)} changes in {minutes:.1f} minutes: " +
          ", ".join(f"{count} {label}" for label, count in counts.items()))
    for change in unanswered:
        print(f"MISSED (line {change.line_number}): {change.describe()}")
    for change in wrongly_equivalent:
        print(f"MARKED EQUIVALENT BUT NOT MISSED (line {change.line_number}): "
              f"{change.describe()}")
    return 1 if unanswered or wrongly_equivalent else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("\nstopped; the sources are restored")
        sys.exit(130)
