"""The launch benchmark (scripts/bench-launch.sh): from the start of the
program to its shown main window, tvpanel.exe on a fresh test bundle against
Wine's own notepad in the same prefix, five times each, alternately. Prints
both medians and their ratio; asserts nothing about the times.

The window counts as there when it is visible and its thread answers a
message (SendMessageTimeout from the driver inside the prefix): by then the
first paint has been dispatched. Both programs are measured the same way."""

import os
import statistics
import time

from harness import wait_until

ROUNDS = int(os.environ.get("TV_BENCH_ROUNDS", "5"))
POLL = 0.01


def _first_window(driver, window_class, process, known):
    """A new visible window of the class whose thread answers, or None."""
    if process.poll() is not None:
        raise AssertionError("the program ended before its window showed (exit code %s)" % process.returncode)
    for window in driver.find(window_class):
        if window.handle in known:
            continue
        try:
            if window.answers(2000)[0]:
                return window
        except AssertionError:  # gone meanwhile
            pass
    return None


def _launch(prefix, driver, program, window_class, cwd=None):
    """Seconds from the start to the answering window, and the window with its process."""
    known = {w.handle for w in driver.find(window_class)}
    start = time.monotonic()
    process = prefix.start_program(program, cwd=cwd)
    window = wait_until(lambda: _first_window(driver, window_class, process, known), 60,
                        "%s showed no window" % program, interval=POLL)
    return time.monotonic() - start, window, process


def test_launch_against_notepad(stage, prefix, tvdrive, capsys):
    bundle = stage.bundle("tvbench")
    panel_times, notepad_times = [], []
    for _ in range(ROUNDS):
        took, window, process = _launch(prefix, tvdrive, bundle.exe("tvpanel.exe"), "kMainWindowClass",
                                        cwd=bundle.path)
        panel_times.append(took)
        # Closed once its startup has ended (a close meanwhile would ask).
        wait_until(lambda: bundle.windows in window.text("kIdMemoMessager"), 60, "the panel's startup did not end")
        time.sleep(0.5)
        window.close()
        process.wait(timeout=30)

        took, window, process = _launch(prefix, tvdrive, "notepad", "Notepad")
        notepad_times.append(took)
        window.close()
        process.wait(timeout=30)

    panel, notepad = statistics.median(panel_times), statistics.median(notepad_times)
    with capsys.disabled():
        print("\nlaunch to answering window, %d runs each, alternately" % ROUNDS)
        print("  tvpanel.exe: median %.2f s  (%s)" % (panel, " ".join("%.2f" % t for t in panel_times)))
        print("  notepad.exe: median %.2f s  (%s)" % (notepad, " ".join("%.2f" % t for t in notepad_times)))
        print("  ratio tvpanel/notepad: %.2fx" % (panel / notepad))
