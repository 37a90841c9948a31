"""What ids.py reads from src/ui/win32/Ids.h is what the compiler makes of
it: every id, message and window class is checked by a static_assert
compiled against the header (no Wine needed)."""

import shutil
import subprocess

import pytest

from harness import ROOT
from ids import IDS

COMPILER = "x86_64-w64-mingw32-g++-posix"


def test_ids_read_from_the_header_are_the_compilers():
    if not shutil.which(COMPILER):
        pytest.skip("%s (mingw-w64) is not installed" % COMPILER)
    checks = ["static_assert(tv::model::kControlCount == %d);" % len(IDS.controls)]
    for name in IDS.controls:
        checks.append("static_assert(ControlId(C::%s) == %d && MenuId(C::%s) == %d);"
                      % (name, IDS.control(name), name, IDS.menu(name)))
    for name, value in IDS.numbers.items():
        checks.append("static_assert(%s == %d);" % (name, value))
    for name, value in IDS.classes.items():
        checks.append('static_assert(Same(%s, L"%s"));' % (name, value))
    source = "\n".join([
        '#include "ui/win32/Ids.h"',
        "using namespace tv::win;",
        "using C = tv::model::Control;",
        "constexpr bool Same(const wchar_t* a, const wchar_t* b) {",
        "    for (; *a && *a == *b; ++a, ++b) {}",
        "    return *a == *b;",
        "}",
        *checks, ""])
    result = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX",
                             "-DUNICODE", "-I", str(ROOT / "src"), "-x", "c++", "-"],
                            input=source, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert len(checks) > 50  # the header was read, not an empty table
