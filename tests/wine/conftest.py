"""Fixtures of the runs under Wine: the builds, a private X server, one Wine
prefix with its persistent server for the session, the window driver, the
Windows test bundles and the panels on them. See README.md ("The runs under
Wine") for how to run one test and how to add one."""

import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from bundle import make_bundle
from driver import Driver
from harness import ROOT, Prefix, XServer, free_port, wine32_installed
from panel import Panel

ARCHS = ("win64", "win32")


def pytest_addoption(parser):
    group = parser.getgroup("wine", "the runs under Wine")
    group.addoption("--keep", action="store_true", help="keep the temporary folder (prefix, bundles, logs)")
    group.addoption("--no-build", action="store_true", help="use the programs already built")
    group.addoption("--panel", metavar="FILE", help="the 64-bit tvpanel.exe of the end-to-end run")
    group.addoption("--screenshot", metavar="FILE", help="save a picture of the panel after Start (end to end)")
    group.addoption("--screenshots", action="store_true",
                    help="renew docs/screenshots/win32-*.png from the 64-bit view tests")
    group.addoption("--archs", default=os.environ.get("TV_VIEW_ARCHS", " ".join(ARCHS)),
                    help="the builds the view tests run (default: TV_VIEW_ARCHS or 'win64 win32')")
    group.addoption("--prefix", metavar="DIR",
                    help="a Wine prefix to use and keep (made when missing) instead of a fresh one")


def _interrupt(signum, frame):
    raise KeyboardInterrupt("stopped from outside (signal %d)" % signum)


def pytest_configure(config):
    # A stop from outside (timeout, CI) still ends the prefix's server and the X server.
    signal.signal(signal.SIGTERM, _interrupt)


def pytest_terminal_summary(terminalreporter, config):
    if getattr(config, "kept", None):
        terminalreporter.write_line("Kept %s" % config.kept)


def pytest_collection_modifyitems(config, items):
    """Runs of a build left out with --archs (TV_VIEW_ARCHS) are not collected."""
    archs = config.getoption("--archs").split()
    chosen, left = [], []
    for item in items:
        arch = getattr(item, "callspec", None) and item.callspec.params.get("arch")
        (left if arch and arch not in archs else chosen).append(item)
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = chosen


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, "report_" + report.when, report)
    if report.failed and item.get_closest_marker("steps"):
        item.module.failed_step = item.name


def pytest_runtest_setup(item):
    # The steps of a module build on each other: after a failed one the
    # later ones would only fail for it.
    if item.get_closest_marker("steps") and getattr(item.module, "failed_step", None):
        pytest.skip("an earlier step failed: %s" % item.module.failed_step)


def failed(request):
    return any(getattr(request.node, "report_" + when, None) is not None and
               getattr(request.node, "report_" + when).failed for when in ("setup", "call"))


# ---------------------------------------------------------------- session


@pytest.fixture(scope="session")
def work(request):
    """The session's temporary folder; kept with --keep."""
    path = Path(tempfile.mkdtemp(prefix="tvwinetest_", dir=os.environ.get("TV_WINE_TMP")))
    yield path
    if request.config.getoption("--keep"):
        request.config.kept = path
    else:
        shutil.rmtree(path, ignore_errors=True)


class Builds:
    """The Windows programs, built on first use (unless --no-build)."""

    def __init__(self, config):
        self.build = not config.getoption("--no-build")
        self.jobs = os.environ.get("TV_JOBS", str(os.cpu_count() or 2))
        self.done = set()

    def _run(self, *argv):
        result = subprocess.run(list(argv), cwd=ROOT, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            raise RuntimeError("%s failed:\n%s%s" % (" ".join(argv), result.stdout[-4000:], result.stderr[-4000:]))

    def _need(self, key, build, *files):
        if self.build and key not in self.done:
            build()
            self.done.add(key)
        missing = [str(f) for f in files if not Path(f).exists()]
        if missing:
            raise RuntimeError("not built: %s (run without --no-build)" % ", ".join(missing))
        return files[0]

    def _preset(self, arch, *targets):
        def build():
            if not (ROOT / ("build-" + arch) / "CMakeCache.txt").exists():
                self._run("cmake", "--preset", arch)
            self._run("cmake", "--build", "--preset", arch, "-j", self.jobs, "--target", *targets)
        return build

    def program(self, arch, name):
        """tvpanel.exe, tvpanel_viewtest.exe or tvdrive.exe of a build."""
        folder = ROOT / ("build-" + arch)
        files = {"tvpanel.exe": folder / "tvpanel.exe",
                 "tvpanel_viewtest.exe": folder / "tests/win32view/tvpanel_viewtest.exe",
                 "tvdrive.exe": folder / "tests/win32view/tvdrive.exe"}
        return self._need(arch, self._preset(arch, "tvpanel", "tvpanel_viewtest", "tvdrive"), files[name])

    def standins(self, arch="win64"):
        """The folder of the bundle's tools and sc.exe (winsim/windows), for one build."""
        folder = ROOT / "build-wine" / ("standins" if arch == "win64" else "standins32")
        toolchain = "toolchain-mingw64.cmake" if arch == "win64" else "toolchain-mingw32.cmake"

        def build():
            # A project of its own, so no preset; warnings are errors as in the presets.
            self._run("cmake", "-S", "winsim/windows", "-B", str(folder), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                      "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON", "-DCMAKE_TOOLCHAIN_FILE=%s" % (ROOT / "cmake" / toolchain))
            # A 32-bit program only needs sc.exe from the 32-bit system folder.
            self._run("cmake", "--build", str(folder), "-j", self.jobs, *(() if arch == "win64" else ("--target", "sc")))
        self._need("standins-" + arch, build, folder / "sc.exe")
        return folder

    def version(self):
        """The program's version as its window shows it (major.minor.patch), from the build."""
        for line in (ROOT / "build-win64/CMakeCache.txt").read_text().splitlines():
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return ".".join(line.split("=", 1)[1].split(".")[:3])
        raise RuntimeError("build-win64/CMakeCache.txt has no CMAKE_PROJECT_VERSION")


@pytest.fixture(scope="session")
def builds(request):
    return Builds(request.config)


@pytest.fixture(scope="session")
def xserver():
    server = XServer("1280x900")
    yield server
    server.stop()


@pytest.fixture(scope="session")
def prefix(request, work, xserver, builds):
    """The session's Wine prefix with its persistent server, our sc.exe in
    its system folders."""
    kept = request.config.getoption("--prefix")
    wine = Prefix(Path(kept).resolve() if kept else work / "prefix", xserver.display)
    try:
        wine.start()
        wine.install_system_tool(builds.standins("win64") / "sc.exe",
                                 builds.standins("win32") / "sc.exe" if wine32_installed() else None)
        out = wine.sc("query", "tv_no_such_service")
        assert "FAILED 1060" in out, "the prefix does not run our sc.exe (WINEDLLOVERRIDES=sc.exe=n): %s" % out
        yield wine
    finally:
        wine.stop()


@pytest.fixture(scope="session")
def tvdrive(prefix, builds):
    """The window driver from beside the panel (tvdrive.exe)."""
    exe = builds.program("win64", "tvdrive.exe")
    driver = Driver(lambda: prefix.start_program(prefix.windows_path(exe), pipes=True), "tvdrive.exe")
    yield driver
    driver.close()


# ---------------------------------------------------------------- bundles and panels


class Stage:
    """Makes bundles and starts panels; at its end stops the panels and
    removes the bundles' services, and on a failure shows what the panels
    showed."""

    def __init__(self, request, work, prefix, builds, xserver, tvdrive):
        self.request, self.work, self.prefix, self.builds = request, work, prefix, builds
        self.xserver, self.tvdrive = xserver, tvdrive
        self.bundles, self.panels = [], []

    def bundle(self, name, arch="win64", programs=("tvpanel.exe",), language=None, apache_port=None,
               mysql_port=None):
        """A Windows test bundle in C:\\<name>\\ with programs of one build in its root."""
        files = [self.builds.program(arch, p) for p in programs]
        if arch == "win64" and "tvpanel.exe" in programs and self.request.config.getoption("--panel"):
            files[list(programs).index("tvpanel.exe")] = Path(self.request.config.getoption("--panel")).resolve()
        made = make_bundle(self.prefix, name, self.builds.standins("win64"), files,
                           apache_port or free_port(), mysql_port or free_port(), language)
        self.bundles.append(made)
        return made

    def panel(self, bundle, program="tvpanel.exe", start=True, **options):
        """A panel on the bundle: tvpanel.exe (driven by tvdrive.exe) or the
        view test's program tvpanel_viewtest.exe (its own driver)."""
        made = Panel(self.prefix, bundle, program, self.work / ("%s.log" % bundle.path.name),
                     driver=self.tvdrive if program == "tvpanel.exe" else None, **options)
        self.panels.append(made)
        return made.start() if start else made

    def diagnose(self, name):
        name = name.replace("/", "_")
        picture = self.work / "failures" / (name + ".png")
        try:
            self.xserver.screenshot(picture, timeout=0)
            print("---- the screen at the failure: %s (kept with --keep)" % picture)
        except Exception as error:  # the report goes on without the picture
            print("---- no picture of the screen: %s" % error)
        for panel in self.panels:
            if panel.alive():
                try:
                    print("---- %s's activity log (last lines)\n%s" % (
                        panel.bundle.path.name, "\n".join(panel.log_text().splitlines()[-20:])))
                except Exception as error:
                    print("---- %s's activity log cannot be read: %s" % (panel.bundle.path.name, error))
        for bundle in self.bundles:
            for log in ("apache/logs/error.log", "mysql/data/mysql_error.log"):
                if bundle.file(log).exists() and bundle.file(log).stat().st_size:
                    print("---- %s (last lines)\n%s" % (bundle.file(log),
                                                      "\n".join(bundle.text(log).splitlines()[-25:])))

    def finish(self, failure):
        if failure:
            self.diagnose(self.request.node.name)
        for panel in self.panels:
            panel.stop()
        if not all([bundle.remove_services() for bundle in self.bundles]):
            print("---- Wine's service manager keeps a killed panel's services: its session starts anew")
            self.prefix.restart()
            self.tvdrive.restart()
            assert all([bundle.remove_services() for bundle in self.bundles]), "the bundles' services stay registered"


def _stage(request, work, prefix, builds, xserver, tvdrive, failure):
    stage = Stage(request, work, prefix, builds, xserver, tvdrive)
    yield stage
    stage.finish(failure())


@pytest.fixture
def stage(request, work, prefix, builds, xserver, tvdrive):
    """Bundles and panels for one test."""
    yield from _stage(request, work, prefix, builds, xserver, tvdrive, lambda: failed(request))


@pytest.fixture(scope="module")
def module_stage(request, work, prefix, builds, xserver, tvdrive):
    """Bundles and panels shared by the steps of one module."""
    yield from _stage(request, work, prefix, builds, xserver, tvdrive, lambda: False)


@pytest.fixture(autouse=True)
def step_failure_report(request):
    """A failing step of a module shows what the module's panels showed then."""
    yield
    if "module_stage" in request.fixturenames and failed(request):
        request.getfixturevalue("module_stage").diagnose(request.node.name)
