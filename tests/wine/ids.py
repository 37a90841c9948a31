"""The Win32 view's control ids, window classes and messages, read from its
header src/ui/win32/Ids.h (and the model's control list in
src/app/model/Controls.h, whose order gives the main window's ids), so that
the tests name controls as the code does and never carry a copy of a number.
test_ids.py checks what is read here against the compiler."""

import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
IDS_H = ROOT / "src/ui/win32/Ids.h"
CONTROLS_H = ROOT / "src/app/model/Controls.h"

# Names of windows.h that Ids.h builds on.
WINDOWS_CONSTANTS = {"IDOK": 1, "IDCANCEL": 2, "WM_APP": 0x8000}


def _strip_comments(text):
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)


def _value(expression, known):
    """An enumerator's value: a number, a known name, or NAME + number."""
    total = 0
    for term in expression.split("+"):
        term = term.strip()
        total += int(term, 0) if re.fullmatch(r"(0x[0-9a-fA-F]+|\d+)", term) else known[term]
    return total


class Ids:
    def __init__(self, ids_h=IDS_H, controls_h=CONTROLS_H):
        ids = _strip_comments(Path(ids_h).read_text(encoding="utf-8"))
        controls = _strip_comments(Path(controls_h).read_text(encoding="utf-8"))

        body = re.search(r"enum\s+class\s+Control\s*:\s*int\s*\{(.*?)\}", controls, re.S)
        if not body:
            raise ValueError("%s: no 'enum class Control'" % controls_h)
        self.controls = [name.strip() for name in body.group(1).split(",") if name.strip()]

        def base(function):
            found = re.search(r"constexpr\s+int\s+%s\s*\([^)]*\)\s*\{\s*return\s+(\d+)\s*\+" % function, ids)
            if not found:
                raise ValueError("%s: no %s()" % (ids_h, function))
            return int(found.group(1))

        self.control_base, self.menu_base = base("ControlId"), base("MenuId")

        self.numbers = dict(WINDOWS_CONSTANTS)
        for name, value in re.findall(r"constexpr\s+int\s+(k\w+)\s*=\s*([^;]+);", ids):
            self.numbers[name] = _value(value, self.numbers)
        for enum_body in re.findall(r"\benum\b[^{;]*\{(.*?)\}", ids, re.S):
            following = None
            for entry in (e.strip() for e in enum_body.split(",")):
                if not entry:
                    continue
                name, _, expression = (part.strip() for part in entry.partition("="))
                following = _value(expression, self.numbers) if expression else following + 1
                self.numbers[name] = following
        self.classes = dict(re.findall(r"constexpr\s+wchar_t\s+(k\w+Class)\[\]\s*=\s*L\"([^\"]*)\"", ids))

    def control(self, name):
        """The child-window id of a main-window control ("ButtonRun") or a
        dialog control ("kIdEdit1", "IDOK")."""
        if name in self.controls:
            return self.control_base + self.controls.index(name)
        if name in self.numbers:
            return self.numbers[name]
        raise KeyError("no control %r in %s or %s" % (name, IDS_H.name, CONTROLS_H.name))

    def name_of(self, number):
        """A child-window id's name, for messages (the number when it has none)."""
        if 0 <= number - self.control_base < len(self.controls):
            return self.controls[number - self.control_base]
        return next((name for name, value in self.numbers.items() if value == number and name.startswith("k")),
                    str(number))

    def menu(self, name):
        """The command id of a menu entry ("MenuItem2")."""
        if name not in self.controls:
            raise KeyError("no menu entry %r in %s" % (name, CONTROLS_H.name))
        return self.menu_base + self.controls.index(name)

    def window_class(self, name):
        """A window class by its constant's name ("kPortDialogClass")."""
        return self.classes[name]

    def message(self, name):
        """One of the program's own messages ("kMsgTray")."""
        return self.numbers[name]


IDS = Ids()
