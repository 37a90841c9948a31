"""The crash report of the Windows program under Wine: the hidden test start
(tvpanel.exe --crash-for-test) faults in a thread of its own after the
startup; the report (text and minidump) must be in runner\\crash\\, and the
next start must name it in its activity log."""

import re

from harness import wait_until
from texts import language_text


def test_a_crash_leaves_a_report_that_the_next_start_names(stage):
    bundle = stage.bundle("tvcrash")
    crashed = stage.panel(bundle, args=("--crash-for-test",))
    try:
        code = crashed.process.wait(timeout=120)
    finally:
        stage.panels.remove(crashed)
    assert code != 0, "the test start ended normally"

    folder = bundle.file("runner/crash")
    reports = sorted(folder.glob("crash-*.txt"))
    assert len(reports) == 1, "no report in runner\\crash: %s" % sorted(p.name for p in folder.iterdir())
    # As written: Python would turn its CR LF into LF.
    with reports[0].open(encoding="utf-8", newline="") as text:
        report = text.read()
    assert "\r\n" in report
    assert re.search(r"^tvpanel \d+\.\d+\.\d+ \(64-bit, Windows\)\r$", report, re.M), report
    assert re.search(r"^Exception: 0xC0000005 \(access violation\) at 0x[0-9A-F]{16}\r$", report, re.M), report
    assert "Writing 0x0000000000000000" in report, report
    # The last lines of the activity log, with their time.
    assert re.search(r"^    \d{4}-\d\d-\d\d \d\d:\d\d:\d\d 控制面板 ", report, re.M), report
    dump = reports[0].with_suffix(".dmp")
    assert "Minidump: %s" % dump.name in report, report
    assert dump.read_bytes()[:4] == b"MDMP", "the minidump is no minidump"

    panel = stage.panel(bundle)
    notice = language_text("zh_cn", "message", "panelCrashed").split("%s")[0]
    panel.wait_log(notice, 60)
    assert "%s\\runner\\crash\\%s" % (bundle.windows.rstrip("\\"), reports[0].name) in panel.log_text()
    assert not (folder / "pending.txt").exists()
    # The kept log of the day holds the notice too.
    kept = wait_until(lambda: [p for p in bundle.file("runner/logs").glob("panel-*.log")
                               if reports[0].name in p.read_text(encoding="utf-8")], 10,
                      "the kept log does not name the report")
    assert kept
    panel.close()
