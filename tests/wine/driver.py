"""The window driver: asks a helper inside the Wine prefix (tests/wine/Driver.h,
served by tvdrive.exe beside the panel or by tvpanel_viewtest.exe inside it)
about the panel's windows, and posts the messages of clicks and menu choices.
Controls are named as in src/ui/win32/Ids.h (ids.py reads it)."""

import os
import select
from collections import namedtuple
import subprocess
import time

from harness import wait_until
from ids import IDS

# Windows' own numbers (winuser.h).
WM_CLOSE = 0x0010
WM_CHAR = 0x0102
WM_COMMAND = 0x0111
WM_SYSCOMMAND = 0x0112
WM_LBUTTONUP = 0x0202
WM_RBUTTONUP = 0x0205
BM_CLICK = 0x00F5
SC_MINIMIZE = 0xF020
ES_PASSWORD = 0x0020
SS_TYPEMASK = 0x001F
SS_ENDELLIPSIS = 0x4000
IDYES = 6
MESSAGE_BOX_CLASS = "#32770"
MESSAGE_BOX_TEXT = 0xFFFF  # the id of a message box's text


# The roles a screen reader is told (oleacc.h).
ROLE_NAMES = {0x0A: "client", 0x29: "static text", 0x2A: "text", 0x2B: "push button", 0x2C: "check button",
              0x34: "spin button"}


class DriverError(AssertionError):
    pass


class ControlLayout(namedtuple("ControlLayout", "id cls style width height text_width text_height")):
    """A child control: its client size and its text's extent in its font."""


class Layout(namedtuple("Layout", "title_width title_room title_height bar_height dpi check_size controls")):
    """A window's title against its title bar, and its controls."""


def _escape(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def _unescape(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            i += 1
            c = {"t": "\t", "n": "\n", "r": "\r"}.get(value[i], value[i])
        out.append(c)
        i += 1
    return "".join(out)


def _control(control):
    return "" if control is None else str(control if isinstance(control, int) else IDS.control(control))


class Driver:
    def __init__(self, process, name):
        """process: the driver's program, or a function that starts it (then
        restart() can start it anew, after the prefix's session has)."""
        self.start = process if callable(process) else None
        self.process = process() if callable(process) else process
        self.name = name
        self._pending = b""

    def restart(self):
        self.close()
        self.process = self.start()
        self._pending = b""

    def ask(self, *request, timeout=30):
        """Sends one request and returns the answer's values."""
        if self.process.poll() is not None:
            raise DriverError("%s has ended (exit code %s)" % (self.name, self.process.returncode))
        self.process.stdin.write(("\t".join(_escape(a) for a in request) + "\n").encode("utf-8"))
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            line, newline, rest = self._pending.partition(b"\n")
            if newline:
                self._pending = rest
                fields = line.decode("utf-8").rstrip("\r").split("\t")
                if fields[0] == "@@ok":
                    return [_unescape(f) for f in fields[1:]]
                if fields[0] == "@@error":
                    raise DriverError("%s: %s" % (" ".join(map(str, request)), _unescape(fields[1])))
                continue  # anything else the program printed
            left = deadline - time.monotonic()
            ready = select.select([self.process.stdout], [], [], max(left, 0))[0]
            if not ready:
                raise DriverError("%s gave no answer to %r within %d s" % (self.name, request, timeout))
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise DriverError("%s ended while asked %r" % (self.name, request))
            self._pending += chunk

    def close(self, timeout=30):
        """Ends the driver (its input ends) and waits for its program."""
        if self.process.stdin and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
            raise DriverError("%s did not end within %d s of its input's end" % (self.name, timeout))

    # ------------------------------------------------------------ windows

    def find(self, window_class, pid=0):
        """The visible top-level windows of a class ("kPortDialogClass" from
        Ids.h, or a class name such as "#32770"), of one process if given."""
        name = IDS.window_class(window_class) if window_class.startswith("k") else window_class
        return [Window(self, int(h)) for h in self.ask("find", name, pid)]

    def window(self, window_class, timeout=30, pid=0):
        """Waits for a visible window of the class and returns it."""
        return wait_until(lambda: (self.find(window_class, pid) or [None])[0], timeout,
                          "no window of class %s appeared" % window_class)

    def main_window(self, timeout=90):
        return self.window("kMainWindowClass", timeout)

    def foreground(self):
        return int(self.ask("foreground")[0])

    def message_box(self, pid, timeout=30):
        """The next message box of process pid."""
        return self.window(MESSAGE_BOX_CLASS, timeout, pid)

    def popup(self, pid):
        """The entries of the open pop-up menu of process pid: [(caption, greyed)]
        (only from inside the panel's process)."""
        values = self.ask("popup", pid)
        return [(values[i], values[i + 1] == "1") for i in range(0, len(values), 2)]


class Window:
    def __init__(self, driver, handle):
        self.driver = driver
        self.handle = handle

    def __repr__(self):
        return "Window(%d)" % self.handle

    def __eq__(self, other):
        return isinstance(other, Window) and other.handle == self.handle

    def _ask(self, verb, control=None, *rest):
        return self.driver.ask(verb, self.handle, _control(control), *rest)

    def exists(self):
        return self.driver.ask("exists", self.handle) == ["1"]

    def pid(self):
        return int(self._ask("pid")[0])

    def text(self, control=None):
        return self._ask("text", control)[0]

    def set_text(self, control, text):
        self._ask("settext", control, text)

    def enabled(self, control=None):
        return self._ask("enabled", control) == ["1"]

    def visible(self, control=None):
        return self._ask("visible", control) == ["1"]

    def wait_closed(self, timeout, what):
        """Waits until the window is gone or hidden (a dialog ends hidden);
        what: the assertion's text after the time-out."""
        wait_until(lambda: not self.exists() or not self.visible(), timeout, what)

    def iconic(self):
        return self._ask("iconic") == ["1"]

    def answers(self, limit_ms):
        """(answered, milliseconds): whether the window's thread took a
        message (SendMessageTimeout) within limit_ms."""
        answered, took = self._ask("answers", None, limit_ms)
        return answered == "1", int(took)

    def checked(self, control=None):
        return self._ask("checked", control) == ["1"]

    def style(self, control=None):
        return int(self._ask("style", control)[0])

    def rect(self, control=None):
        """left, top, right, bottom on the screen."""
        return tuple(int(v) for v in self._ask("rect", control))

    def center(self, control=None):
        left, top, right, bottom = self.rect(control)
        return (left + right) // 2, (top + bottom) // 2

    def focus(self):
        """The control id of the window that has the keyboard focus in this
        window's thread (0 when it has no id)."""
        return int(self._ask("focus")[1])

    def post(self, message, wparam=0, lparam=0, control=None):
        self._ask("post", control, message, wparam, lparam)

    def click(self, control):
        """A click as the button's own message (BM_CLICK); for a click with
        the real mouse, XServer.click at center(control)."""
        self.post(BM_CLICK, control=control)

    def command(self, entry):
        """Chooses a menu entry by its name ("MenuItem2")."""
        self.post(WM_COMMAND, IDS.menu(entry))

    def close(self):
        self.post(WM_CLOSE)

    def answer(self, button):
        """Answers a dialog or message box with a button id (IDOK, IDYES...)."""
        self.post(WM_COMMAND, IDS.control(button) if isinstance(button, str) else button)

    def menu(self, entry):
        """(caption without the shortcut, ticked, greyed) of a menu entry
        (only from inside the panel's process)."""
        caption, checked, grayed = self._ask("menu", IDS.menu(entry))
        return caption.split("\t")[0], checked == "1", grayed == "1"

    def menubar(self, position):
        return self._ask("menubar", position)[0]

    def menu_handle(self):
        """The window's menu bar (only from inside the panel's process)."""
        return self._ask("menuhandle")[0]

    def menu_rows(self):
        """How many rows the menu bar takes (only from inside the panel's process)."""
        return int(self._ask("menurows")[0])

    def accessible(self, control=None):
        """(name, role) as a screen reader gets them (oleacc); role is one of ROLES' values."""
        name, role = self._ask("accessible", control)
        return name, ROLE_NAMES.get(int(role), role) if role else ""

    def tooltip(self, control):
        """The text the window's tooltip shows for control (only from inside the panel's process)."""
        return self._ask("tooltip", control)[0]

    def layout(self):
        """The window's title against its title bar and each visible child's
        text against its rectangle, as measured inside the prefix."""
        values = self._ask("layout")
        title_width, room, title_height, bar = (int(v) for v in values[0].split(","))
        controls = []
        for value in values[3:]:
            fields = value.split(",")
            controls.append(ControlLayout(int(fields[0]), fields[1], *(int(f) for f in fields[2:])))
        return Layout(title_width, room, title_height, bar, int(values[1]), int(values[2]), controls)
