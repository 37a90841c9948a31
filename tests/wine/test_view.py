"""The Win32 view under Wine: the real program with the window driver inside
its process (tvpanel_viewtest.exe) on a Windows test bundle whose services
really run under Wine's service manager. Captions in the three languages,
Start clicked with the real mouse, both dialogs with refused and saved
input, the prompts, the language switch, the tray and Stop; for the 64-bit
and (where Debian's wine32 is installed) the 32-bit build."""

import re
import shutil

import pytest

from driver import ES_PASSWORD, SC_MINIMIZE, WM_CHAR, WM_LBUTTONUP, WM_SYSCOMMAND
from harness import ROOT, free_port, port_open, settle, wait_until, wine32_installed
from ids import IDS
from texts import expected, plain

# Traditional Chinese once: its captions are the longest Chinese ones.
RUNS = [("win64", "zh_cn"), ("win64", "en"), ("win64", "zh_tw"), ("win32", "zh_cn"), ("win32", "en")]
OTHER = {"en": "zh_cn", "zh_cn": "en", "zh_tw": "en"}
LANGUAGE_ENTRY = {"zh_cn": "MenuItemZhcn", "zh_tw": "MenuItemZhtw", "en": "MenuItemEn"}


@pytest.fixture
def runnable_arch(arch):
    if arch == "win32" and not wine32_installed():
        pytest.skip("32-bit Windows programs cannot run here (Debian's i386 Wine missing, or a kernel without 32-bit support): the 32-bit tvpanel.exe is built but not run")
    return arch


@pytest.fixture
def shots(request, work, arch):
    """Saves a picture of a window as win32-NAME; with --screenshots the 64-bit
    ones renew docs/screenshots/."""
    renew = request.config.getoption("--screenshots") and arch == "win64"

    def shoot(xserver, window, name):
        picture = xserver.screenshot(work / "shots" / ("win32-%s-%s.png" % (name, arch)), window.rect())
        if renew:
            shutil.copy(picture, ROOT / "docs/screenshots" / ("win32-%s.png" % name))

    return shoot


def main_texts(main, t):
    """Everything of the main window that shows a text or a state."""
    texts = {name: plain(main.text(name)) for name in ("ButtonRun", "ButtonVisit", "ButtonStop", "ButtonTvOffical",
                                                         "apacheAuthToggle")}
    texts.update(
        window=main.text(),
        # The label shows the account after its caption.
        label_caption=main.text("apacheAuthLabel").startswith(t["labelPrefix"]),
        links_enabled=main.enabled("copyAuthPassword") and main.enabled("apacheAuthChangeBtn"),
        run_enabled=main.enabled("ButtonRun"), stop_enabled=main.enabled("ButtonStop"),
        visit_enabled=main.enabled("ButtonVisit"),
        port_entry=plain(main.menu("MenuItem2")[0]), exit_entry=plain(main.menu("MenuItemExit")[0]),
        # The command entry is hidden at debug mode 0: the bar starts with "Services".
        first_menu=plain(main.menubar(0)),
        ticked={language: main.menu(entry)[1] for language, entry in LANGUAGE_ENTRY.items()},
    )
    return texts


def check_main_texts(main, t, language, running):
    want = {
        "ButtonRun": t["running"] if running else t["start"], "ButtonVisit": t["visit"],
        "ButtonStop": t["stop"] if running else t["stopped"], "ButtonTvOffical": t["official"],
        "apacheAuthToggle": t["toggle"], "window": t["title"], "label_caption": True,
        "links_enabled": True, "run_enabled": not running, "stop_enabled": running, "visit_enabled": running,
        "port_entry": t["configPort"], "exit_entry": t["exit"], "first_menu": t["service"],
        "ticked": {other: other == language for other in LANGUAGE_ENTRY},
    }
    # A posted update may come a moment after the state it follows.
    assert settle(lambda: main_texts(main, t), want) == want, "the main window [%s, %s]" % (
        language, "running" if running else "stopped")


def answer_message_box(panel, button="IDOK"):
    """The text of the panel's message box, which is then answered."""
    box = panel.driver.message_box(panel.pid())
    text = box.text(0xFFFF)
    box.answer(button)
    box.wait_closed(10, "the message box stays open")
    return text


@pytest.mark.parametrize("arch,language", RUNS, ids=["%s-%s" % run for run in RUNS])
def test_view(request, runnable_arch, arch, language, stage, xserver, prefix, builds, shots):
    t = expected(language, builds.version())
    # The pictures of the README show the same ports each time they are renewed.
    ports = [p if request.config.getoption("--screenshots") and not port_open(p) else None for p in (18080, 13306)]
    bundle = stage.bundle("tvview_%s_%s" % (arch, language), arch, ("tvpanel.exe", "tvpanel_viewtest.exe"),
                          language=language, apache_port=ports[0], mysql_port=ports[1])
    panel = stage.panel(bundle, "tvpanel_viewtest.exe")
    main = panel.main()

    check_main_texts(main, t, language, running=False)
    panel.wait_log(bundle.windows)  # the log names the bundle's folder

    # The real mouse clicks Start, after the picture of the stopped window.
    shots(xserver, main, "main-%s-stopped" % language)
    xserver.click(*main.center("ButtonRun"))

    # The start flow ends with the weak database password check: the plain
    # prompt proposes a new password; cancelling keeps the old one.
    prompt = panel.driver.window("kInputBoxClass", 90)
    assert prompt.text() == t["weakPasswordCaption"]
    assert not prompt.style("kIdInputEdit") & ES_PASSWORD, "the proposal is shown in plain view"
    # Its form only: passwords stay out of the test output.
    assert re.fullmatch(r"[A-Za-z0-9]{10,}", prompt.text("kIdInputEdit")), "a proposal of ten or more letters and digits"
    assert prompt.text("IDCANCEL") == t["cancel"]
    prompt.click("IDCANCEL")
    wait_until(lambda: main.enabled("ButtonStop"), 60, "the window does not reach the running state")
    panel.wait_log(t["startedFragment"])
    check_main_texts(main, t, language, running=True)
    # Start, clicked, disabled itself: the keyboard went on to Stop.
    assert settle(main.focus, IDS.control("ButtonStop")) == IDS.control("ButtonStop"), \
        "the keyboard is not on Stop after a Start"
    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_state(service, "RUNNING")
    shots(xserver, main, "main-%s-running" % language)

    port_dialog(panel, main, t, language, bundle, xserver, shots)
    account_dialog(panel, main, t, language, bundle, xserver, shots)

    # The database password entry asks in a masked prompt.
    main.command("MenuItemConfirmMysqlPassword")
    masked = panel.driver.window("kInputBoxClass")
    assert masked.text("kIdInputPrompt") == t["newPasswordTip"]
    assert masked.style("kIdInputEdit") & ES_PASSWORD, "the entry is masked"
    masked.click("IDCANCEL")
    masked.wait_closed(20, "cancel does not close the prompt")

    switch_language(panel, main, OTHER[language], builds.version())
    tray(main)

    # Stop, pressed with the keyboard, returns to the stopped state and the
    # keyboard to Start; then the window closes.
    # (The dialogs and the tray gave the keyboard back where it was.) The
    # key presses go to the X window that has the input focus: the window
    # restored from the tray is in front once Wine says so. A real click on
    # the tray icon gives the program the right to come to the front; the
    # posted one gives none, and on a busy machine Wine may leave the window
    # behind: then the user's click on its title bar brings it.
    if settle(panel.driver.foreground, main.handle) != main.handle:
        left, top, right, _ = main.rect()
        xserver.click((left + right) // 2, top + 8)
    wait_until(lambda: panel.driver.foreground() == main.handle, 10, "the restored window is not in front")
    assert settle(main.focus, IDS.control("ButtonStop")) == IDS.control("ButtonStop"), \
        "the keyboard is not back on Stop after the dialogs and the tray"
    xserver.key("space")
    wait_until(lambda: main.enabled("ButtonRun"), 60, "Stop does not return to the stopped state")
    assert settle(main.focus, IDS.control("ButtonRun")) == IDS.control("ButtonRun"), \
        "the keyboard is not on Start after a Stop"
    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_state(service, "STOPPED")
    assert panel.close() == 0, "the program's exit code"


def port_dialog(panel, main, t, language, bundle, xserver, shots):
    """Opened from the menu, refuses an empty field naming it, saves good
    values at once."""
    main.command("MenuItem2")
    port = panel.driver.window("kPortDialogClass")
    assert {"caption": port.text(), "label": plain(port.text("kIdLabel1")), "button": port.text("kIdButton1"),
            "check box": plain(port.text("kIdCheckBox1")), "apache port": port.text("kIdEdit1")} == \
        {"caption": t["portCaption"], "label": t["portLabel1"], "button": t["confirm"],
         "check box": t["autoChange"], "apache port": str(bundle.apache_port)}
    assert port.focus() == IDS.control("kIdEdit1"), "the port dialog opens with the keyboard in its first field"
    shots(xserver, port, "port-dialog-%s" % language)
    # The fields take digits only (the window model's rule): a typed sign is refused.
    port.set_text("kIdEdit1", "80")
    for typed in "+5":
        port.post(WM_CHAR, ord(typed), control="kIdEdit1")
    assert settle(lambda: port.text("kIdEdit1"), "580") == "580", "a typed '+' is refused, a typed '5' taken"
    port.set_text("kIdEdit2", "")
    port.click("kIdButton1")
    assert t["portRefused"] in answer_message_box(panel)
    assert port.visible(), "the port dialog stays open after the error"
    apache_port, mysql_port = free_port(), free_port()
    port.set_text("kIdEdit1", str(apache_port))
    port.set_text("kIdEdit2", str(mysql_port))
    port.click("kIdCheckBox1")
    wait_until(lambda: port.checked("kIdCheckBox1"), 10, "a click does not tick the check box")
    xserver.key("Return")  # Enter confirms, as the button does
    wait_until(lambda: not port.visible(), 20, "the port dialog does not close on Enter")
    settings = bundle.text("runner/config.user.json")
    assert bundle.settings()["apache"]["port"] == apache_port
    assert '"AutoChangePort" : true' in settings, settings


def account_dialog(panel, main, t, language, bundle, xserver, shots):
    """Both fields are needed; saving shows the new pair at once."""
    main.command("MenuItemChangeAuthAccount")
    auth = panel.driver.window("kAuthDialogClass")
    assert {"caption": auth.text(), "account": plain(auth.text("kIdAccountLabel")),
            "password": plain(auth.text("kIdPasswordLabel")),
            "button": auth.text("kIdConfirmButton")} == \
        {"caption": t["authCaption"], "account": t["account"], "password": t["password"], "button": t["confirm"]}
    shots(xserver, auth, "account-dialog-%s" % language)
    auth.set_text("kIdAuthAccountInput", "")
    auth.click("kIdConfirmButton")
    assert answer_message_box(panel) == t["required"]
    assert auth.visible(), "the account dialog stays open after the refusal"
    auth.set_text("kIdAuthAccountInput", "alice")
    auth.set_text("kIdAuthPasswordInput", "Secret_42")
    auth.click("kIdConfirmButton")
    wait_until(lambda: not auth.visible(), 30, "the account dialog does not close on save")
    assert "alice" in main.text("apacheAuthLabel"), "the access row shows the new account"
    assert bundle.text("apache/auth/.htaccess").startswith("alice:$apr1$"), "the password file holds the new account"


def switch_language(panel, main, other, version):
    """Another language recaptions the window, the menu and the dialogs."""
    o = expected(other, version)
    # The command behind the prompt ends on the worker; until then the
    # window's commands wait (their entries are greyed).
    entry = LANGUAGE_ENTRY[other]
    wait_until(lambda: not main.menu(entry)[2], 30, "the commands are not available again after the prompt")
    main.command(entry)
    wait_until(lambda: main.text() == o["title"], 20, "the window caption does not change to %s" % other)
    assert {"stop": plain(main.text("ButtonStop")), "port entry": plain(main.menu("MenuItem2")[0]),
            "ticked": main.menu(entry)[1]} \
        == {"stop": o["stop"], "port entry": o["configPort"], "ticked": True}
    main.command("MenuItem2")
    port = panel.driver.window("kPortDialogClass")
    assert port.text() == o["portCaption"]
    port.close()
    port.wait_closed(10, "the port dialog does not close")


def tray(main):
    """Minimised, the window leaves the taskbar for the tray icon (where the
    system has a notification area); a click on the icon brings it back in
    the normal state."""
    main.post(WM_SYSCOMMAND, SC_MINIMIZE)
    wait_until(main.iconic, 10, "the window does not minimise")
    main.post(IDS.message("kMsgTray"), 1, WM_LBUTTONUP)
    wait_until(lambda: not main.iconic() and main.visible(), 10, "a click on the tray icon does not restore the window")


@pytest.mark.parametrize("arch", ["win64", "win32"])
def test_program_shows_its_window(runnable_arch, arch, stage, builds):
    """tvpanel.exe itself starts on a bundle and shows its window with the
    caption of the saved language (the view test drives the same program)."""
    bundle = stage.bundle("tvprogram_%s" % arch, arch, language="zh_cn")
    panel = stage.panel(bundle)
    assert panel.main(60).text() == expected("zh_cn", builds.version())["title"]
    assert panel.close() == 0
