"""The Windows program end to end under Wine, as a user runs it, against Wine's
own service manager: the bundle's services alone, then tvpanel.exe on the
bundle C:\\tvwine\\ (a second start, Start with the password proposal, the
services seen and stopped from outside, Stop, a held Apache port, Uninstall,
Alt+F4, a second bundle beside it, a debug console closed, a renamed bundle). The steps run in this order and share one bundle and one panel;
a step that needs the panel running or the stack started gets it from the
fixtures, so that one step can also run alone (pytest-3 tests/wine -k NAME)."""

import base64
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

import pytest

from bundle import SERVICES, Bundle
from driver import MESSAGE_BOX_TEXT, SC_MINIMIZE, WM_SYSCOMMAND
from harness import free_port, port_open, settle, wait_port, wait_until
from panel import Panel
from texts import language_text, plain

pytestmark = pytest.mark.steps

IDOK = 1
IDCANCEL = 2
IDYES = 6
IDNO = 7

HTTPD = 'BINARY_PATH_NAME   : "C:\\tvwine\\apache\\bin\\httpd.exe" -k runservice'
MYSQLD = 'BINARY_PATH_NAME   : "C:\\tvwine\\mysql\\bin\\mysqld.exe" --defaults-file="C:\\tvwine\\mysql\\my.ini" mysqltv'


def text(section, key):
    """A text of the language the panel starts in."""
    return language_text("zh_cn", section, key)


def http(port, path="/", login=None):
    """(status, body) of a GET on the loopback."""
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path))
    if login:
        request.add_header("Authorization", "Basic " + base64.b64encode(("%s:%s" % login).encode()).decode())
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, ""


def expect_buttons(main, running, timeout, what):
    """Start and Stop as the panel shows them when the stack runs (True), does
    not (False), or runs in part ("partly": Start to try again, Stop to stop
    it). The buttons change one after the other: the whole state is awaited."""
    def buttons():
        return {"Start enabled": main.enabled("ButtonRun"), "Stop enabled": main.enabled("ButtonStop"),
                "Stop": plain(main.text("ButtonStop"))}

    something = bool(running)
    want = {"Start enabled": running is not True, "Stop enabled": something,
            "Stop": text("ui", "stop" if something else "stopped")}
    assert settle(buttons, want, timeout, interval=0.25) == want, what


def press_enter_on(box, xserver, what):
    """Enter, as a user presses it on a question, once the box has the keyboard."""
    wait_until(lambda: box.driver.foreground() == box.handle, 30, what + ": the question never got the keyboard")
    xserver.key("Return")


def lines(path):
    return path.read_bytes().decode("utf-8").replace("\r\n", "\n").split("\n")


class EndToEnd:
    def __init__(self, stage, prefix, xserver):
        self.stage, self.prefix, self.xserver = stage, prefix, xserver
        self.bundle = stage.bundle("tvwine", apache_port=int(os.environ.get("TV_WINE_APACHE_PORT") or free_port()),
                                   mysql_port=int(os.environ.get("TV_WINE_MYSQL_PORT") or free_port()))
        self.weak = self.bundle.database_password()  # the fresh bundle's
        self.panel = None
        self.proposal = None  # the database password accepted at Start
        self.moved = None  # the Apache port after the move

    def panel_up(self):
        """The panel on the bundle, started when it does not run."""
        if self.panel is None or not self.panel.alive():
            self.panel = self.stage.panel(self.bundle)
            self.panel.wait_log("Apache/2.4.63 (Win64)", 30)
            # The startup's checks run after the window shows: a click counts
            # once they have ended (Start or Stop enabled again).
            main = self.panel.main()
            wait_until(lambda: main.enabled("ButtonRun") or main.enabled("ButtonStop"), 60,
                       "the startup's checks do not end")
        return self.panel

    def panel_closed(self):
        if self.panel is not None and self.panel.alive():
            self.panel.close_with_keys(self.xserver)

    def click(self, control):
        """A left click with the real mouse on a control of the main window."""
        self.xserver.click(*self.panel.main().center(control))


@pytest.fixture(scope="module")
def e2e(module_stage, prefix, xserver):
    return EndToEnd(module_stage, prefix, xserver)


@pytest.fixture(scope="module")
def started(e2e, request):
    """Start clicked on the panel and the proposal of a new database password
    accepted: both services run."""
    panel = e2e.panel_up()
    main = panel.main()
    e2e.click("ButtonRun")
    prompt = panel.driver.window("kInputBoxClass", 120)
    assert text("message", "changeMySqlPasswordTip") in prompt.text("kIdInputPrompt"), \
        "unexpected prompt after Start: " + prompt.text("kIdInputPrompt")
    e2e.proposal = prompt.text("kIdInputEdit")
    assert re.fullmatch(r"[A-Za-z0-9]{11}", e2e.proposal), "the proposed password is not 11 letters and digits"
    e2e.xserver.click(*prompt.center("IDOK"))
    # The change is told in the log and in a box, which waits for its OK.
    box = panel.driver.message_box(main.pid(), 60)
    told = box.text(MESSAGE_BOX_TEXT)
    assert text("message", "mySqlPasswordChanged").split("%s")[0] in told, told
    box.answer(IDOK)
    expect_buttons(main, True, 60, "the panel does not reach the running state")
    screenshot = request.config.getoption("--screenshot")
    if screenshot:
        e2e.xserver.screenshot(screenshot, main.rect())
    return e2e


def test_services_alone(e2e, prefix):
    """The bundle's installers register both services with Wine's service
    manager, Wine's net starts them, they listen and answer, sc sees them
    RUNNING, net stops them, sc delete removes them."""
    bundle = e2e.bundle
    conf, my_ini = bundle.file("apache/conf/httpd.conf"), bundle.file("mysql/my.ini")
    for template, target, port_key, port in (("runner/res/apache/conf/httpd.conf", conf, "%APACHE_PORT%",
                                              bundle.apache_port),
                                             ("runner/res/mysql/my.ini", my_ini, "%MYSQL_PORT%", bundle.mysql_port)):
        target.write_text(bundle.text(template).replace("%APP_LOCATION%", "C:/tvwine/").replace(
            port_key, str(port)).replace("%PRODUCT_ID%", "tarvo"), encoding="utf-8")
    out = prefix.run(bundle.exe("apache/bin/httpd.exe"), "-k", "install", "-n", "apachetv")
    assert "The 'apachetv' service is successfully installed." in out.stdout + out.stderr
    out = prefix.run(bundle.exe("mysql/bin/mysqld.exe"), "--install", "mysqltv", "--defaults-file=C:\\tvwine\\mysql\\my.ini")
    assert "Service successfully installed." in out.stdout + out.stderr
    assert HTTPD in prefix.sc("qc", "apachetv"), "sc qc apachetv does not name the bundle's httpd.exe"
    assert MYSQLD in prefix.sc("qc", "mysqltv"), "sc qc mysqltv does not name the bundle's mysqld.exe and my.ini"
    prefix.wait_service_state("apachetv", "STOPPED")

    for service in ("apachetv", "mysqltv"):
        out = prefix.net("start", service)
        # Wine's net gives up waiting for a slow start with "is starting";
        # the state is then asked again, as the panel does.
        assert "service was started successfully" in out or "service is starting" in out, out
        prefix.wait_service_state(service, "RUNNING")
    wait_port(bundle.apache_port, True)
    wait_port(bundle.mysql_port, True)
    assert "The bundle's web server works." in http(bundle.apache_port)[1]
    assert "1\r\n1" in bundle.mysql("root", e2e.weak, "select 1").stdout
    out = bundle.mysql("root", "wrong", "select 1")
    assert "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)" in out.stdout + out.stderr

    for service in ("apachetv", "mysqltv"):
        assert "service was stopped successfully" in prefix.net("stop", service)
        prefix.wait_service_state(service, "STOPPED")
        assert "[SC] DeleteService SUCCESS" in prefix.sc("delete", service)
        prefix.wait_service_gone(service)
    wait_port(bundle.apache_port, False)
    wait_port(bundle.mysql_port, False)
    for leftover in (conf, my_ini, bundle.file("apache/logs/error.log")):
        leftover.unlink(missing_ok=True)


def test_panel_starts_stopped(e2e):
    panel = e2e.panel_up()
    panel.wait_log(e2e.bundle.windows)
    main = panel.main()
    expect_buttons(main, False, 5, "after the start Start should be enabled and Stop disabled")


def test_a_php_that_never_answers_does_not_keep_the_window_away(stage):
    """A php.exe that never answers its version question is ended at its
    limit, the log says so, and the startup goes on to show the window."""
    bundle = stage.bundle("tvhang")
    bundle.file("php/hang-version").write_text("")
    panel = stage.panel(bundle)
    panel.main(60)
    panel.wait_log(text("message", "versionTimeout").replace("%s", "php").replace("%d", "5"), 30)
    # The startup went on: the other versions were asked.
    panel.wait_log("Apache/2.4.63 (Win64)", 30)


class StalledServiceManager:
    """Wine's services.exe of the prefix paused (SIGSTOP to its Unix process),
    as Windows' own service manager stalls under a hung service; resumed at
    the end of the with block, whatever happened in it."""

    def __init__(self, prefix):
        self.pids = prefix.processes("services.exe")
        assert self.pids, "no services.exe runs in the prefix"

    def __enter__(self):
        for pid in self.pids:
            os.kill(pid, signal.SIGSTOP)
        return self

    def __exit__(self, *exc):
        for pid in self.pids:
            os.kill(pid, signal.SIGCONT)


def expect_answering(main, seconds, what):
    """The window's thread takes a message within 2 s (room for a loaded
    machine), again and again for `seconds`; a window that waits on the
    stalled service manager would not answer at all."""
    end = time.monotonic() + seconds
    slowest = 0
    while time.monotonic() < end:
        answered, took = main.answers(2000)
        assert answered, "%s: the window did not answer a message within 2 s" % what
        slowest = max(slowest, took)
        time.sleep(0.1)
    return slowest


def test_a_stalled_service_manager_never_holds_the_window(stage, prefix, xserver):
    """With the service manager paused, Start shows the stack starting while
    the window goes on answering its messages, and Alt+F4 asks; once the
    manager answers again, the start ends and the watch follows a stop made
    outside the panel."""
    bundle = stage.bundle("tvstall")
    panel = stage.panel(bundle)
    main = panel.main(60)
    panel.wait_log(bundle.windows, 30)
    expect_buttons(main, False, 10, "the panel does not start stopped")

    with StalledServiceManager(prefix):
        xserver.click(*main.center("ButtonRun"))
        expect_answering(main, 4, "Start with the service manager paused")
        assert plain(main.text("ButtonRun")) == text("ui", "starting"), "Start does not show the stack starting"
        assert not main.enabled("ButtonStop")
        # Alt+F4 asks whether to wait for the command; the user keeps the window.
        xserver.key("alt+F4")
        box = panel.driver.message_box(main.pid(), 10)
        assert text("message", "waitForWork") in box.text(MESSAGE_BOX_TEXT)
        box.answer(IDNO)
        expect_answering(main, 2, "after the close question")
        assert panel.alive()

    # The start goes on; the weak database password's proposal is declined.
    prompt = panel.driver.window("kInputBoxClass", 120)
    prompt.answer(IDCANCEL)
    expect_buttons(main, True, 60, "the start does not end once the service manager answers")

    # Paused while the watch waits on it, resumed: it follows again.
    with StalledServiceManager(prefix):
        expect_answering(main, 5, "an idle window with the service manager paused")
    assert "service was stopped successfully" in prefix.net("stop", "mysqltv")
    expect_buttons(main, "partly", 20, "the watch does not follow after the stall")
    xserver.click(*main.center("ButtonStop"))
    expect_buttons(main, False, 60, "Stop does not stop the stack")


def console_hosts(bundle):
    """The processes (Linux ids) of the debug console's hosts started from the bundle's panel."""
    hosts = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                line = cmdline.read().decode("utf-8", "replace")
        except (OSError, ValueError):
            continue
        if bundle.windows.lower() in line.lower() and "--console-host" in line:
            hosts.append(int(entry))
    return hosts


def test_ending_the_debug_console_leaves_the_panel_running(stage, prefix):
    """In debug mode the console is a window of a process of its own: closing
    it ends that process, the panel goes on and its commands still run."""
    bundle = stage.bundle("tvdebug")
    config = bundle.file("runner/config.ini")
    config.write_text(config.read_text().replace("mode = 0", "mode = 1"))
    # Output to no file: a redirected output would take the console's texts.
    panel = Panel(prefix, bundle, "tvpanel.exe", None, driver=stage.tvdrive)
    stage.panels.append(panel)
    panel.start()
    panel.wait_log("Apache/2.4.63 (Win64)", 30)
    wait_until(lambda: console_hosts(bundle), 30, "no console host runs beside the panel")
    # The console's window (Wine's console class; its title is the program's
    # path), closed as the user closes it.
    windows = wait_until(lambda: [w for w in stage.tvdrive.find("WineConsoleClass")
                                  if bundle.windows.lower() in w.text().lower()],
                         30, "the debug console shows no window")
    for window in windows:
        window.close()
    wait_until(lambda: not console_hosts(bundle), 10, "the console host does not end")

    main = panel.main()
    # The startup's checks run after the window shows: a command is taken once
    # they have ended (Start or Stop enabled again).
    wait_until(lambda: main.enabled("ButtonRun") or main.enabled("ButtonStop"), 60, "the startup's checks do not end")
    main.command("MenuItemUninstallService")
    panel.wait_log(text("message", "uninstallingService").replace("%s", "mysqltv"), 60)
    assert panel.alive(), "the panel ended with its console"
    expect_buttons(main, False, 30, "the panel after the command")
    assert not console_hosts(bundle), "the closed console came back"


def test_second_start_brings_the_first_to_the_front(e2e, prefix, tvdrive):
    """One panel per bundle: a second tvpanel.exe on the same bundle ends at
    once and brings the first, minimised, back to the front."""
    panel = e2e.panel_up()
    main = panel.main()
    main.post(WM_SYSCOMMAND, SC_MINIMIZE)
    wait_until(main.iconic, 10, "the panel does not minimise")
    second = prefix.run(e2e.bundle.exe("tvpanel.exe"), cwd=e2e.bundle.path, timeout=60)
    assert second.returncode == 0, "the second start's exit code"
    assert panel.alive(), "the first panel ended"
    wait_until(lambda: main.visible() and not main.iconic() and tvdrive.foreground() == main.handle, 10,
               "the running panel is not brought to the front")
    assert len(tvdrive.find("kMainWindowClass")) == 1, "two main windows of the panel exist"


def test_start_registers_and_starts_both(started):
    bundle, panel = started.bundle, started.panel
    for port in (bundle.apache_port, bundle.mysql_port):
        panel.wait_log(text("message", "startedService").replace("%s", str(port)))
    panel.wait_log("http://127.0.0.1:%d/tarvo/" % bundle.apache_port)


def test_services_seen_from_outside(started, prefix):
    """Both services run, answer and are registered with the bundle's programs."""
    bundle = started.bundle
    listed = prefix.net("start").replace("\r", "").split("\n")
    assert "    apachetv" in listed and "    mysqltv" in listed, "net start does not list both services"
    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_state(service, "RUNNING")
    assert port_open(bundle.apache_port) and port_open(bundle.mysql_port)
    assert HTTPD in prefix.sc("qc", "apachetv") and MYSQLD in prefix.sc("qc", "mysqltv")
    settings = bundle.settings()
    login = (settings["ApacheAuthAccount"], settings["ApacheAuthPassword"])
    assert http(bundle.apache_port, "/tarvo/")[0] == 401, "the product's folder answers without the login"
    status, body = http(bundle.apache_port, "/tarvo/", login)
    assert status == 200 and "Tarvo" in body, "the product's folder does not answer with the panel's login"
    # The weak database password was replaced in the server and in the product.
    assert bundle.database_password() == started.proposal, "my.php does not hold the new database password"
    assert "1\r\n1" in bundle.mysql("tarvo", started.proposal, "select 1").stdout, "the database refuses the new password"
    out = bundle.mysql("root", started.weak, "select 1")
    assert "ERROR 1045" in out.stdout + out.stderr, "the database still accepts the old password"


def test_password_file_checked_by_apaches_htpasswd(started):
    if not shutil.which("htpasswd"):
        pytest.skip("Apache's htpasswd (apache2-utils) is not installed")
    settings = started.bundle.settings()
    assert subprocess.run(["htpasswd", "-vb", str(started.bundle.file("apache/auth/.htaccess")),
                           settings["ApacheAuthAccount"], settings["ApacheAuthPassword"]],
                          capture_output=True).returncode == 0, "the password file does not hold the panel's login"


def test_generated_files_hold_windows_paths_and_crlf(started):
    bundle = started.bundle
    for relative in ("apache/conf/httpd.conf", "mysql/my.ini", "php/php.ini", "tarvo/config/my.php",
                     "tarvo/www/.tvaccess", "htdocs/.tvaccess", "adminer/.tvaccess"):
        data = bundle.file(relative).read_bytes()
        assert data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), \
            "%s has a line that does not end with CR LF" % relative
    expected = {
        "apache/conf/httpd.conf": ['ServerRoot "C:/tvwine/apache"', "Listen %d" % bundle.apache_port,
                                   'PidFile "C:/tvwine/apache\\logs\\httpd.pid"', 'Alias /tarvo "C:/tvwine/tarvo\\www"'],
        "mysql/my.ini": ["port=%d" % bundle.mysql_port, "datadir=C:/tvwine/mysql\\data"],
        "php/php.ini": ['extension_dir = "C:/tvwine/php\\ext"'],
        "tarvo/config/my.php": ["$config->db->port     = '%d';" % bundle.mysql_port],
        "tarvo/www/.tvaccess": ['AuthUserFile "C:/tvwine/apache/auth/.htaccess"'],
    }
    for relative, wanted in expected.items():
        missing = [line for line in wanted if line not in lines(bundle.file(relative))]
        assert not missing, "%s lacks these lines: %s" % (relative, missing)
    assert bundle.settings()["apache"]["port"] == bundle.apache_port


def test_service_stopped_and_started_outside_shows_on_the_buttons(started, prefix):
    main = started.panel.main()
    assert "service was stopped successfully" in prefix.net("stop", "mysqltv")
    # Apache runs on: a stack in part, and the log says what stopped.
    expect_buttons(main, "partly", 10, "after net stop mysqltv outside the panel")
    said = text("message", "serviceStoppedOutside").split("%s")
    started.panel.wait_log(said[1].strip() + "MySQL" + said[2] + "mysqltv" + said[3], 60)
    out = prefix.net("start", "mysqltv")
    assert "service was started successfully" in out or "service is starting" in out, out
    expect_buttons(main, True, 20, "after net start mysqltv outside the panel")


def test_a_second_bundle_leaves_the_first_bundles_servers_alone(started, prefix):
    """A second copy of the bundle shares the service names. Its panel does
    not count the first copy's running services as its own, its Uninstall
    leaves them registered and running, and its Start asks, naming the
    service and both folders, before it would take them over."""
    first = started.bundle
    second = started.stage.bundle("tvwine2")
    panel = started.stage.panel(second)
    main = panel.main()
    whose = text("message", "otherBundleService").split("%s")
    for service in ("apachetv", "mysqltv"):
        panel.wait_log(service + whose[1] + first.windows + whose[2], 30)
    expect_buttons(main, False, 10, "the second panel shows the first bundle's services as its own")

    main.command("MenuItemUninstallService")
    # Both services, one after the other; Start takes a click once the command ended.
    panel.wait_log(text("message", "uninstallingService").replace("%s", "mysqltv") +
                   text("message", "otherBundleNotRemoved"), 60)
    expect_buttons(main, False, 30, "the second panel after its Uninstall")
    main.click("ButtonRun")
    box = panel.driver.message_box(main.pid(), 60)
    question = box.text(MESSAGE_BOX_TEXT)
    assert question.startswith(text("message", "wrongServiceTip")), question
    assert "apachetv" in question and first.windows in question and second.windows in question, question
    # The first bundle's servers run: Enter answers No.
    press_enter_on(box, started.xserver, "the take-over question")
    kept = text("message", "otherBundleKept").split("%s")
    panel.wait_log("apachetv" + kept[1] + first.windows + kept[2], 60)
    expect_buttons(main, False, 10, "the second panel shows a stack after a declined take-over")

    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_state(service, "RUNNING")
        assert first.exe("") in prefix.sc("qc", service), "%s is no longer the first bundle's" % service
    assert port_open(first.apache_port) and port_open(first.mysql_port)
    assert panel.close() == 0
    expect_buttons(started.panel.main(), True, 10, "the first panel no longer shows its stack running")


def test_stop_stops_both_and_alt_f4_closes(started, prefix):
    bundle, main = started.bundle, started.panel.main()
    started.click("ButtonStop")
    expect_buttons(main, False, 60, "the panel does not return to the stopped state")
    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_state(service, "STOPPED")
    wait_port(bundle.apache_port, False)
    wait_port(bundle.mysql_port, False)
    started.panel_closed()


def test_held_apache_port_moves_to_a_free_one(e2e, prefix):
    """With automatic port change on, Start moves Apache from a port another
    program holds to the first free one upwards from 80."""
    bundle = e2e.bundle
    e2e.panel_closed()  # the settings are changed while no panel runs
    bundle.update_settings(AutoChangePort=True)
    # Another program on the Apache port, the way a user's other web server
    # would hold it (SO_REUSEADDR: the port may still have connections of the
    # stopped server in their closing wait).
    with socket.socket() as holder:
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", bundle.apache_port))
        holder.listen()
        moved = 80
        while port_open(moved) or moved == bundle.apache_port:
            moved += 1
        unprivileged = int(open("/proc/sys/net/ipv4/ip_unprivileged_port_start").read())
        if moved < unprivileged and os.geteuid() != 0:
            pytest.skip("the move would go to port %d, which only root may open on this machine" % moved)
        panel = e2e.panel_up()
        main = panel.main()
        e2e.click("ButtonRun")
        expect_buttons(main, True, 90, "the panel does not reach the running state with the port held")
        panel.wait_log(text("message", "portChanged"))
        panel.wait_log(text("message", "startedService").replace("%s", str(moved)))
        prefix.wait_service_state("apachetv", "RUNNING")
        assert "Listen %d" % moved in lines(bundle.file("apache/conf/httpd.conf"))
        assert http(moved, "/tarvo/")[0] == 401, "Apache does not answer on the new port %d" % moved
        e2e.moved = moved
        e2e.click("ButtonStop")
        expect_buttons(main, False, 60, "the panel does not return to the stopped state")
        wait_port(moved, False)


def test_uninstall_removes_both_and_closing_leaves_nothing_running(e2e, prefix):
    panel = e2e.panel_up()
    e2e.xserver.key("ctrl+u")  # Service > Uninstall
    panel.wait_log(text("message", "uninstallSuccess"), 60)
    for service in ("apachetv", "mysqltv"):
        prefix.wait_service_gone(service)  # after Service > Uninstall
    e2e.panel_closed()
    if e2e.moved:
        assert e2e.bundle.settings()["apache"]["port"] == e2e.moved, "config.user.json does not hold the moved port"
    assert prefix.processes("httpd.exe", "mysqld.exe", "tvpanel.exe") == [], "still running after the panel closed"


def test_a_renamed_bundle_removes_and_re_registers_its_old_services(stage, prefix, xserver):
    """A bundle's folder is renamed while its services stay registered from the
    old one. Its panel, from the new place, names the old folder; Start asks
    the question with both folders (Enter answers Yes: nothing runs from there)
    and registers and starts both services here. Renamed again, its Uninstall
    removes the registrations left behind."""
    old = stage.bundle("tvold")
    out = prefix.run(old.exe("apache/bin/httpd.exe"), "-k", "install", "-n", "apachetv")
    assert "The 'apachetv' service is successfully installed." in out.stdout + out.stderr
    out = prefix.run(old.exe("mysql/bin/mysqld.exe"), "--install", "mysqltv", "--defaults-file=" + old.exe("mysql/my.ini"))
    assert "Service successfully installed." in out.stdout + out.stderr

    def renamed(bundle, name):
        path = prefix.drive_c / name
        shutil.rmtree(path, ignore_errors=True)
        bundle.path.rename(path)
        moved = Bundle(prefix, path, bundle.apache_port, bundle.mysql_port)
        stage.bundles.append(moved)  # its services go at the end whatever happens
        return moved

    def stale_named(panel, folder):
        said = text("message", "staleService").split("%s")
        for service in SERVICES:
            panel.wait_log(service + said[1] + folder + said[2], 30)

    moved = renamed(old, "tvmoved")
    panel = stage.panel(moved)
    main = panel.main()
    stale_named(panel, old.windows)
    expect_buttons(main, False, 10, "the renamed bundle's panel shows the old registrations as its stack")
    main.click("ButtonRun")
    for service in SERVICES:
        box = panel.driver.message_box(main.pid(), 90)
        question = box.text(MESSAGE_BOX_TEXT)
        assert question.startswith(text("message", "wrongServiceTip")), question
        assert service in question and old.windows in question and moved.windows in question, question
        press_enter_on(box, xserver, "the re-registration question of " + service)
    # The fresh bundle's weak database password: its proposal is declined.
    prompt = panel.driver.window("kInputBoxClass", 120)
    prompt.answer(IDCANCEL)
    expect_buttons(main, True, 60, "the renamed bundle's panel does not reach the running state")
    assert sorted(moved.services_here()) == sorted(SERVICES)
    wait_port(moved.apache_port, True)
    main.click("ButtonStop")
    expect_buttons(main, False, 60, "the renamed bundle's panel does not stop its stack")
    assert panel.close() == 0

    again = renamed(moved, "tvagain")
    panel = stage.panel(again)
    main = panel.main()
    stale_named(panel, moved.windows)
    main.command("MenuItemUninstallService")
    for service in SERVICES:
        panel.wait_log(text("message", "uninstallingService").replace("%s", service) +
                       text("message", "uninstallSuccess"), 60)
        prefix.wait_service_gone(service)
    assert panel.close() == 0
