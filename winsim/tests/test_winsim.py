#!/usr/bin/python3
"""Tests of the Windows tool stand-ins: their outputs against the real
Windows outputs of tests/fixtures/windows-outputs, and the service manager
behind sc and net against real processes and sockets."""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "windows-outputs")
sys.path.insert(0, os.path.dirname(HERE))
import winsim  # noqa: E402

# A service program: listens on the port of its first argument after a delay
# (second argument), or exits at once with code 3 when the port is taken.
SERVICE = r'''#!/usr/bin/python3
import os, socket, sys, time
port, delay = int(sys.argv[1]), float(sys.argv[2])
time.sleep(delay)
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", port))
except OSError:
    sys.exit(3)
s.listen()
with open(os.path.join(os.path.dirname(sys.argv[0]), "env-" + str(port)), "w") as f:
    f.write(os.environ.get("WINSIM_SERVICE_NAME", ""))
while True:
    time.sleep(1)
'''


def fixture(relative):
    """A fixture as a real tool writes it: CR LF line ends."""
    with open(os.path.join(FIXTURES, relative), encoding="utf-8") as f:
        return f.read().replace("\n", "\r\n")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Tools(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="winsim_test_")
        self.bin = os.path.join(self.dir.name, "bin")
        subprocess.run([os.path.join(ROOT, "winsim", "install.sh"), self.bin], check=True)
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                        WINSIM_STATE=os.path.join(self.dir.name, "state"), WINSIM_NO_OPEN="1")
        self.service = os.path.join(self.dir.name, "service.py")
        with open(self.service, "w") as f:
            f.write(SERVICE)
        os.chmod(self.service, 0o755)

    def tearDown(self):
        self.run_tool("winsim", "reset")
        self.dir.cleanup()

    def run_tool(self, *argv, env=None):
        # Bytes, so that CR LF reaches the comparisons unchanged.
        result = subprocess.run(list(argv), capture_output=True, env=env or self.env, timeout=60)
        result.stdout = result.stdout.decode("utf-8")
        result.stderr = result.stderr.decode("utf-8")
        return result

    def create(self, name, port, delay=0.0, display=None):
        binpath = '"%s" %d %s' % (self.service, port, delay)
        args = ["sc", "create", name, "binPath=", binpath]
        if display:
            args += ["DisplayName=", display]
        result = self.run_tool(*args)
        self.assertEqual(fixture("sc/create_success_en.txt"), result.stdout)
        return binpath

    def state_line(self, name):
        lines = [l for l in self.run_tool("sc", "query", name).stdout.split("\r\n") if "STATE" in l]
        return lines[0] if lines else ""

    # ------------------------------------------------------------ sc

    def test_sc_texts_for_a_missing_service_match_windows(self):
        cases = [
            (("sc", "query", "nosuch"), "sc/query_missing_1060_en_winxp_console_dump.txt"),
            (("sc", "qc", "nosuch"), "sc/openservice_missing_1060_en_win11_23h2.txt"),
        ]
        for argv, name in cases:
            with self.subTest(argv=argv):
                result = self.run_tool(*argv)
                self.assertEqual(fixture(name), result.stdout)
                self.assertNotEqual(0, result.returncode)
        delete = self.run_tool("sc", "delete", "nosuch")
        self.assertIn("[SC] OpenService FAILED 1060:\r\n", delete.stdout)

    def test_sc_qc_reports_the_registered_binary_path(self):
        binpath = self.create("apachetv", free_port())
        out = self.run_tool("sc", "qc", "ApacheTV").stdout  # names are case-insensitive
        self.assertTrue(out.startswith("[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: apachetv\r\n"))
        self.assertIn("        BINARY_PATH_NAME   : %s\r\n" % binpath, out)
        self.assertIn("        TYPE               : 10  WIN32_OWN_PROCESS \r\n", out)
        again = self.run_tool("sc", "create", "APACHETV", "binPath=", "/bin/true")
        self.assertIn("[SC] CreateService FAILED 1073:", again.stdout)

    def test_a_new_service_is_stopped_with_the_never_started_code(self):
        self.create("mysqltv", free_port())
        out = self.run_tool("sc", "query", "mysqltv").stdout
        self.assertEqual(
            "\r\nSERVICE_NAME: mysqltv \r\n"
            "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
            "        STATE              : 1  STOPPED \r\n"
            "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n"
            "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
            "        CHECKPOINT         : 0x0\r\n"
            "        WAIT_HINT          : 0x0\r\n", out)

    # ------------------------------------------------------------ net and the service manager

    def test_start_query_stop_follow_the_process(self):
        port = free_port()
        self.create("apachetv", port, delay=1.0, display="Apache Demo")
        start = self.run_tool("net", "start", "apachetv")
        self.assertEqual(0, start.returncode, start.stderr)
        self.assertRegex(start.stdout, r"^The Apache Demo service is starting\.+\r\n"
                                       r"The Apache Demo service was started successfully\.\r\n\r\n$")
        # net start returned once the process listened.
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        self.assertEqual("        STATE              : 4  RUNNING ", self.state_line("apachetv"))
        with open(os.path.join(self.dir.name, "env-%d" % port)) as f:
            self.assertEqual("apachetv", f.read())
        pid = int(re.search(r"PID +: (\d+)", self.run_tool("sc", "queryex", "apachetv").stdout).group(1))
        self.assertTrue(os.path.exists("/proc/%d" % pid))

        already = self.run_tool("net", "start", "Apache Demo")  # the display name works too
        self.assertEqual(fixture("net/start_already_started_2182_en.txt"), already.stderr)
        self.assertEqual(2, already.returncode)

        stop = self.run_tool("net", "stop", "apachetv")
        self.assertEqual(0, stop.returncode)
        self.assertRegex(stop.stdout, r"^The Apache Demo service is stopping\.+\r\n"
                                      r"The Apache Demo service was stopped successfully\.\r\n\r\n$")
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=2).close()
        self.assertEqual("        STATE              : 1  STOPPED ", self.state_line("apachetv"))
        self.assertIn("WIN32_EXIT_CODE    : 0  (0x0)", self.run_tool("sc", "query", "apachetv").stdout)

        not_started = self.run_tool("net", "stop", "apachetv")
        self.assertEqual(fixture("net/stop_not_started_3521_en.txt").replace("Windows Installer", "Apache Demo"),
                         not_started.stderr)

    def test_start_pending_until_the_service_listens(self):
        port = free_port()
        self.create("slow", port, delay=2.5)
        starter = subprocess.Popen(["net", "start", "slow"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        time.sleep(1.0)
        self.assertEqual("        STATE              : 2  START_PENDING ", self.state_line("slow"))
        out, _ = starter.communicate(timeout=30)
        self.assertEqual(0, starter.returncode)
        self.assertEqual("        STATE              : 4  RUNNING ", self.state_line("slow"))

    def test_a_service_that_cannot_start_is_reported_and_stays_stopped(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        self.create("apachetv", holder.getsockname()[1])
        start = self.run_tool("net", "start", "apachetv")
        holder.close()
        self.assertEqual(2, start.returncode)
        self.assertIn("The apachetv service could not be started.\r\n", start.stderr)
        self.assertIn("System error 1067 has occurred.", start.stderr)
        self.assertEqual("        STATE              : 1  STOPPED ", self.state_line("apachetv"))
        self.assertIn("(0x42b)", self.run_tool("sc", "query", "apachetv").stdout)

    def test_a_service_that_dies_is_stopped(self):
        port = free_port()
        self.create("mysqltv", port)
        self.assertEqual(0, self.run_tool("net", "start", "mysqltv").returncode)
        pid = int(re.search(r"PID +: (\d+)", self.run_tool("sc", "queryex", "mysqltv").stdout).group(1))
        os.kill(pid, 9)
        deadline = time.time() + 5
        while "RUNNING" in self.state_line("mysqltv") and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual("        STATE              : 1  STOPPED ", self.state_line("mysqltv"))
        self.assertIn("WIN32_EXIT_CODE    : 1067  (0x42b)", self.run_tool("sc", "query", "mysqltv").stdout)

    def test_delete_marks_a_running_service_and_removes_it_once_stopped(self):
        self.create("apachetv", free_port())
        self.assertEqual(0, self.run_tool("net", "start", "apachetv").returncode)
        self.assertEqual(fixture("sc/delete_success_en.txt"), self.run_tool("sc", "delete", "apachetv").stdout)
        self.assertIn("RUNNING", self.state_line("apachetv"))
        self.assertEqual(fixture("sc/delete_marked_for_deletion_1072_en.txt") + "\r\n",
                         self.run_tool("sc", "delete", "apachetv").stdout)
        self.assertIn("1072", self.run_tool("net", "start", "apachetv").stderr)
        self.assertEqual(0, self.run_tool("net", "stop", "apachetv").returncode)
        self.assertIn("FAILED 1060:", self.run_tool("sc", "query", "apachetv").stdout)
        # A stopped service goes at once.
        self.create("mysqltv", free_port())
        self.assertEqual(fixture("sc/delete_success_en.txt"), self.run_tool("sc", "delete", "mysqltv").stdout)
        self.assertIn("FAILED 1060:", self.run_tool("sc", "query", "mysqltv").stdout)

    def test_net_errors_for_unknown_and_unstartable_services(self):
        unknown = self.run_tool("net", "stop", "nosuch")
        self.assertEqual(fixture("net/stop_service_name_invalid_2185_en_stderr_crlf.txt").replace("\r\r", "\r"),
                         unknown.stderr)
        self.assertEqual("", unknown.stdout)
        self.assertEqual(2, unknown.returncode)
        self.run_tool("sc", "create", "broken", "binPath=", '"%s/missing.exe" -k runservice' % self.dir.name)
        missing = self.run_tool("net", "start", "broken")
        self.assertIn("System error 2 has occurred.", missing.stderr)

    # ------------------------------------------------------------ ipconfig, explorer, cmd.exe

    def test_ipconfig_lists_this_machines_ipv4_addresses_in_the_windows_layout(self):
        out = self.run_tool("ipconfig").stdout
        self.assertTrue(out.startswith("\r\nWindows IP Configuration\r\n\r\n\r\n"))
        self.assertNotIn("\n", out.replace("\r\n", ""))
        addresses = re.findall(r"^   IPv4 Address\. \. \. \. \. \. \. \. \. \. \. : (\S+)\r$", out, re.M)
        self.assertNotIn("127.0.0.1", addresses)
        # The address this machine reaches the outside from, where it has one.
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.connect(("192.0.2.200", 9))
            own = probe.getsockname()[0]
        except OSError:
            own = None
        probe.close()
        if own and own != "127.0.0.1":
            self.assertIn(own, addresses)
        # Every line the panel's address search may hit is an IPv4 line of the
        # Windows labels.
        for line in out.split("\r\n"):
            if re.search(r".*: (\d+\.\d+\.\d+\.\d+)", line):
                self.assertRegex(line, r"^   (IPv4 Address\.|Subnet Mask|Default Gateway)( \.)* *: ")

    def test_cmd_runs_echo_programs_and_start(self):
        cases = [
            (["cmd.exe", "/c", "echo Hello world!"], "Hello world!\r\n"),
            (["cmd.exe", "/c", "echo", "Hello", "world!"], "Hello world!\r\n"),
            (["cmd.exe", "/c", "echo."], "\r\n"),
            (["cmd.exe", "/c", "sc query nosuch"], fixture("sc/query_missing_1060_en_winxp_console_dump.txt")),
        ]
        for argv, expected in cases:
            with self.subTest(argv=argv):
                self.assertEqual(expected, self.run_tool(*argv).stdout)
        unknown = self.run_tool("cmd.exe", "/c", "nosuchprogram x")
        self.assertIn("'nosuchprogram' is not recognized as an internal or external command,", unknown.stderr)
        self.assertEqual(0, self.run_tool("cmd.exe", "/c", "start services.msc").returncode)
        self.assertEqual(0, self.run_tool("cmd.exe", "/c", 'start "" http://127.0.0.1:8080/').returncode)
        self.assertEqual(0, self.run_tool("explorer", "/srv/bundle/tarvo/bin/").returncode)
        # The services console as the panel starts it: mmc.exe with services.msc.
        console = self.run_tool("mmc.exe", "services.msc")
        self.assertEqual(0, console.returncode)
        self.assertIn("services.msc", console.stdout)
        with open(os.path.join(self.env["WINSIM_STATE"], "opened.log")) as f:
            self.assertEqual("start\tservices.msc\nstart\thttp://127.0.0.1:8080/\nexplorer\t/srv/bundle/tarvo/bin/\n"
                             "mmc\tservices.msc\n", f.read())


class CommandLine(unittest.TestCase):
    def test_split_follows_the_documented_windows_rules(self):
        with open(os.path.join(FIXTURES, "argv", "doc_examples.tsv"), encoding="utf-8") as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
        self.assertTrue(rows)
        for source, args, expected, _ in rows:
            with self.subTest(line=args):
                self.assertEqual(json.loads(expected), winsim.split_command_line("prog " + args)[1:])

    def test_quote_and_split_round_trip(self):
        for arg in ["", "plain", "two words", 'say "hi"', "trailing\\", "C:\\dir with space\\", 'a\\"b', "\\\\"]:
            with self.subTest(arg=arg):
                self.assertEqual(["p", arg, "x"],
                                 winsim.split_command_line("p " + winsim.quote_argument(arg) + " x"))

    def test_the_program_name_keeps_its_backslashes(self):
        self.assertEqual(["C:\\b\\httpd.exe", "-k", "runservice"],
                         winsim.split_command_line('"C:\\b\\httpd.exe" -k runservice'))


if __name__ == "__main__":
    unittest.main()
