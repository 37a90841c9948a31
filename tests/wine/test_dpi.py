"""The Win32 view at 96, 144 and 192 DPI in the three languages, under Wine:
no text of the main window or of its two dialogs is cut or wrapped (each
measured in its own font inside the panel's process against its control),
the titles fit their title bars, the menu bar is one row, the port fields'
arrows sit beside their fields. Pictures of each window go to the test's
folder; with --screenshots the 144-DPI ones renew docs/screenshots/ (the
96-DPI ones come from test_view.py)."""

import shutil

import pytest

from driver import SS_ENDELLIPSIS, SS_TYPEMASK
from harness import ROOT, settle, wait_until
from ids import IDS
from texts import expected

LANGUAGES = (("en", "MenuItemEn"), ("zh_tw", "MenuItemZhtw"), ("zh_cn", "MenuItemZhcn"))
BOTTOM_ROW = ("apacheAuthToggle", "apacheAuthLabel", "apacheAuthChangeBtn", "copyAuthPassword")
BS_TYPEMASK, BS_CHECKBOX, BS_AUTOCHECKBOX, BS_OWNERDRAW = 0x0F, 0x02, 0x03, 0x0B


def cut_texts(layout):
    """The controls whose text does not fit them, with what they need."""
    cut = []
    for c in layout.controls:
        kind = c.cls.lower()
        need_width = c.text_width
        if kind == "static" and c.style & SS_TYPEMASK == 0 and c.style & SS_ENDELLIPSIS:
            continue  # shortened with an ellipsis by the control, whole in its tooltip
        if kind == "button" and c.style & BS_TYPEMASK in (BS_CHECKBOX, BS_AUTOCHECKBOX):
            need_width += layout.check_size + 3  # the box and its gap before the text
        elif kind == "button" and c.style & BS_TYPEMASK != BS_OWNERDRAW:
            need_width += 6  # a push button's frame
        elif kind in ("edit", "msctls_updown32"):
            need_width = 0  # a field's text scrolls; the arrows have none
        if need_width > c.width or c.text_height > c.height:
            cut.append((IDS.name_of(c.id), c.text_width, c.text_height, c.width, c.height))
    return cut


def check_fits(window, what):
    layout = window.layout()
    assert layout.title_width <= layout.title_room, "%s: the title is cut (%d > %d)" % (
        what, layout.title_width, layout.title_room)
    assert layout.title_height <= layout.bar_height, "%s: the title is higher than its bar" % what
    assert cut_texts(layout) == [], "%s: texts cut (control, text w/h, control w/h)" % what
    return layout


@pytest.mark.parametrize("dpi", [96, 144, 192])
def test_dpi(request, dpi, stage, xserver, prefix, work, builds):
    renew = request.config.getoption("--screenshots") and dpi == 144

    def shoot(window, name):
        picture = xserver.screenshot(work / "shots" / ("win32-%ddpi-%s.png" % (dpi, name)), window.rect())
        if renew:
            shutil.copy(picture, ROOT / "docs/screenshots" / picture.name)

    bundle = stage.bundle("tvdpi%d" % dpi, "win64", ("tvpanel.exe", "tvpanel_viewtest.exe"), language="en")
    prefix.set_dpi(dpi)
    try:
        panel = stage.panel(bundle, "tvpanel_viewtest.exe")
        main = panel.main()
        panel.wait_log(bundle.windows)
    finally:
        prefix.set_dpi(96)  # for the programs of the next tests
    menu_bar = main.menu_handle()
    for language, entry in LANGUAGES:
        t = expected(language, builds.version())
        main.command(entry)
        wait_until(lambda: main.text() == t["title"], 20, "the window does not change to %s" % language)
        # The menu bar was changed in place (a menu open meanwhile stays open).
        assert main.menu_handle() == menu_bar, "the menu bar was made anew [%s]" % language
        layout = check_fits(main, "the main window [%s, %d DPI]" % (language, dpi))
        assert layout.dpi == dpi
        assert main.menu_rows() == 1, "the menu bar wraps [%s, %d DPI]" % (language, dpi)
        # The bottom row is one line, inside the window, the links last and whole.
        row = [main.rect(name) for name in BOTTOM_ROW]
        centres = [(top + bottom) // 2 for _, top, _, bottom in row]
        assert max(centres) - min(centres) <= 2 * dpi // 96, "the bottom row wraps [%s, %d DPI]: %s" % (
            language, dpi, row)
        assert all(a[2] <= b[0] for a, b in zip(row, row[1:])), "the bottom row overlaps: %s" % row
        assert row[-1][2] <= main.rect()[2], "the bottom row leaves the window [%s, %d DPI]" % (language, dpi)
        # The password is what the user must read: the label, whose text fits
        # it (checked above), shows it whole; the account gives way first.
        password = bundle.settings()["ApacheAuthPassword"]
        assert main.text("apacheAuthLabel").endswith(password), "the password is cut [%s, %d DPI]: %r" % (
            language, dpi, main.text("apacheAuthLabel"))
        # After the row's texts changed, nothing of the earlier ones shows beside it.
        left, top, right, bottom = main.rect()
        beside = (row[-1][2] + 2, min(r[1] for r in row), right - 8 * dpi // 96, max(r[3] for r in row))
        assert settle(lambda: xserver.colours(beside), 1) == 1, \
            "old text shows beside the bottom row [%s, %d DPI]" % (language, dpi)
        shoot(main, "main-%s" % language)

        main.command("MenuItem2")
        port = panel.driver.window("kPortDialogClass")
        check_fits(port, "the port dialog [%s, %d DPI]" % (language, dpi))
        for field, arrows in (("kIdEdit1", "kIdUpDown1"), ("kIdEdit2", "kIdUpDown2")):
            f, a = port.rect(field), port.rect(arrows)
            assert (a[1], a[3]) == (f[1], f[3]) and abs(a[0] - f[2]) <= 2, \
                "the arrows %s are not beside their field %s: %s" % (a, f, language)
        shoot(port, "port-dialog-%s" % language)
        port.close()
        port.wait_closed(10, "the port dialog does not close")

        main.command("MenuItemChangeAuthAccount")
        auth = panel.driver.window("kAuthDialogClass")
        check_fits(auth, "the login dialog [%s, %d DPI]" % (language, dpi))
        shoot(auth, "account-dialog-%s" % language)
        auth.close()
        auth.wait_closed(10, "the login dialog does not close")
    assert panel.close() == 0
