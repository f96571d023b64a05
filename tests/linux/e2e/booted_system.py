"""A Debian booted with systemd as its init, in a container, with real logind sessions.

This machine runs no systemd as PID 1, and hand-made session records or
systemd-socket-activate behave more kindly than the real thing: systemd keeps its own copy
of every connection that a socket unit accepts for the whole life of the unit it started,
and it ends every process left in a unit's control group when the unit ends. So the tests
of the installed package under systemd boot a real system:

- its root file system, of Debian 12 (bookworm) or Debian 13 (trixie), is made with
  mmdebstrap from this machine's apt sources and kept between runs under the build folder
  (a new one for a new list of packages; made aside and moved into place, so that a run
  cut short never leaves half of one);
- it is booted with systemd-nspawn, with a private network (or one network namespace that
  several machines share, each in control groups of its own) and a throwaway layer over
  the root file system, so that every boot starts from the same state;
- commands run inside through nsenter, as machinectl needs the host's systemd;
- users log in through PAM (login on a pseudo-terminal, or pam_login.py as a display
  manager does), so that logind makes the sessions and the users' managers run;
- the dialogs on a user's display are read back through AT-SPI by a process of that user
  (user_programs.py), as in the other tests.

The container is powered off when the `with` block ends, also when a test fails.
"""

import glob
import hashlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from desktop_session import StartedInWith, _end_with_parent, wait_for

E2E_FOLDER = os.path.dirname(os.path.abspath(__file__))
TESTS = "/mnt/popnote-tests"  # this folder, inside
PACKAGES = "/mnt/popnote-packages"  # the folder of the package under test, inside

# What the tests need besides the package's own dependencies: systemd with logind and a
# system bus, logins, X displays and the accessibility interface to read dialogs back, and
# a UPS daemon. NUT and apcupsd cannot be installed together (each is Debian's
# ups-monitor): most tests boot a system with NUT, those of apcupsd one of its own.
COMMON_PACKAGES = [
    "systemd", "systemd-sysv", "dbus", "dbus-user-session", "libpam-systemd", "login",
    "passwd", "adduser", "procps", "xvfb", "xauth", "x11-utils", "xdotool", "at-spi2-core",
    "python3", "python3-gi", "python3-dbus", "python3-pyatspi", "gir1.2-atspi-2.0",
]
BASE_PACKAGES = COMMON_PACKAGES + ["nut-server", "nut-client"]
APCUPSD_PACKAGES = COMMON_PACKAGES + ["apcupsd"]
# GNOME Shell on Wayland with XWayland, a GTK window of the user's own (python3-gi), and
# screenshots of the shell (gnome-screenshot); the test of GNOME boots a system of its own.
GNOME_PACKAGES = COMMON_PACKAGES + ["gnome-shell", "mutter", "xwayland", "gnome-screenshot",
                                    "gir1.2-gtk-3.0"]
# KDE's compositor KWin on Wayland with XWayland, and a GTK window of the user's own; the
# test of KDE boots a system of its own.
KDE_PACKAGES = COMMON_PACKAGES + ["kwin-wayland", "xwayland", "gir1.2-gtk-3.0"]
DESKTOP_PAM_SERVICE = "popnote-desktop"
INSIDE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# The releases the package is made for; the tests boot the one in POPNOTE_BOOTED_RELEASE.
RELEASES = {"bookworm": "Debian 12", "trixie": "Debian 13"}
DEFAULT_RELEASE = "bookworm"
RELEASE = os.environ.get("POPNOTE_BOOTED_RELEASE", DEFAULT_RELEASE)
RECORD = "/mnt/popnote-record"  # a folder of the test's that a machine may write to
BOOT_TIMEOUT = 120
COMMAND_TIMEOUT = 60
POWER_OFF_TIMEOUT = 60
# What nspawn leaves behind on these hosts when the container has gone: control groups,
# which go once their folders are removed from the bottom up, and empty folders.
# Where a machine's own control groups are made: in both hierarchies where the host has
# cgroups v1 beside v2 (hybrid), else in the one of v2.
CONTROL_GROUP_HIERARCHIES = (["/sys/fs/cgroup"] if os.path.exists("/sys/fs/cgroup/cgroup.controllers")
                             else ["/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified"])
NSPAWN_LEFTOVERS = ["/sys/fs/cgroup/systemd/payload", "/sys/fs/cgroup/systemd/supervisor",
                    "/sys/fs/cgroup/unified/payload", "/sys/fs/cgroup/unified/supervisor",
                    "/run/systemd/nspawn"]


def package_dependencies(package_file):
    """The names of the packages that the package file depends on."""
    depends = subprocess.run(["dpkg-deb", "-f", package_file, "Depends"], check=True,
                             capture_output=True, text=True).stdout
    return [alternative.split("|")[0].split("(")[0].strip()
            for alternative in depends.split(",")]


def root_file_system(cache, packages, release=DEFAULT_RELEASE, kind="rootfs"):
    """A root file system of Debian `release` with `packages` under the folder `cache`, made
    when missing. Each `kind` is kept apart: a new list of packages replaces only the old
    root file system of its own kind."""
    packages = sorted(set(packages))
    key = hashlib.sha256(" ".join(packages).encode()).hexdigest()[:12]
    cache = os.path.join(cache, release)
    root = os.path.join(cache, f"{kind}-{key}")
    if os.path.isdir(root):
        return root
    os.makedirs(cache, exist_ok=True)
    for old in os.listdir(cache):
        if old.startswith(f"{kind}-"):
            shutil.rmtree(os.path.join(cache, old), ignore_errors=True)
    partial = root + ".partial"
    subprocess.run(["mmdebstrap", "--quiet", "--variant=minbase",
                    "--aptopt=APT::Install-Recommends \"false\"",
                    "--include=" + ",".join(packages), release, partial], check=True)
    # A minimal system has no hosts file, without which NUT's programs cannot find
    # "localhost".
    with open(os.path.join(partial, "etc/hosts"), "w") as hosts:
        hosts.write("127.0.0.1 localhost\n::1 localhost\n")
    os.rename(partial, root)
    return root


class PackageUnderTest:
    """The Debian package that a test installs: popnote_*.deb in the folder that
    POPNOTE_PACKAGE_FILES names, which every machine sees at PACKAGES, on root file systems
    kept under POPNOTE_BOOTED_CACHE."""

    def __init__(self):
        self.folder = os.environ["POPNOTE_PACKAGE_FILES"]
        self.file = glob.glob(os.path.join(self.folder, "popnote_*.deb"))[0]

    def root(self, packages, release=DEFAULT_RELEASE, kind="rootfs"):
        """A root file system (root_file_system) with `packages` and the package's own
        dependencies."""
        return root_file_system(os.environ["POPNOTE_BOOTED_CACHE"],
                                packages + package_dependencies(self.file), release, kind)

    def machine(self, root, **options):
        """A machine booted from `root` (BootedSystem, with its `options`) that sees the
        package; not yet started."""
        return BootedSystem(root, self.folder, **options)


def _remove_empty_folders(tops):
    """Removes each of `tops` and the folders below it, from the bottom up, where they hold
    nothing but folders (or, in a control group's, its own files)."""
    for top in tops:
        for folder, _, _ in sorted(os.walk(top), key=lambda entry: -len(entry[0])):
            try:
                os.rmdir(folder)
            except OSError:
                pass


def _descendants(pid):
    """The processes below `pid`; those that end while they are looked at are left out."""
    children = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as listed:
                children += [int(child) for child in listed.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return []
    for child in list(children):
        children += _descendants(child)
    return children


def _is_init_of_container(pid):
    """Whether `pid` is the first process of its own process namespace; not once it has
    ended (nspawn's short-lived helpers do, while the container starts)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("NSpid:"):
                    ids = line.split()[1:]
                    return len(ids) > 1 and ids[-1] == "1"
    except (FileNotFoundError, ProcessLookupError):
        pass
    return False


def set_up_networked_machine(machine, package, addresses, people):
    """Readies one machine of a network: every machine named in its /etc/hosts (`addresses`,
    by host name), the package installed, and `people`, a desktop's user with its display
    and a text terminal's user, logged in."""
    desktop_user, display, terminal_user = people
    hosts = "127.0.0.1 localhost\n::1 localhost\n" + "".join(
        f"{address} {host}\n" for host, address in addresses.items())
    machine.run("sh", "-c", "cat > /etc/hosts", input=hosts)
    machine.install(package)
    machine.add_user(desktop_user)
    machine.add_user(terminal_user)
    machine.log_in_on_display(desktop_user, display)
    machine.log_in_on_terminal(terminal_user)


def boot_network(case, package, root, network, addresses, people, prefix=""):
    """Boots a machine from `root` for each host name of `addresses` (PackageUnderTest
    `package`'s) in a network namespace of its own named `network`, each in control groups
    named `prefix` and its host name, with a record folder of its own, and readies each
    as set_up_networked_machine does for `people[name]`. The machines and their record
    folders, by host name; all of it ends with the test class `case`."""
    namespace = NetworkNamespace(network).__enter__()
    case.addClassCleanup(namespace.close)
    machines, records = {}, {}
    for name in addresses:
        records[name] = tempfile.mkdtemp(prefix=f"popnote-{name}-")
        case.addClassCleanup(shutil.rmtree, records[name], ignore_errors=True)
        machines[name] = package.machine(root, name=prefix + name, network=network,
                                         hostname=name, record=records[name])
        case.addClassCleanup(machines[name].close)
    for machine in machines.values():
        machine.launch()
    on_each(machines, lambda name: machines[name].wait_until_up())
    on_each(machines, lambda name: set_up_networked_machine(machines[name], package.file,
                                                            addresses, people[name]))
    return machines, records


def on_each(names, action):
    """Runs `action(name)` for each of `names` at once; what each returned, by name."""
    results, errors = {}, []

    def run(name):
        try:
            results[name] = action(name)
        except BaseException as error:  # noqa: B902 - carried over to the caller
            errors.append(error)

    threads = [threading.Thread(target=run, args=(name,)) for name in names]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return results


class NetworkNamespace(StartedInWith):
    """A network namespace of the test's own, /run/netns/NAME, with only its loopback
    interface up: machines that share it reach each other at their own addresses in
    127.0.0.0/8, and nothing outside it."""

    def __init__(self, name):
        self.name = name
        self.made = False

    def _start(self):
        subprocess.run(["ip", "netns", "add", self.name], check=True)
        self.made = True
        subprocess.run(["ip", "-n", self.name, "link", "set", "lo", "up"], check=True)

    def close(self):
        if self.made:
            subprocess.run(["ip", "netns", "delete", self.name], check=False)
            self.made = False


class BootedSystem(StartedInWith):
    """One booted machine. With a `name`, it runs in control groups of its own, named for
    it, so that several machines run side by side; with a `network` (a network namespace's
    name), it shares that namespace with the others, under its own `hostname`; with a
    `record` folder, it may write to that folder at RECORD."""

    def __init__(self, root, package_folder, name=None, network=None, hostname=None,
                 record=None):
        self.root = root
        self.package_folder = package_folder
        self.name = name
        self.network = network
        self.hostname = hostname
        self.record = record
        self.nspawn = None
        self.init = None
        self.uids = {}
        self.displays = {}

    def _control_groups(self):
        """The control groups of this machine's own, in both hierarchies; none without a
        name."""
        if not self.name:
            return []
        return [os.path.join(hierarchy, f"popnote-{self.name}")
                for hierarchy in CONTROL_GROUP_HIERARCHIES if os.path.isdir(hierarchy)]

    def _enter_control_groups(self):
        for group in self._control_groups():
            os.makedirs(group, exist_ok=True)
            with open(os.path.join(group, "cgroup.procs"), "w") as processes:
                processes.write(str(os.getpid()))
        _end_with_parent()

    def _start(self):
        self.launch()
        self.wait_until_up()

    def launch(self):
        """Starts the container. Several machines are launched from one thread, the one
        that stays: each ends with the thread that launched it."""
        network = (["--network-namespace-path", f"/run/netns/{self.network}"] if self.network
                   else ["--private-network"])
        options = [f"--hostname={self.hostname}"] if self.hostname else []
        if self.record:
            options.append(f"--bind={self.record}:{RECORD}")
        self.nspawn = subprocess.Popen(
            ["systemd-nspawn", "--quiet", "--boot", "--directory", self.root,
             "--register=no", "--keep-unit", "--console=passive", *network, *options,
             "--volatile=overlay", f"--bind-ro={E2E_FOLDER}:{TESTS}",
             f"--bind-ro={self.package_folder}:{PACKAGES}"],
            start_new_session=True, preexec_fn=self._enter_control_groups,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_until_up(self):
        """Waits until the launched machine has booted, and readies it for logins."""
        self.init = wait_for(self._find_init, BOOT_TIMEOUT)
        if not self.init:
            raise RuntimeError("the container did not start")
        # Until systemd has started inside, nothing answers there.
        if not wait_for(lambda: self._state() in ("running", "degraded"), BOOT_TIMEOUT, 0.5):
            raise RuntimeError(f"the booted system is {self._state() or 'not up'}")
        # The root file system's own host name would stay for every machine booted from it.
        if self.hostname:
            self.run("sh", "-c", 'echo "$0" > /etc/hostname && hostname "$0"', self.hostname)
        # A display manager's PAM service: it opens the session alone, as the user has
        # already been let in.
        self.run("sh", "-c", f"cat > /etc/pam.d/{DESKTOP_PAM_SERVICE}", input=(
            "auth required pam_permit.so\naccount required pam_permit.so\n"
            "session required pam_unix.so\nsession required pam_systemd.so\n"))

    def _state(self):
        return self.run("systemctl", "is-system-running", check=False).stdout.strip()

    def _find_init(self):
        if self.nspawn.poll() is not None:
            raise RuntimeError(f"systemd-nspawn ended with {self.nspawn.returncode}")
        return next((pid for pid in _descendants(self.nspawn.pid) if _is_init_of_container(pid)),
                    None)

    def _inside(self, command, user, env):
        """The command line that runs `command` inside, as root or as `user` (with a
        login's environment), with `env` besides."""
        environment = {"PATH": INSIDE_PATH, "LANG": "C.UTF-8"}
        prefix = []
        if user:
            environment.update(HOME=f"/home/{user}", USER=user, LOGNAME=user)
            prefix = ["runuser", "-u", user, "--"]
        environment.update(env or {})
        return ["nsenter", "-t", str(self.init), "-a", "env", "-i",
                *(f"{name}={value}" for name, value in environment.items()), *prefix, *command]

    def run(self, *command, user=None, env=None, input=None, check=True,
            timeout=COMMAND_TIMEOUT, text=True):
        """Runs `command` inside, as root or as `user` (with a login's environment and
        `env`), to its end; its completed process, with text output unless not `text`."""
        result = subprocess.run(self._inside(command, user, env), input=input,
                                capture_output=True, text=text, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} inside: exit code {result.returncode}: "
                               f"{result.stderr!r}")
        return result

    def start(self, *command, user=None, env=None, **options):
        """Starts `command` inside as run() does, without waiting for it: its Popen, with
        the `options` of one."""
        return subprocess.Popen(self._inside(command, user, env), **options)

    def close(self):
        if self.nspawn is None:
            return
        if self.nspawn.poll() is None and self.init:
            self.run("systemctl", "poweroff", "--no-block", check=False)
        try:
            self.nspawn.wait(timeout=POWER_OFF_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(self.nspawn.pid, signal.SIGKILL)
            self.nspawn.wait()
        self.nspawn = None
        _remove_empty_folders(self._control_groups() or NSPAWN_LEFTOVERS)

    def install(self, package_file):
        """Installs the package file, which lies in the package folder, with apt-get."""
        self.run("apt-get", "install", "--yes", "--quiet",
                 f"{PACKAGES}/{os.path.basename(package_file)}",
                 env={"DEBIAN_FRONTEND": "noninteractive"}, timeout=300)

    def has_ended(self):
        return self.nspawn is None or self.nspawn.poll() is not None

    # The users and their sessions.

    def add_user(self, name, *groups):
        self.run("adduser", "--quiet", "--disabled-password", "--gecos", "", name)
        for group in groups:
            self.run("adduser", "--quiet", name, group)
        self.uids[name] = int(self.run("id", "-u", name).stdout)
        return self.uids[name]

    def log_in_on_display(self, user, display):
        """Logs `user` in on a new X display of the user's, as a display manager does: an
        X11 session whose processes hold DISPLAY and XAUTHORITY, the cookie in the user's
        runtime folder, where only the user (and root) can read it."""
        desktop = (
            'export XAUTHORITY="$XDG_RUNTIME_DIR/Xauthority"; '
            f'xauth -q add {display} . "$(mcookie)"; '
            f'Xvfb {display} -auth "$XAUTHORITY" -nolisten tcp -noreset '
            '-screen 0 1024x768x24 2>/dev/null & exec sleep infinity')
        self.displays[user] = display
        self.run("systemd-run", "--quiet", f"--unit=desktop-{user}", "python3",
                 f"{TESTS}/pam_login.py", DESKTOP_PAM_SERVICE, user, "x11", display, "--", "sh",
                 "-c", desktop)
        if not wait_for(lambda: self.run("xdpyinfo", user=user, env=self.display_env(user),
                                         check=False).returncode == 0, BOOT_TIMEOUT):
            raise RuntimeError(f"{user}'s display {display} did not start")

    def log_in_on_wayland(self, user):
        """Logs `user` in as a display manager does for a Wayland desktop: a session of
        Type=wayland, with no X display, whose own process only waits. The desktop's
        compositor is the caller's to start, as the user's own unit, as GNOME and KDE start
        theirs under systemd: outside the session's scope."""
        sessions = len(self._sessions_of(user))
        self.run("systemd-run", "--quiet", f"--unit=desktop-{user}", "python3",
                 f"{TESTS}/pam_login.py", DESKTOP_PAM_SERVICE, user, "wayland", "", "--",
                 "sleep", "infinity")
        if not wait_for(lambda: len(self._sessions_of(user)) > sessions, BOOT_TIMEOUT):
            raise RuntimeError(f"{user}'s Wayland login made no session")

    def log_in_on_terminal(self, user, terminal=None):
        """Logs `user` in on a pseudo-terminal with login, as on a text console; what the
        terminal shows is kept in terminal_text(terminal), `terminal` being a name for this
        login (the user's name unless given). Nothing is typed on it."""
        terminal = terminal or user
        sessions = len(self._sessions_of(user))
        # login is exec'd by script's shell: started as its child, Debian 13's login stops
        # on SIGTTOU before it opens its session.
        self.run("systemd-run", "--quiet", f"--unit=terminal-{terminal}", "sh", "-c",
                 f'sleep infinity | script -q -f -c "exec login -f {user}" '
                 f'{self._terminal_log(terminal)}')
        if not wait_for(lambda: len(self._sessions_of(user)) > sessions, BOOT_TIMEOUT):
            raise RuntimeError(f"{user}'s text login made no session")

    def _sessions_of(self, user):
        """The login sessions of `user`, each as the columns of loginctl's table, which
        begin with the session's id, the user's id and name on both releases (Debian 13's
        has one more session for each user's manager)."""
        listed = self.run("loginctl", "list-sessions", "--no-legend").stdout
        return [columns for columns in map(str.split, listed.splitlines())
                if len(columns) > 2 and columns[1].isdigit() and columns[2] == user]

    @staticmethod
    def _terminal_log(terminal):
        return f"/run/terminal-{terminal}.log"

    def terminal_text(self, terminal):
        """What the terminal `terminal` has shown, as written to it: a box's lines end with
        CR LF, which the terminal's own line discipline then writes as CR CR LF."""
        return self.run("cat", self._terminal_log(terminal), text=False).stdout.decode(
            errors="replace")

    def display_env(self, user):
        runtime = f"/run/user/{self.uids[user]}"
        return {"DISPLAY": self.displays[user], "XAUTHORITY": f"{runtime}/Xauthority",
                "XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": f"unix:path={runtime}/bus"}

    # What a user sees, read back by a process of that user.

    def _user_program(self, user, *arguments, timeout=COMMAND_TIMEOUT):
        with open(os.path.join(E2E_FOLDER, "user_programs.py")) as program:
            return self.run("python3", "-", *arguments, user=user, env=self.display_env(user),
                            input=program.read(), timeout=timeout).stdout

    def dialogs(self, user, count=1, timeout=30):
        """The dialogs on `user`'s display, as user_programs.py reads them, once there are
        `count` of them, or all there are after `timeout` seconds."""
        return json.loads(self._user_program(user, "dialogs", str(count), str(timeout),
                                             timeout=timeout + COMMAND_TIMEOUT))

    def press(self, user, pid, button="OK"):
        self._user_program(user, "press", str(pid), button)

    def control_group(self, pid):
        """The unified control group of process `pid`; None once it has ended."""
        result = self.run("cat", f"/proc/{pid}/cgroup", check=False)
        if result.returncode != 0:
            return None
        return next(line[3:] for line in result.stdout.splitlines() if line.startswith("0::"))

    def is_running(self, pid):
        return self.run("kill", "-0", str(pid), check=False).returncode == 0

    def popnote_processes(self, user=None):
        """The processes of popnote and of its dialog program (of `user` alone, if given),
        each as pgrep -a lists it."""
        owner = ["-u", user] if user else []
        return self.run("pgrep", "-a", *owner, "^popnote(-dialog)?$",
                        check=False).stdout.splitlines()

    def process_status(self, pid, field):
        """A field of /proc/PID/status, such as "Uid"; None once the process has ended."""
        result = self.run("cat", f"/proc/{pid}/status", check=False)
        lines = [line.split(":", 1)[1].split() for line in result.stdout.splitlines()
                 if line.startswith(field + ":")]
        return lines[0] if result.returncode == 0 and lines else None

    def mapped_files(self, pid):
        """The files that process `pid` has mapped into its memory; None once it has
        ended."""
        maps = self.run("cat", f"/proc/{pid}/maps", check=False)
        if maps.returncode != 0:
            return None
        return {line.split(None, 5)[5] for line in maps.stdout.splitlines()
                if len(line.split()) == 6}

    def open_files(self, pid):
        """What each open descriptor of process `pid` leads to, by number; None once it has
        ended."""
        listed = self.run("sh", "-c", 'cd "/proc/$0/fd" && for fd in *; do '
                          'printf "%s %s\\n" "$fd" "$(readlink "$fd")"; done', str(pid),
                          check=False)
        if listed.returncode != 0:
            return None
        return {int(number): target for number, _, target in
                (line.partition(" ") for line in listed.stdout.splitlines()) if number.isdigit()}

    def writable_for(self, pid, folder):
        """Whether `folder` is on a file system that process `pid` sees mounted read-write,
        as its own mount table says."""
        mounts = self.run("cat", f"/proc/{pid}/mountinfo").stdout.splitlines()
        # The mount of the longest mount point that holds the folder.
        best = max((line.split() for line in mounts
                    if folder == line.split()[4] or folder.startswith(
                        line.split()[4].rstrip("/") + "/")), key=lambda fields: len(fields[4]))
        return "rw" in best[5].split(",")

    def environment(self, pid):
        environ = self.run("cat", f"/proc/{pid}/environ", text=False).stdout
        return dict(entry.decode().split("=", 1) for entry in environ.split(b"\0") if entry)

    def executable(self, pid):
        return self.run("readlink", f"/proc/{pid}/exe").stdout.strip()

    def units(self, *patterns):
        """The loaded units that match `patterns` and are not inactive."""
        listed = self.run("systemctl", "list-units", "--output=json", *patterns).stdout
        return [unit["unit"] for unit in json.loads(listed)]

    def set_ups_status(self, status):
        """What a simulated UPS (NUT's dummy-ups driver, reading /etc/nut/dummy.dev)
        reports: the file written whole and moved into place. The driver reads its file
        again only when the file's time changes, which it compares in whole seconds: each
        version gets a second of its own."""
        self.ups_status_time = max(int(time.time()), getattr(self, "ups_status_time", 0) + 1)
        self.run("sh", "-c", "cd /etc/nut && cat > dummy.new && chgrp nut dummy.new && "
                 f"chmod 640 dummy.new && touch -d @{self.ups_status_time} dummy.new && "
                 "mv dummy.new dummy.dev", input=f"ups.status: {status}\n")

    def processes_of(self, unit):
        """The names of the processes in `unit`'s control group."""
        listed = self.run(
            "sh", "-c", f"grep -l '^0::/system.slice/{unit}$' /proc/[0-9]*/cgroup | "
            "sed 's|/cgroup$|/comm|' | xargs -r cat", check=False).stdout
        return set(listed.split())

    def journal(self, unit):
        return self.run("journalctl", "--quiet", "-o", "cat", "-u", unit).stdout


# Run inside as a user: starts popnote COUNT times without a display, each held at a FIFO
# until all are let go together, and prints, as JSON, each one's seconds from then to its
# end and its exit code; the message of caller N is "MESSAGE N".
CALLERS_AT_ONCE = """
import json, os, sys, threading, time
count, message, fifo = int(sys.argv[1]), sys.argv[2], "/tmp/popnote-callers"
os.mkfifo(fifo)
held = 'read go < "$1"; exec /usr/bin/popnote "/M:$2 $0" /I:48'
pids = [os.posix_spawn("/bin/sh", ["sh", "-c", held, str(number), fifo, message],
                       os.environ) for number in range(count)]
time.sleep(2)  # until each waits at the FIFO
ends = {}
def wait_for_all():
    for _ in pids:
        pid, status = os.wait()
        ends[pid] = (time.monotonic(), os.waitstatus_to_exitcode(status))
waiter = threading.Thread(target=wait_for_all)
waiter.start()
start = time.monotonic()
open(fifo, "w").close()
waiter.join()
os.unlink(fifo)
print(json.dumps([(ends[pid][0] - start, ends[pid][1]) for pid in pids]))
"""


def callers_at_once(system, user, count, message):
    """Runs popnote as `user` `count` times at once, as CALLERS_AT_ONCE does; each caller's
    seconds to its end, and its exit code."""
    return json.loads(system.run("python3", "-c", CALLERS_AT_ONCE, str(count), message,
                                 user=user, timeout=COMMAND_TIMEOUT * 3).stdout)


# Run inside: counts, every 10 ms until its standard input ends, the processes in the
# control group of the unit that its argument names, and prints the most it counted.
COUNT_PROCESSES = """
import select, sys
with open("/proc/self/mountinfo") as mounts:
    root = next(line.split()[4] for line in mounts if " - cgroup2 " in line)
processes, most = f"{root}/system.slice/{sys.argv[1]}/cgroup.procs", 0
while not select.select([sys.stdin], [], [], 0.01)[0]:
    try:
        with open(processes) as listed:
            most = max(most, len(listed.read().split()))
    except OSError:
        pass
print(most, flush=True)
"""


class ProcessCount:
    """The most processes seen at once in a unit of `system` while the `with` block runs."""

    def __init__(self, system, unit):
        self.counter = subprocess.Popen(
            ["nsenter", "-t", str(system.init), "-a", "env", "-i", f"PATH={INSIDE_PATH}",
             "python3", "-c", COUNT_PROCESSES, unit],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.most = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.most = int(self.counter.communicate(timeout=COMMAND_TIMEOUT)[0])


def time_of(action):
    """The seconds `action` takes, and what it returns."""
    start = time.monotonic()
    result = action()
    return time.monotonic() - start, result
