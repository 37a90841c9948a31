"""The pieces of the runs under Wine: a private X server, a Wine prefix with
its persistent server, mouse and keys through the X server, and explicit
waits. The fixtures of conftest.py put them together; tests use them through
the fixtures."""

import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


class WaitTimeout(AssertionError):
    pass


class ScError(AssertionError):
    pass


def wait_until(condition, timeout, what, interval=0.1):
    """Asks condition() until it gives something true, and returns that; fails
    with `what` when the time-out (seconds) passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout("%s (waited %g s)" % (what, timeout))
        time.sleep(interval)


def settle(get, want, timeout=30, interval=0.1):
    """Asks get() until it gives `want` or the time-out passes, and returns its
    last value, for an assert that shows the difference."""
    deadline = time.monotonic() + timeout
    while True:
        value = get()
        if value == want or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def port_open(port, host="127.0.0.1"):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex((host, port)) == 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, is_open, timeout=60):
    wait_until(lambda: port_open(port) == is_open, timeout,
               "port %d %s" % (port, "does not answer" if is_open else "still answers"), interval=0.2)


class XServer:
    """A private Xvfb: it picks a free display number itself (-displayfd), so
    parallel runs never share one."""

    def __init__(self, size="1280x900"):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def run(self, *argv, timeout=30):
        return subprocess.run(list(argv), env=self.env(), check=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, capture_output=True)

    def click(self, x, y):
        """A left click with the real mouse; the pointer then leaves, so that
        no control shows a hover highlight in later pictures."""
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1", "mousemove", "0", "0")

    def key(self, *keys):
        """Key presses ("alt+F4", "ctrl+u", "Tab") to the window with the focus."""
        self.run("xdotool", "key", *keys)

    def grab(self, rect=None):
        """The screen, or the rectangle (left, top, right, bottom), as PNG bytes."""
        crop = []
        if rect:
            left, top, right, bottom = rect
            crop = ["-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage"]
        return self.run("import", "-window", "root", *crop, "png:-").stdout

    def colours(self, rect):
        """How many different colours the rectangle (left, top, right, bottom) shows."""
        picture = self.grab(rect)
        counted = subprocess.run(["convert", "png:-", "-format", "%k", "info:"], input=picture, check=True,
                                 capture_output=True, timeout=30)
        return int(counted.stdout)

    def screenshot(self, path, rect=None, timeout=5):
        """Saves a picture once two grabs in a row are the same (the window has
        painted); after the time-out, the last grab."""
        last = self.grab(rect)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            current = self.grab(rect)
            if current == last:
                break
            last = current
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        Path(path).write_bytes(last)
        return Path(path)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)


def wine_loader():
    """The 64-bit Wine loader: it runs 64-bit and (with wine32) 32-bit programs."""
    for candidate in (shutil.which("wine64"), "/usr/lib/wine/wine64", shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise RuntimeError("no Wine loader (wine64) found: scripts/install-deps.sh --windows installs it")


def wine32_installed():
    """Debian's i386 Wine, which runs the 32-bit programs: installed, and a
    32-bit program can run at all (a kernel without 32-bit support refuses
    the i386 loader with "Exec format error")."""
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "wine32:i386"],
                            capture_output=True, text=True).stdout
    if status != "install ok installed":
        return False
    try:
        return subprocess.run(["/usr/lib/wine/wine", "--version"], capture_output=True, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


# The prefix's settings, in one registry file for one regedit run.
PREFIX_SETTINGS = r"""Windows Registry Editor Version 5.00

; Chinese text needs a font with CJK glyphs behind the default dialog fonts.
[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Tahoma"="Noto Sans CJK SC"
"MS Shell Dlg"="Noto Sans CJK SC"
"MS Shell Dlg 2"="Noto Sans CJK SC"

; Wine's default scheme has a near-white hot-tracking colour (links would be
; barely visible); Windows' own default is this blue.
[HKEY_CURRENT_USER\Control Panel\Colors]
"HotTrackingColor"="0 102 204"

; No window manager runs on the test display: Wine draws the frames and title
; bars itself and gives the focus.
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"
"""


class Prefix:
    """A 64-bit Wine prefix whose server stays up (wineserver -p) until stop(),
    so that its service manager and services live between the commands."""

    # Our sc.exe instead of Wine's (which prints nothing for a missing service
    # and has no qc); no Mono or Gecko installers.
    DLL_OVERRIDES = "sc.exe=n;mscoree,mshtml="

    def __init__(self, path, display=None):
        """display: the X server's (":5"); without it, the environment's DISPLAY."""
        self.path = Path(path)
        self.display = display
        self.loader = wine_loader()
        self.drive_c = self.path / "drive_c"

    def env(self, **extra):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        env.pop("WINESERVER", None)
        # A test's own overrides (a planted DLL) come on top of the prefix's.
        overrides = self.DLL_OVERRIDES
        if "WINEDLLOVERRIDES" in extra:
            overrides += ";" + extra.pop("WINEDLLOVERRIDES")
        env.update(WINEPREFIX=str(self.path), WINEDEBUG="-all", WINEARCH="win64", WINEDLLOVERRIDES=overrides)
        env.update(extra)
        return env

    def _quiet(self, argv, timeout, check=True):
        # Nothing of a Wine session may hold a pipe of ours: its processes
        # outlive the command.
        return subprocess.run(argv, env=self.env(), timeout=timeout, check=check, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self):
        """Sets the prefix up when it is new, then starts the session that
        stays until stop()."""
        if not (self.path / "system.reg").exists():
            self.path.mkdir(parents=True, exist_ok=True)
            self._quiet([self.loader, "wineboot", "--init"], timeout=300, check=False)
            # The set-up's session ends first: a persistent server started
            # beside it would get a second service manager that answers in turn.
            self._quiet(["wineserver", "-w"], timeout=120)
            if not (self.path / "system.reg").exists():
                raise RuntimeError("wineboot --init made no prefix in %s" % self.path)
        else:
            # A session of an earlier run of ours may still be up.
            self.stop()
        self._quiet(["wineserver", "-p"], timeout=60)
        self._quiet([self.loader, "wineboot"], timeout=120)
        settings = self.path / "tv-settings.reg"
        settings.write_text(PREFIX_SETTINGS, encoding="utf-8")
        self._quiet([self.loader, "regedit", "/S", str(settings)], timeout=60)
        # The caption buttons are glyphs of Wine's Marlett font (Debian's
        # fonts-wine), which Wine finds only in the prefix's font folder.
        marlett = Path("/usr/share/wine/fonts/marlett.ttf")
        if marlett.exists():
            shutil.copy(marlett, self.drive_c / "windows/Fonts/marlett.ttf")
        # Right after the set-up the service manager may still call its
        # database locked.
        def answers():
            out = self.net("start")
            return out.strip() and "locked" not in out

        wait_until(answers, 60, "Wine's service manager does not answer", interval=0.5)

    def stop(self):
        for argv in (["wineserver", "-k"], ["wineserver", "-w"]):
            try:
                self._quiet(argv, timeout=30, check=False)
            except subprocess.TimeoutExpired:
                pass

    def install_system_tool(self, exe64, exe32=None):
        """A stand-in for a system tool in the system folders (64-bit programs
        look in system32, 32-bit ones in syswow64)."""
        for folder, exe in (("system32", exe64), ("syswow64", exe32)):
            target = self.drive_c / "windows" / folder
            if exe and target.is_dir():
                target_file = target / Path(exe).name
                target_file.unlink(missing_ok=True)
                shutil.copy(exe, target_file)

    def set_dpi(self, dpi):
        """The screen's DPI for programs started afterwards (96 is 100 %)."""
        self.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f", check=True)

    def windows_path(self, path):
        """C:\\... for a path inside drive_c, Z:\\... for any other."""
        path = Path(path).resolve()
        try:
            return "C:\\" + str(path.relative_to(self.drive_c.resolve())).replace("/", "\\")
        except ValueError:
            return "Z:" + str(path).replace("/", "\\")

    def run(self, program, *args, timeout=60, check=False, cwd=None):
        """Runs a Windows program (a name in the system folder or a Windows
        path) to its end; its output as text, CR LF kept."""
        result = subprocess.run([self.loader, program, *args], env=self.env(), timeout=timeout, cwd=cwd,
                                stdin=subprocess.DEVNULL, capture_output=True)
        result.stdout = result.stdout.decode("utf-8", "replace")
        result.stderr = result.stderr.decode("utf-8", "replace")
        if check and result.returncode != 0:
            raise AssertionError("%s %s: exit code %d\n%s%s" % (program, " ".join(args), result.returncode,
                                                                result.stdout, result.stderr))
        return result

    def start_program(self, program, *args, cwd=None, log=None, env=None, pipes=False):
        """Starts a Windows program and returns its process. With pipes its
        standard input and output are ours (the window driver)."""
        output = open(log, "ab") if log else subprocess.DEVNULL
        try:
            return subprocess.Popen([self.loader, program, *args], env=self.env(**(env or {})), cwd=cwd,
                                    stdin=subprocess.PIPE if pipes else subprocess.DEVNULL,
                                    stdout=subprocess.PIPE if pipes else output, stderr=output)
        finally:
            if log:
                output.close()

    # ------------------------------------------------------------ services

    def sc(self, *args):
        """sc's output (its exit code is the error number; tests read the text)."""
        result = self.run("sc", *args)
        return result.stdout + result.stderr

    def net(self, *args, timeout=90):
        result = self.run("net", *args, timeout=timeout)
        return result.stdout + result.stderr

    def service_state(self, name):
        """RUNNING, STOPPED, START_PENDING...; None for a service that is not
        registered. Any other answer of sc (Wine may fail to start a program
        now and then) is an error the waits below ask again after."""
        out = self.sc("query", name)
        for line in out.splitlines():
            fields = line.split()
            if fields[:1] == ["STATE"] and len(fields) >= 4:
                return fields[3]
        if "FAILED 1060" in out:
            return None
        raise ScError("sc query %s: %r" % (name, out))

    def _wait_state(self, name, settled, timeout, what):
        seen = {}

        def done():
            try:
                seen["state"] = self.service_state(name)
            except ScError as error:
                seen["error"] = error
                return False
            return settled(seen["state"])

        try:
            wait_until(done, timeout, what, interval=0.2)
        except WaitTimeout as error:
            raise WaitTimeout("%s; last answer: %s" % (error, seen.get("error", seen.get("state"))))
        return seen["state"]

    def wait_service_state(self, name, state, timeout=60):
        """Waits out a pending state, as the panel does, then expects `state`."""
        seen = self._wait_state(name, lambda s: s is None or not s.endswith("PENDING"), timeout,
                                "sc query %s stays pending" % name)
        assert seen == state, "sc query %s: state %s, expected %s" % (name, seen, state)

    def wait_service_gone(self, name, timeout=60):
        self._wait_state(name, lambda s: s is None, timeout, "%s is still registered" % name)

    def remove_service(self, name, timeout=30):
        """Stops and deletes a service; False when it is still registered after
        the time-out (the handles of a killed program keep it with Wine's
        service manager until the session starts anew)."""
        try:
            if self.service_state(name) is None:
                return True
        except ScError:
            pass
        self.net("stop", name, timeout=60)
        self.sc("delete", name)
        try:
            self.wait_service_gone(name, timeout)
        except WaitTimeout:
            return False
        return True

    def restart(self):
        """A new session: the service manager forgets the handles of killed programs."""
        self.stop()
        self.start()

    def processes(self, *names):
        """Our Linux process ids of this prefix's programs with these .exe names."""
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace").lower()
                environ = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if any(name.lower() in command for name in names) and \
                    ("WINEPREFIX=%s" % self.path).encode() in environ:
                found.append(int(entry.name))
        return found


if __name__ == "__main__":
    # scripts/lib-wine.sh: a prefix with the settings above whose session
    # stays up until "wineserver -k":  harness.py prefix DIR
    import sys

    if len(sys.argv) != 3 or sys.argv[1] != "prefix":
        sys.exit("usage: harness.py prefix DIR")
    Prefix(sys.argv[2]).start()
