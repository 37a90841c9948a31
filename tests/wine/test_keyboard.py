"""The Win32 view with the keyboard alone, under Wine: real key presses
(xdotool) to tvpanel_viewtest.exe, the focus read back inside the panel's
process (GetGUIThreadInfo); the names a screen reader gets (oleacc); the
tray icon's menu. The stack stays stopped here: the keyboard's way from
Start to Stop and back is proved by test_view.py, which starts it."""

from driver import WM_RBUTTONUP
from harness import settle, wait_until
from ids import IDS
from texts import expected, language_text, plain

# Every enabled control of the stopped window, in tab order (Visit and Stop
# are disabled; the access label is no tab stop: the links after it act).
STOPPED_TAB_ORDER = ["ButtonRun", "ButtonTvOffical", "kIdMemoMessager", "apacheAuthToggle", "apacheAuthChangeBtn",
                     "copyAuthPassword"]


def focused(window, want, what, timeout=30):
    """Waits until the control named want has the keyboard in window."""
    names = {IDS.control(name): name for name in set(STOPPED_TAB_ORDER) | {want}}
    got = settle(lambda: names.get(window.focus(), window.focus()), want, timeout)
    assert got == want, "%s: the keyboard is on %s, not on %s" % (what, got, want)


def keys_walk(xserver, window, key, order):
    """The controls the keyboard reaches with key pressed len(order) times."""
    names = {IDS.control(name): name for name in order}
    seen = []
    for want in order:
        xserver.key(key)
        seen.append(settle(lambda: names.get(window.focus(), window.focus()), want))
    return seen


def test_keyboard(stage, xserver, prefix, builds):
    t = expected("en", builds.version())
    bundle = stage.bundle("tvkeys", "win64", ("tvpanel.exe", "tvpanel_viewtest.exe"), language="en")
    ports_before = bundle.settings()["apache"]["port"], bundle.settings()["mysql"]["port"]
    panel = stage.panel(bundle, "tvpanel_viewtest.exe")
    main = panel.main()
    panel.wait_log(bundle.windows)
    focused(main, "ButtonRun", "the window opens")

    # Tab reaches every enabled control, the log and both links included, and
    # comes round to Start again; Shift+Tab goes the other way.
    forward = STOPPED_TAB_ORDER[1:] + STOPPED_TAB_ORDER[:1]
    assert keys_walk(xserver, main, "Tab", forward) == forward
    backward = list(reversed(STOPPED_TAB_ORDER))
    assert keys_walk(xserver, main, "shift+Tab", backward) == backward

    # Esc in the log does nothing: the window stays, the keyboard too.
    keys_walk(xserver, main, "Tab", STOPPED_TAB_ORDER[1:3])
    xserver.key("Escape")
    # Keys are handled in order: once the Tab after it has moved the keyboard
    # on, the Esc has been handled too, and any close it caused has come.
    xserver.key("Tab")
    focused(main, STOPPED_TAB_ORDER[3], "Tab after Esc in the log")
    assert panel.alive() and main.visible(), "Esc in the log closes the window"

    # The access key of the Change link opens the login dialog: Tab goes round
    # its fields and buttons, a label's access key reaches its field, Esc
    # closes it without saving.
    account_before = bundle.settings()
    xserver.key("alt+c")
    auth = panel.driver.window("kAuthDialogClass")
    focused(auth, "kIdAuthAccountInput", "the login dialog opens")
    assert keys_walk(xserver, auth, "Tab", ["kIdAuthPasswordInput", "IDOK", "IDCANCEL", "kIdAuthAccountInput"]) == \
        ["kIdAuthPasswordInput", "IDOK", "IDCANCEL", "kIdAuthAccountInput"]
    assert plain(auth.text("IDCANCEL")) == t["cancel"]
    xserver.key("alt+p")
    focused(auth, "kIdAuthPasswordInput", "Alt+P (the password label's key)")
    xserver.key("x")
    xserver.key("Escape")
    auth.wait_closed(10, "Esc does not close the login dialog")
    assert bundle.settings() == account_before, "Esc saved the login dialog"
    # As in Windows' dialogs, a button's access key puts the keyboard on it.
    focused(main, "apacheAuthChangeBtn", "back from the login dialog")

    # The menu by its access keys: Services > Port Settings. Enter on Cancel
    # clicks Cancel (no save), as Windows' dialogs do.
    xserver.key("alt+s")
    xserver.key("p")
    port = panel.driver.window("kPortDialogClass")
    focused(port, "kIdEdit1", "the port dialog opens")
    # The dialog opens with the first field's text selected: typing replaces it.
    xserver.key("9")
    assert settle(lambda: port.text("kIdEdit1"), "9") == "9"
    xserver.key("alt+m")
    focused(port, "kIdEdit2", "Alt+M (the mysql label's key)")
    # A field reached with the keyboard has its text selected: typing replaces it.
    xserver.key("1", "2", "3")
    assert settle(lambda: port.text("kIdEdit2"), "123") == "123"
    # Tab follows the layout: the check box under the fields, then OK and Cancel.
    assert keys_walk(xserver, port, "Tab", ["kIdCheckBox1", "IDOK", "IDCANCEL", "kIdEdit1"]) == \
        ["kIdCheckBox1", "IDOK", "IDCANCEL", "kIdEdit1"]
    xserver.key("shift+Tab")
    focused(port, "IDCANCEL", "Shift+Tab back to Cancel")
    xserver.key("Return")
    port.wait_closed(10, "Enter on Cancel does not close the port dialog")
    assert (bundle.settings()["apache"]["port"], bundle.settings()["mysql"]["port"]) == ports_before, \
        "Enter on Cancel saved the port dialog"

    # A screen reader names every control in the active language; the log by
    # its label. (Wine's oleacc tells every window's role as "client": that
    # the links are buttons is read from their class.)
    classes = {control.id: control.cls for control in main.layout().controls}
    for name in ("ButtonRun", "ButtonTvOffical", "apacheAuthToggle", "apacheAuthChangeBtn", "copyAuthPassword"):
        spoken, role = main.accessible(name)
        assert plain(spoken) == plain(main.text(name)) and spoken, name
        assert classes[IDS.control(name)].lower() == "button", (name, classes[IDS.control(name)])
    assert main.accessible("kIdMemoMessager")[0] == language_text("en", "ui", "activityLog")
    # A long account, saved with Enter: the access label is shortened on the
    # row's one line, the account cut with an ellipsis and the password whole;
    # its whole text in its tooltip.
    long_account = "a" + "verylong" * 8
    xserver.key("alt+c")
    auth = panel.driver.window("kAuthDialogClass")
    focused(auth, "kIdAuthAccountInput", "the login dialog opens again")
    auth.set_text("kIdAuthAccountInput", long_account)
    xserver.key("Return")
    auth.wait_closed(30, "Enter does not save the login dialog")
    wait_until(lambda: long_account in main.tooltip("apacheAuthLabel"), 10, "the label does not show the new account")
    shown = main.text("apacheAuthLabel")
    label = next(c for c in main.layout().controls if c.id == IDS.control("apacheAuthLabel"))
    assert label.text_width <= label.width, "the shortened login does not fit its label"
    password = bundle.settings()["ApacheAuthPassword"]
    assert long_account not in shown and "\u2026" in shown and shown.endswith(password), \
        "the account is not cut before the password: %r" % shown
    row = [main.rect(name) for name in ("apacheAuthToggle", "apacheAuthLabel", "copyAuthPassword")]
    centres = [(top + bottom) // 2 for _, top, _, bottom in row]
    assert max(centres) - min(centres) <= 2 and row[-1][2] <= main.rect()[2], "the row wraps or leaves: %s" % row

    # The tray icon's menu: Show, Start, Stop, Exit as the window has them.
    main.post(IDS.message("kMsgTray"), 1, WM_RBUTTONUP)
    entries = wait_until(lambda: try_popup(panel), 10, "a right-click on the tray icon shows no menu")
    assert [(plain(caption), greyed) for caption, greyed in entries] == [
        (language_text("en", "ui", "trayShow"), False), (t["start"], False), (t["stop"], True), (t["exit"], False)]
    xserver.key("Escape")
    wait_until(lambda: try_popup(panel) is None, 10, "Esc does not close the tray menu")
    assert panel.close() == 0


def try_popup(panel):
    try:
        return panel.driver.popup(panel.pid())
    except AssertionError:
        return None
