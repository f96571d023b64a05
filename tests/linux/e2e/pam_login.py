"""Logs a user in through PAM as a display manager does, so that logind makes a real login
session of the type and display given, and runs the session's program as that user in it
until the program ends; then closes the session.

    pam_login.py SERVICE USER TYPE DISPLAY -- COMMAND...

pam_systemd takes the session's type from XDG_SESSION_TYPE in PAM's environment and its
display from the PAM item PAM_XDISPLAY, which no ready-made PAM client here sets. DISPLAY
may be empty. It runs as root, inside the booted system.
"""

import ctypes
import os
import pwd
import sys

PAM_SUCCESS = 0
PAM_CONV_ERR = 19
PAM_TTY = 3
PAM_XDISPLAY = 11

libpam = ctypes.CDLL("libpam.so.0")
CONVERSE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_void_p)


class PamConversation(ctypes.Structure):
    _fields_ = [("conv", CONVERSE), ("appdata_ptr", ctypes.c_void_p)]


libpam.pam_start.argtypes = [ctypes.c_char_p, ctypes.c_char_p,
                             ctypes.POINTER(PamConversation), ctypes.POINTER(ctypes.c_void_p)]
libpam.pam_set_item.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
libpam.pam_putenv.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
libpam.pam_open_session.argtypes = [ctypes.c_void_p, ctypes.c_int]
libpam.pam_close_session.argtypes = [ctypes.c_void_p, ctypes.c_int]
libpam.pam_end.argtypes = [ctypes.c_void_p, ctypes.c_int]
libpam.pam_getenvlist.argtypes = [ctypes.c_void_p]
libpam.pam_getenvlist.restype = ctypes.POINTER(ctypes.c_char_p)
libpam.pam_strerror.argtypes = [ctypes.c_void_p, ctypes.c_int]
libpam.pam_strerror.restype = ctypes.c_char_p


def _no_conversation(count, messages, responses, data):
    """The session's modules have nothing to ask a display manager's user here."""
    return PAM_CONV_ERR


def check(handle, result, what):
    if result != PAM_SUCCESS:
        sys.exit(f"pam_login: {what}: {libpam.pam_strerror(handle, result).decode()}")


def pam_environment(handle):
    variables = libpam.pam_getenvlist(handle)
    found = {}
    index = 0
    while variables[index]:
        name, _, value = variables[index].decode().partition("=")
        found[name] = value
        index += 1
    return found


def run_as(user, env, command):
    pid = os.fork()
    if pid == 0:
        os.initgroups(user.pw_name, user.pw_gid)
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
        os.chdir(user.pw_dir)
        os.execvpe(command[0], command, env)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


def main(service, user_name, session_type, display, separator, *command):
    if separator != "--" or not command:
        sys.exit(__doc__)
    user = pwd.getpwnam(user_name)
    conversation = PamConversation(CONVERSE(_no_conversation), None)
    handle = ctypes.c_void_p()
    check(handle, libpam.pam_start(service.encode(), user_name.encode(),
                                   ctypes.byref(conversation), ctypes.byref(handle)),
          "pam_start")
    if display:
        check(handle, libpam.pam_set_item(handle, PAM_XDISPLAY, display.encode()), "display")
        check(handle, libpam.pam_set_item(handle, PAM_TTY, display.encode()), "tty")
    for variable in (f"XDG_SESSION_TYPE={session_type}", "XDG_SESSION_CLASS=user"):
        check(handle, libpam.pam_putenv(handle, variable.encode()), "pam_putenv")
    check(handle, libpam.pam_open_session(handle, 0), "pam_open_session")
    env = pam_environment(handle)
    env.update(HOME=user.pw_dir, USER=user_name, LOGNAME=user_name, SHELL=user.pw_shell,
               PATH="/usr/local/bin:/usr/bin:/bin", LANG="C.UTF-8")
    if display:
        env["DISPLAY"] = display
    code = run_as(user, env, list(command))
    libpam.pam_close_session(handle, 0)
    libpam.pam_end(handle, PAM_SUCCESS)
    sys.exit(code)


if __name__ == "__main__":
    main(*sys.argv[1:])
