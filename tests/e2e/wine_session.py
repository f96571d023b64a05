"""Runs Windows programs under Wine on a virtual display, for the end-to-end tests.

One session holds an X server, a Wine prefix and a running wineserver; the tests start
Popnote through launch.exe, which gives it an exact command line, reads back the boxes it
shows and presses OK on each.
"""

import os
import re
import struct
import subprocess
import tempfile

# One relay trace line, "0110:Call user32.MessageBoxA(00000000,...) ret=00416420", with
# the time in seconds in front ("3610.675:0110:Call ...") when timestamps are traced.
_CALL = re.compile(
    r"^(?:(\d+\.\d+):)?[0-9a-f]+:Call (\w+)\.(\w+)\((.*)\) ret=([0-9a-f]{8})$")


def _hex_text(value):
    return bytes.fromhex(value)


class RunResult:
    """What launch.exe saw of one run: the boxes, the exit code and the run's time span."""

    def __init__(self, result_text, trace, image_range):
        self.boxes = []
        self.exit_code = None
        self.timed_out = False
        self.started = None
        self.ended = None
        self.calls = []  # (module.function, arguments, seconds or None), in call order
        for line in trace.splitlines():
            match = _CALL.match(line)
            if match and int(match.group(5), 16) in image_range:
                seconds = float(match.group(1)) if match.group(1) else None
                self.calls.append((match.group(2).lower() + "." + match.group(3),
                                   match.group(4), seconds))
        for line in result_text.splitlines():
            key, _, value = line.partition("=")
            if key == "box":
                self.boxes.append({"buttons": []})
            elif key in ("caption", "text"):
                self.boxes[-1][key] = _hex_text(value)
            elif key == "icon":
                self.boxes[-1]["icon"] = value == "1"
            elif key == "button":
                number, _, label = value.partition(" label=")
                self.boxes[-1]["buttons"].append((int(number), _hex_text(label)))
            elif key == "exit_code":
                self.exit_code = int(value)
            elif key == "timeout":
                self.timed_out = True
            elif key in ("started", "ended"):
                setattr(self, key, value)
            elif key == "create_process_error":
                raise RuntimeError("CreateProcessA failed with error " + value)

    def traced_calls(self, function):
        """The argument lists of the calls of `function` (e.g. "user32.MessageBoxA") made
        from the program's own code, in order."""
        module, _, name = function.partition(".")
        wanted = module.lower() + "." + name
        return [arguments for called, arguments, _ in self.calls if called == wanted]

    def traced_order(self):
        """The short names of the traced calls made from the program's own code."""
        return [name.split(".")[1] for name, _, _ in self.calls]


def image_range(program):
    """The addresses that the program's image occupies when loaded at its preferred base."""
    with open(program, "rb") as image:
        header = image.read(4096)
    pe_offset = struct.unpack_from("<I", header, 0x3C)[0]
    optional = pe_offset + 24
    base = struct.unpack_from("<I", header, optional + 28)[0]
    size = struct.unpack_from("<I", header, optional + 56)[0]
    return range(base, base + size)


class WineSession:
    def __init__(self, work_dir, launcher):
        self.work_dir = os.path.abspath(work_dir)
        self.launcher = launcher
        os.makedirs(self.work_dir, exist_ok=True)
        self.prefix = os.path.join(self.work_dir, "prefix")
        self.env = dict(os.environ)
        self.env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all",
                         "WINEDLLOVERRIDES": "mscoree,mshtml="})
        self._xvfb = None
        self._relay_include = None
        # Wine rewrites the user's regional settings whenever a process starts under
        # another locale than the last one, so every command runs under the last test's.
        self._lang = "en_US.UTF-8"

    def __enter__(self):
        self._start_display()
        os.makedirs(self.prefix, exist_ok=True)
        self._log = open(os.path.join(self.work_dir, "wineserver.log"), "wb")
        self._start_server()
        if not os.path.isdir(os.path.join(self.prefix, "drive_c")):
            self._wine(["wineboot", "-i"], timeout=1800)
        return self

    def __exit__(self, *exc):
        self._stop_server()
        self._log.close()
        if self._xvfb:
            self._xvfb.terminate()
            self._xvfb.wait()

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def _start_server(self):
        # A persistent server, started with its output in a file: Wine's service processes
        # inherit the output of the command that starts the server and keep it open.
        # Fails harmlessly when a server for the prefix is already running.
        subprocess.run(["wineserver", "-p"], env=self.env, stdout=self._log,
                       stderr=subprocess.STDOUT)

    def _stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    def _wine(self, arguments, env=None, timeout=300, stderr_path=os.devnull):
        """Runs one Wine command and returns its exit code. Where Wine runs under QEMU,
        the wineserver now and then crashes and the next command waits for it forever:
        a command that overruns its time is run once more, under a new server."""
        if env is None:
            env = dict(self.env)
            env["LANG"] = env["LC_ALL"] = self._lang
        for attempt in range(2):
            with open(os.devnull, "wb") as out, open(stderr_path, "wb") as err:
                try:
                    return subprocess.run(["wine"] + arguments, env=env, stdout=out,
                                          stderr=err, timeout=timeout).returncode
                except subprocess.TimeoutExpired:
                    if attempt == 1:
                        raise
            self._stop_server()
            self._start_server()

    def set_registry(self, key, name, value, kind="REG_SZ"):
        self._wine(["reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"])

    def delete_registry(self, key, name):
        self._wine(["reg", "delete", key, "/v", name, "/f"])

    def import_registry(self, reg_text):
        """Imports a .reg file given as text, written in UTF-16 so any character survives."""
        path = os.path.join(self.work_dir, "import.reg")
        with open(path, "wb") as out:
            out.write(b"\xff\xfe" + reg_text.replace("\n", "\r\n").encode("utf-16-le"))
        self._wine(["regedit", "/S", "Z:" + path.replace("/", "\\")])

    def run(self, program, command_line, lang="en_US.UTF-8", trace=None, timestamps=False,
            utf16=False):
        """Runs `program` with the raw bytes `command_line` under locale `lang`; with
        `utf16`, the bytes are UTF-16LE text that Windows turns into the locale's code page.

        `trace` names functions (e.g. ["user32.MessageBoxA"]) whose calls are recorded
        with their arguments, and with the time of each call if `timestamps` is set."""
        with tempfile.TemporaryDirectory(dir=self.work_dir) as scratch:
            line_path = os.path.join(scratch, "command_line")
            result_path = os.path.join(scratch, "result")
            trace_path = os.path.join(scratch, "trace")
            with open(line_path, "wb") as out:
                out.write(command_line)
            self._lang = lang
            env = dict(self.env)
            env["LANG"] = env["LC_ALL"] = lang
            if trace:
                if trace != self._relay_include:
                    self.set_registry(r"HKCU\Software\Wine\Debug", "RelayInclude",
                                      ";".join(trace))
                    self._relay_include = trace
                env["WINEDEBUG"] = "-all,+relay" + (",+timestamp" if timestamps else "")
            options = ["--utf-16"] if utf16 else []
            self._wine([self.launcher, *options, program, line_path, result_path], env=env,
                       stderr_path=trace_path)
            with open(result_path, "rb") as result:
                result_text = result.read().decode("ascii")
            with open(trace_path, "rb") as traced:
                trace_text = traced.read().decode("latin-1")
            return RunResult(result_text, trace_text, image_range(program))
