"""A panel process on a test bundle: the real tvpanel.exe (driven by the
shared tvdrive.exe) or the view test's program (which serves the driver
itself from inside the panel's process)."""

import subprocess
import time

from driver import IDYES, MESSAGE_BOX_CLASS, MESSAGE_BOX_TEXT, Driver, DriverError
from harness import wait_until
from texts import language_text

VIEW_TEST_PROGRAM = "tvpanel_viewtest.exe"


class Panel:
    def __init__(self, prefix, bundle, program, log, driver=None, args=(), env=None):
        """program: the file name in the bundle's root; driver: the driver to
        use for a real panel (the view test's program brings its own)."""
        self.prefix = prefix
        self.bundle = bundle
        self.program = program
        self.log = log
        self.args = args
        self.env = env
        self.inside = program == VIEW_TEST_PROGRAM
        self.driver = driver
        self.process = None
        self._main = None

    def start(self):
        self._main = None
        self.process = self.prefix.start_program(self.bundle.exe(self.program), *self.args, cwd=self.bundle.path,
                                                 log=self.log, env=self.env, pipes=self.inside)
        if self.inside:
            self.driver = Driver(self.process, self.program)
        return self

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def main(self, timeout=90):
        """The panel's main window, once shown."""
        if self._main is None or not self._main.exists():
            if self.inside:
                # The view test's driver starts once the window is shown.
                self._main = self.driver.main_window(timeout)
            else:
                # Another bundle's panel may be up too: this one's log names
                # its folder (written before the window is shown).
                self._main = wait_until(self._own_window, timeout,
                                        "no main window of the panel on %s" % self.bundle.windows)
        return self._main

    def _own_window(self):
        for window in self.driver.find("kMainWindowClass"):
            try:
                if self.bundle.windows in window.text("kIdMemoMessager"):
                    return window
            except DriverError:  # gone meanwhile
                pass
        return None

    def pid(self):
        return self.main().pid()

    def log_text(self):
        return self.main().text("kIdMemoMessager").replace("\r", "")

    def wait_log(self, part, timeout=60):
        """Waits until the activity log shows `part`."""
        seen = {}

        def shown():
            seen["log"] = self.log_text()
            return part in seen["log"]

        try:
            wait_until(shown, timeout, "the activity log does not show %r" % part, interval=0.25)
        except AssertionError as error:
            raise AssertionError("%s; its last lines:\n%s" % (error, "\n".join(seen["log"].splitlines()[-15:])))

    def _gone(self):
        if self.inside:
            # The program ends only after its driver: it waits for our end of it.
            return not self._main.exists()
        return not self.alive()

    def _exit_code(self, timeout):
        if self.inside:
            return self.driver.close(timeout)
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %d s" % (self.program, timeout))

    def close(self, timeout=30):
        """WM_CLOSE to the main window; the program's exit code."""
        self.main().close()
        wait_until(self._gone, timeout, "the panel did not close", interval=0.2)
        return self._exit_code(timeout)

    def close_with_keys(self, xserver, timeout=30):
        """Alt+F4, as a user closes the window; the program's exit code. When
        the last command is still finishing, the panel asks whether to wait
        for it: the user says yes. A command that ends before the answer
        withdraws the question (perhaps before it is seen) and the close goes
        on; should the window stay all the same, the user presses Alt+F4
        again."""
        pid = self.pid()
        question = language_text(self.bundle.settings().get("language", "zh_cn"), "message", "waitForWork")
        pressed = time.monotonic()
        xserver.key("alt+F4")

        def gone_or_asked():
            nonlocal pressed
            if self._gone():
                return True
            boxes = self.driver.find(MESSAGE_BOX_CLASS, pid)
            for box in boxes:
                try:
                    if question in box.text(MESSAGE_BOX_TEXT):
                        xserver.click(*box.center(IDYES))
                        pressed = time.monotonic()
                except DriverError:
                    pass  # the box has just closed
            # Pressed again only long after the last press: a box that is slow to
            # appear must not receive it.
            if not boxes and time.monotonic() - pressed > 20 and self._main.exists():
                pressed = time.monotonic()
                xserver.key("alt+F4")
            return False

        wait_until(gone_or_asked, timeout, "the panel did not end after Alt+F4", interval=0.2)
        return self._exit_code(timeout)

    def stop(self, timeout=30):
        """Ends the panel, whatever it shows: its dialogs are closed, a question
        is answered yes, its window is closed; after the time-out it is killed.
        (A killed panel leaves its handles with Wine's service manager for a
        while, and a service cannot go before they do.)"""
        try:
            if self.alive():
                main = self.main(timeout=5)
                pid = main.pid()

                asked = []

                def closed():
                    if self._gone():
                        return True
                    boxes = self.driver.find(MESSAGE_BOX_CLASS, pid)
                    dialogs = [w for c in ("kInputBoxClass", "kPortDialogClass", "kAuthDialogClass")
                               for w in self.driver.find(c, pid)]
                    for window in boxes:
                        window.answer(IDYES)
                    for window in dialogs:
                        window.close()
                    if not boxes and not dialogs and not asked:
                        main.close()
                        asked.append(True)
                    return False

                wait_until(closed, timeout, "the panel does not close", interval=0.5)
                self._exit_code(timeout)
        except AssertionError as error:
            print("---- %s on %s is killed: %s" % (self.program, self.bundle.path.name, error))
        if self.alive():
            self.process.kill()
            self.process.wait(timeout=10)
        if self.inside and self.driver:
            try:
                self.driver.close(timeout=5)
            except AssertionError:
                pass
