"""Login sessions as sd-login (libsystemd) sees them without logind: the records that
logind keeps in /run/systemd (sessions/ID, users/UID, seats/NAME), written in its own
format, and the cgroup scopes by which sd-login finds the session of a process.

The records are written as logind writes them, whole into a hidden file that is then
renamed, with each session's reference FIFO beside its record.
"""

import os
import time
from dataclasses import dataclass

SESSIONS = "/run/systemd/sessions"
USERS = "/run/systemd/users"
SEATS = "/run/systemd/seats"
HEADER = "# This is private data. Do not parse.\n"
GRAPHICAL_TYPES = ("x11", "wayland", "mir")
SLICE_PREFIX = "popnote-e2e-"


@dataclass(frozen=True)
class Session:
    id: str  # such as "2" or "c1"
    user: object  # login_machine.TestUser
    type: str  # x11, wayland, tty, unspecified
    session_class: str = "user"  # user, greeter, lock-screen, background
    state: str = "active"  # active, online, closing
    display: str = None  # an X11 session's display, such as ":0"
    tty: str = None  # such as "pts/3" or "tty2"
    seat: str = None  # such as "seat0"
    vtnr: int = 0
    remote: bool = False
    remote_host: str = None
    service: str = None  # the PAM service, such as "gdm-password" or "sshd"
    leader: int = None  # the process id of the session's leader


def _timestamps():
    return (f"REALTIME={time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000}\n"
            f"MONOTONIC={time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000}\n")


def _write(path, text):
    directory, name = os.path.split(path)
    os.makedirs(directory, 0o755, exist_ok=True)
    temporary = os.path.join(directory, ".#" + name)
    with open(temporary, "w") as record:
        record.write(text)
    os.chmod(temporary, 0o644)
    os.rename(temporary, path)


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


class SessionRecords:
    """The sessions on the machine. Each change rewrites the records of the users and
    seats involved, which logind derives from the sessions."""

    def __init__(self):
        self.sessions = {}

    def add(self, session):
        """Adds `session`, or replaces the session of the same id."""
        replaced = self.sessions.get(session.id)
        self.sessions[session.id] = session
        fifo = os.path.join(SESSIONS, session.id + ".ref")
        if not os.path.exists(fifo):
            os.makedirs(SESSIONS, 0o755, exist_ok=True)
            os.mkfifo(fifo, 0o600)
        self._rewrite({session, replaced} - {None})

    def remove(self, session_id):
        session = self.sessions.pop(session_id)
        _remove(os.path.join(SESSIONS, session_id))
        _remove(os.path.join(SESSIONS, session_id + ".ref"))
        self._rewrite({session})

    def clear(self):
        for session_id in list(self.sessions):
            self.remove(session_id)

    def _rewrite(self, changed):
        for session in self.sessions.values():
            _write(os.path.join(SESSIONS, session.id), self._session_record(session))
        for uid in {session.user.uid for session in changed}:
            self._write_user(uid)
        for seat in {session.seat for session in changed} - {None}:
            self._write_seat(seat)

    def _of_user(self, uid):
        return [session for session in self.sessions.values() if session.user.uid == uid]

    def _display_session(self, uid):
        """The session that logind names as the user's display: the first open user
        session, a graphical one before any other."""
        candidates = [session for session in self._of_user(uid)
                      if session.session_class == "user" and session.state != "closing"]
        graphical = [session for session in candidates if session.type in GRAPHICAL_TYPES]
        return (graphical or candidates or [None])[0]

    def _session_record(self, session):
        display_session = self._display_session(session.user.uid)
        lines = [
            HEADER,
            f"UID={session.user.uid}\n",
            f"USER={session.user.name}\n",
            f"ACTIVE={int(session.state == 'active')}\n",
            f"IS_DISPLAY={int(display_session is session)}\n",
            f"STATE={session.state}\n",
            f"REMOTE={int(session.remote)}\n",
            f"TYPE={session.type}\n",
            f"ORIGINAL_TYPE={session.type}\n",
            f"CLASS={session.session_class}\n",
            f"SCOPE=session-{session.id}.scope\n",
            f"FIFO={SESSIONS}/{session.id}.ref\n",
        ]
        if session.seat:
            lines.append(f"SEAT={session.seat}\n")
        if session.tty:
            lines.append(f"TTY={session.tty}\nTTY_VALIDITY=from-pam\n")
        if session.display:
            lines.append(f"DISPLAY={session.display}\n")
        if session.remote_host:
            lines.append(f"REMOTE_HOST={session.remote_host}\n")
        if session.service:
            lines.append(f"SERVICE={session.service}\n")
        lines.append(f"VTNR={session.vtnr}\n" if session.vtnr else "POSITION=0\n")
        if session.leader:
            lines.append(f"LEADER={session.leader}\n")
        lines.append(_timestamps())
        return "".join(lines)

    def _write_user(self, uid):
        sessions = self._of_user(uid)
        path = os.path.join(USERS, str(uid))
        if not sessions:
            _remove(path)
            return
        active = [session for session in sessions if session.state == "active"]
        online = [session for session in sessions if session.state != "closing"]
        state = "active" if active else "online" if online else "closing"
        display_session = self._display_session(uid)

        def ids(chosen):
            return " ".join(session.id for session in chosen)

        def seats(chosen):
            return " ".join(session.seat for session in chosen if session.seat)

        _write(path, "".join([
            HEADER,
            f"NAME={sessions[0].user.name}\n",
            f"STATE={state}\n",
            "STOPPING=no\n",
            f"RUNTIME=/run/user/{uid}\n",
            f"DISPLAY={display_session.id}\n" if display_session else "",
            _timestamps(),
            f"SESSIONS={ids(sessions)}\n",
            f"SEATS={seats(sessions)}\n",
            f"ACTIVE_SESSIONS={ids(active)}\n",
            f"ONLINE_SESSIONS={ids(online)}\n",
            f"ACTIVE_SEATS={seats(active)}\n",
            f"ONLINE_SEATS={seats(online)}\n",
        ]))

    def _write_seat(self, seat):
        sessions = [session for session in self.sessions.values() if session.seat == seat]
        active = [session for session in sessions if session.state == "active"]
        lines = [
            HEADER,
            f"IS_SEAT0={int(seat == 'seat0')}\n",
            "CAN_MULTI_SESSION=1\n",
            f"CAN_TTY={int(seat == 'seat0')}\n",
            "CAN_GRAPHICAL=1\n",
        ]
        if active:
            lines.append(f"ACTIVE={active[0].id}\nACTIVE_UID={active[0].user.uid}\n")
        lines.append(f"SESSIONS={' '.join(session.id for session in sessions)}\n")
        lines.append(f"UIDS={' '.join(str(session.user.uid) for session in sessions)}\n")
        _write(os.path.join(SEATS, seat), "".join(lines))


def _cgroup2_mount():
    with open("/proc/self/mountinfo") as mounts:
        for line in mounts:
            fields, _, filesystem = line.partition(" - ")
            if filesystem.split()[0] == "cgroup2":
                return fields.split()[4]
    raise RuntimeError("no cgroup v2 hierarchy is mounted, where sd-login finds sessions")


class SessionScopes:
    """The cgroups of the sessions' scopes, user.slice/user-UID.slice/session-ID.scope, in
    the cgroup v2 hierarchy (/sys/fs/cgroup, or /sys/fs/cgroup/unified beside the v1
    ones). They are made under a slice of this machine's own, as cgroups are shared with
    the rest of the system; sd-login reads a session's scope from below any slices."""

    def __init__(self):
        self.root = None
        self.slice = None

    def add(self, pid, session):
        if not self.slice:
            self.root = _cgroup2_mount()
            _remove_abandoned_slices(self.root)
            self.slice = os.path.join(self.root, f"{SLICE_PREFIX}{os.getpid()}.slice")
        scope = os.path.join(self.slice, "user.slice", f"user-{session.user.uid}.slice",
                             f"session-{session.id}.scope")
        os.makedirs(scope, exist_ok=True)
        with open(os.path.join(scope, "cgroup.procs"), "w") as processes:
            processes.write(str(pid))

    def remove(self):
        """Removes the scopes, moving any process still in one back to the root."""
        if not self.slice:
            return
        for directory in _bottom_up(self.slice):
            with open(os.path.join(directory, "cgroup.procs")) as processes:
                for pid in processes.read().split():
                    with open(os.path.join(self.root, "cgroup.procs"), "w") as root:
                        root.write(pid)
            os.rmdir(directory)
        self.slice = None


def _bottom_up(tree):
    return sorted((directory for directory, _, _ in os.walk(tree)), key=len, reverse=True)


def _remove_abandoned_slices(root):
    """Removes the empty slices of machines whose test process was killed."""
    for name in os.listdir(root):
        if name.startswith(SLICE_PREFIX) and not os.path.exists(
                "/proc/" + name[len(SLICE_PREFIX):-len(".slice")]):
            try:
                for directory in _bottom_up(os.path.join(root, name)):
                    os.rmdir(directory)
            except OSError:  # a process is still in it
                pass
