"""A machine with people logged in, seen only by the test that builds it.

Entering a LoginMachine moves the test's process (root) into a mount namespace of its own,
with a fresh /run and a private copy of /etc, so that the users, groups, login session
records, runtime folders and sockets it makes are seen only by the test and the processes
it starts. A package's unpacked files can be laid over the system there too, so that a
test runs the package's own programs at their installed paths. On top of that it has two
test users, their desktops (user_desktop), the session records that sd-login reads
(session_records), the processes of those sessions and their terminals.

Every process it starts runs in a process group of its own and ends with the test's
process; all of them are ended when the machine ends, also when a test fails.
"""

import contextlib
import ctypes
import grp
import os
import pwd
import select
import shutil
import signal
import subprocess
import termios
from dataclasses import dataclass

from desktop_session import StartedInWith, _end_with_parent, wait_for
from session_records import SessionRecords, SessionScopes
from user_desktop import UserDesktop, login_environment

# The test users, made when missing; their homes are private to the machine.
TEST_USER_NAMES = ("popnote-ann", "popnote-bob")

# Where the machine keeps what its own view needs: the layers laid over the system's
# folders and the test users' homes.
MACHINE_STATE = "/run/popnote-e2e"
SETTLE = 0.3  # the pause after which a terminal's writer is taken to have finished
STOP_TIMEOUT = 5

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 0x40000


@dataclass(frozen=True)
class TestUser:
    name: str
    uid: int
    gid: int
    home: str


@dataclass(frozen=True)
class Identity:
    """The credentials of a process, each as the set of the values it holds, so that
    one set with one member means the process has wholly become that user."""
    uids: frozenset  # real, effective, saved and file-system user ids
    gids: frozenset
    groups: frozenset  # supplementary groups


def process_status(pid):
    """The fields of the kernel's status of process `pid`, by name, as text."""
    with open(f"/proc/{pid}/status") as status:
        return {name: value.strip() for name, _, value in
                (line.partition(":") for line in status)}


def child_processes(parent, condition):
    """The ids of the running children of process `parent` whose status (process_status)
    meets `condition`."""
    found = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            status = process_status(name)
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(status["PPid"]) == parent and condition(status):
            found.append(int(name))
    return found


def process_identity(pid):
    status = process_status(pid)

    def ids(name):
        return frozenset(map(int, status[name].split()))

    return Identity(ids("Uid"), ids("Gid"), ids("Groups"))


def process_environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        entries = environ.read().split(b"\0")
    return dict(entry.decode(errors="replace").partition("=")[::2] for entry in entries
                if entry)


def _libc_call(name, *arguments):
    libc = ctypes.CDLL(None, use_errno=True)
    if getattr(libc, name)(*arguments) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}: {os.strerror(error)}")


def _mount(source, target, fs_type=None, flags=0, options=None):
    _libc_call("mount", source.encode(), target.encode(), fs_type and fs_type.encode(), flags,
               options and options.encode())


class PrivateView:
    """The test process's own mount namespace: a fresh tmpfs over /run, /etc as a layer
    over the system's (so that useradd and groupadd work there and change nothing
    outside), and a package's folders laid over the system's."""

    def __init__(self):
        self.original = None
        self.directory = None

    def enter(self, package_root=None):
        # A namespace is changed for the calling thread only, so every thread would have to
        # follow; the kernel refuses while another thread shares the process's file system.
        if len(os.listdir("/proc/self/task")) > 1:
            raise RuntimeError("a LoginMachine must be entered before the test starts threads")
        self.directory = os.getcwd()
        self.original = os.open("/proc/self/ns/mnt", os.O_RDONLY | os.O_CLOEXEC)
        _libc_call("unshare", CLONE_NEWNS)
        # Without this, mounts made here would spread back to the machine's namespace.
        _mount("none", "/", flags=MS_REC | MS_PRIVATE)
        _mount("tmpfs", "/run", "tmpfs", options="mode=0755")
        os.makedirs(MACHINE_STATE)
        tree = self._package_tree(package_root) if package_root else None
        package_folders = set(os.listdir(tree)) if tree else set()
        # /etc always, for the users and groups; the package's folders where it has any.
        for folder in sorted({"etc"} | package_folders):
            lower = [os.path.join(tree, folder)] if folder in package_folders else []
            self._lay_over("/" + folder, lower)

    @staticmethod
    def _package_tree(package_root):
        """The package's files, copied to where they land on this system: on a system
        with merged /usr, a unit in lib/systemd/system is in /usr/lib/systemd/system."""
        tree = os.path.join(MACHINE_STATE, "package")
        for entry in os.listdir(package_root):
            target = os.path.relpath(os.path.realpath("/" + entry), "/")
            shutil.copytree(os.path.join(package_root, entry), os.path.join(tree, target),
                            symlinks=True, dirs_exist_ok=True)
        return tree

    @staticmethod
    def _lay_over(folder, lower_layers):
        layer = os.path.join(MACHINE_STATE, "layers", folder.strip("/"))
        os.makedirs(f"{layer}/upper")
        os.makedirs(f"{layer}/work")
        lower = ":".join([*lower_layers, folder])
        _mount("overlay", folder, "overlay",
               options=f"lowerdir={lower},upperdir={layer}/upper,workdir={layer}/work")

    def leave(self):
        if self.original is None:
            return
        # Threads that read from the machine's processes end soon after them.
        if not wait_for(lambda: len(os.listdir("/proc/self/task")) == 1, STOP_TIMEOUT):
            raise RuntimeError("the test's threads outlived its LoginMachine, whose mount "
                               "namespace the test's process cannot leave while they run")
        _libc_call("setns", self.original, CLONE_NEWNS)
        os.close(self.original)
        self.original = None
        # Joining a namespace moves the process to its root folder.
        os.chdir(self.directory)


class Terminal:
    """A pseudo-terminal as a login leaves it for its user: the slave, named `name` (such
    as "pts/3") in a session record, belongs to the user and group tty with mode 0620.
    Its output is raw, so the master reads exactly the bytes written to it."""

    def __init__(self, user):
        self.master, self.slave = os.openpty()
        path = os.ttyname(self.slave)
        self.name = os.path.relpath(path, "/dev")
        os.chown(path, user.uid, grp.getgrnam("tty").gr_gid)
        os.chmod(path, 0o620)
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)

    def take(self, timeout):
        """The bytes written to the terminal: the first within `timeout` seconds, and
        those after them up to a pause of SETTLE seconds; b"" when nothing came."""
        taken = b""
        wait = timeout
        while select.select([self.master], [], [], wait)[0]:
            taken += os.read(self.master, 65536)
            wait = SETTLE
        return taken

    def stop_output(self):
        """Stops the terminal's output, as Ctrl-S does: it takes no more text, so a
        writer blocks, or with O_NONBLOCK gets EAGAIN."""
        termios.tcflow(self.slave, termios.TCOOFF)

    def resume_output(self):
        """Lets a stopped terminal take text again, as Ctrl-Q does."""
        termios.tcflow(self.slave, termios.TCOON)

    def close(self):
        os.close(self.slave)
        os.close(self.master)


class LoginMachine(StartedInWith):
    def __init__(self, package_root=None):
        self.package_root = package_root
        self.view = PrivateView()
        self.processes = []
        self.terminals = []
        self.desktops = {}
        self.users = []
        self.sessions = None
        self.scopes = None

    def _start(self):
        self.view.enter(self.package_root)
        os.makedirs("/run/user", 0o755)
        # sd_booted(): the machine runs systemd, as one with logind does.
        os.makedirs("/run/systemd/system")
        homes = os.path.join(MACHINE_STATE, "home")
        os.makedirs(homes)
        self.users = [self._user(name, homes) for name in TEST_USER_NAMES]
        self.sessions = SessionRecords()
        self.scopes = SessionScopes()

    @staticmethod
    def _user(name, homes):
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            _run_tool(["useradd", "--create-home", "--base-dir", homes, "--user-group",
                       "--shell", "/bin/sh", name])
            entry = pwd.getpwnam(name)
        return TestUser(name, entry.pw_uid, entry.pw_gid, entry.pw_dir)

    def add_user(self, name):
        """A user of the machine's own beside the test users, in no group but their own."""
        return self._user(name, os.path.join(MACHINE_STATE, "home"))

    def make_group(self, group):
        """The id of `group`, made when missing."""
        _run_tool(["groupadd", "--force", group])
        return grp.getgrnam(group).gr_gid

    def add_to_group(self, user, group):
        """Adds `user` to `group`, which must exist; processes started for the user from
        now on have it."""
        _run_tool(["usermod", "--append", "--groups", group, user.name])

    def start(self, command, user=None, env=None, **options):
        """Starts `command` as `user` (root when None) with exactly the environment `env`
        (by default a login's: PATH, HOME, USER, LOGNAME, LANG), in the user's home."""
        if env is None:
            env = login_environment(user)
        if user:
            options.setdefault("cwd", user.home)
            options.update(user=user.uid, group=user.gid,
                           extra_groups=os.getgrouplist(user.name, user.gid))
        process = subprocess.Popen(command, env=env, start_new_session=True,
                                   preexec_fn=_end_with_parent, **options)
        self.processes.append(process)
        return process

    def end(self, process):
        """Ends `process`, started with start(), and what it started."""
        _end_processes([process])
        self.processes.remove(process)

    def desktop(self, user):
        """The user's desktop: runtime folder and session bus, made on first use; its
        displays are added with add_display()."""
        if user.name not in self.desktops:
            self.desktops[user.name] = UserDesktop(self, user)
        return self.desktops[user.name]

    def terminal(self, user):
        terminal = Terminal(user)
        self.terminals.append(terminal)
        return terminal

    def put_in_scope(self, pid, session):
        """Moves process `pid` into the cgroup of `session`'s scope, where sd-login finds
        the session of a process."""
        self.scopes.add(pid, session)

    @contextlib.contextmanager
    def stopped_display(self):
        """Stops the machine's X server (it has one) for the time of the block: its clients
        wait, as on a frozen display, and carry on once it goes on."""
        server, = [process for process in self.processes if process.args[0] == "Xvfb"]
        os.kill(server.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(server.pid, signal.SIGCONT)

    def close(self):
        _end_processes(self.processes)
        self.processes = []
        for terminal in self.terminals:
            terminal.close()
        self.terminals = []
        if self.scopes:
            self.scopes.remove()
        self.view.leave()


def _run_tool(command):
    subprocess.run(command, check=True, capture_output=True, timeout=STOP_TIMEOUT)


def _end_processes(processes):
    # Also the groups whose first process has ended: what it started may still run there.
    for process in reversed(processes):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for process in processes:
        try:
            process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=STOP_TIMEOUT)
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()
