#!/usr/bin/python3 -S
"""Linux stand-ins for the Windows tools sc, net, ipconfig, explorer, mmc and cmd.exe.

One program, dispatched by the name it is called under (install.sh links the
tool names to a launcher that imports it). The outputs copy what English
Windows prints, with CR LF line ends, wherever a caller reads them:
SERVICE_NAME/STATE lines, the error numbers (1060, 1072, 2182, ...),
BINARY_PATH_NAME, the net start/stop texts.

Behind sc and net sits a small service manager whose state is a folder
(WINSIM_STATE; default $XDG_RUNTIME_DIR/winsim or /tmp/winsim-<uid>):
  services/<name>.json  one registered service
  logs/<name>.log       what the service process writes
  opened.log            what explorer and "start" were asked to open
"net start" runs the registered binary path detached (its own session), like
the service control manager runs a service; "sc query" derives the state from
whether that process lives and whether it listens yet.
"""

import fcntl
import json
import os
import re
import sys
import time

# Every decision of the panel runs "sc query": the other modules are imported
# where they are used, and site not at all (-S above), so that a query starts
# quickly.

CRLF = "\r\n"

# A started service counts as running once its processes listen on a TCP port,
# or, for one that never listens, once it has lived this long (seconds).
START_GRACE = float(os.environ.get("WINSIM_START_GRACE", "60"))
# How long net stop waits after SIGTERM before it kills (seconds).
STOP_TIMEOUT = float(os.environ.get("WINSIM_STOP_TIMEOUT", "20"))

WIN32_EXIT_NEVER_STARTED = 1077
WIN32_EXIT_TERMINATED = 1067


# ---------------------------------------------------------------- output


def out(text):
    """Writes text to standard output with CR LF line ends."""
    sys.stdout.write(text.replace("\r\n", "\n").replace("\n", CRLF))
    sys.stdout.flush()


def err(text):
    sys.stderr.write(text.replace("\r\n", "\n").replace("\n", CRLF))
    sys.stderr.flush()


# ---------------------------------------------------------------- Windows command lines


def split_command_line(line):
    """Splits a Windows command line into arguments by the MSVCRT rules (the
    first word by the simpler program-name rule)."""
    args = []
    i, n = 0, len(line)
    while i < n and line[i] in " \t":
        i += 1
    if i >= n:
        return args
    # Program name: quotes toggle, backslashes are literal.
    word, quoted = [], False
    while i < n:
        c = line[i]
        if c == '"':
            quoted = not quoted
        elif c in " \t" and not quoted:
            break
        else:
            word.append(c)
        i += 1
    args.append("".join(word))
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return args
        word, quoted = [], False
        while i < n:
            c = line[i]
            if c == "\\":
                j = i
                while j < n and line[j] == "\\":
                    j += 1
                count = j - i
                if j < n and line[j] == '"':
                    word.append("\\" * (count // 2))
                    if count % 2:
                        word.append('"')
                        i = j + 1
                    else:
                        i = j
                    continue
                word.append("\\" * count)
                i = j
                continue
            if c == '"':
                if quoted and i + 1 < n and line[i + 1] == '"':
                    word.append('"')
                    i += 2
                    continue
                quoted = not quoted
                i += 1
                continue
            if c in " \t" and not quoted:
                break
            word.append(c)
            i += 1
        args.append("".join(word))


def quote_argument(arg):
    """Quotes one argument so that split_command_line gives it back."""
    if arg and not any(c in arg for c in ' \t"'):
        return arg
    result, backslashes = ['"'], 0
    for c in arg:
        if c == "\\":
            backslashes += 1
            continue
        if c == '"':
            result.append("\\" * (backslashes * 2 + 1) + '"')
        else:
            result.append("\\" * backslashes + c)
        backslashes = 0
    result.append("\\" * (backslashes * 2) + '"')
    return "".join(result)


# ---------------------------------------------------------------- state folder


def state_dir():
    path = os.environ.get("WINSIM_STATE")
    if not path:
        runtime = os.environ.get("XDG_RUNTIME_DIR")
        path = os.path.join(runtime, "winsim") if runtime else "/tmp/winsim-%d" % os.getuid()
    for sub in ("services", "logs"):
        os.makedirs(os.path.join(path, sub), mode=0o700, exist_ok=True)
    return path


class Locked:
    """The whole state folder under one lock, held briefly."""

    def __enter__(self):
        self.fd = os.open(os.path.join(state_dir(), "lock"), os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(self.fd, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.fd, fcntl.LOCK_UN)
        os.close(self.fd)


def record_path(name):
    # Service names are case-insensitive on Windows.
    return os.path.join(state_dir(), "services", name.lower() + ".json")


def valid_name(name):
    return bool(name) and all(c.isalnum() or c in "_-.$ " for c in name) and "/" not in name


def load(name):
    if not valid_name(name):
        return None
    try:
        with open(record_path(name), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def save(rec):
    path = record_path(rec["name"])
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(rec, f)
    os.replace(tmp, path)


def remove(rec):
    try:
        os.unlink(record_path(rec["name"]))
    except FileNotFoundError:
        pass


def all_records():
    folder = os.path.join(state_dir(), "services")
    records = []
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".json"):
            rec = load(entry[:-5])
            if rec:
                records.append(rec)
    return records


def find_for_net(name):
    """net accepts the service name or the display name."""
    rec = load(name)
    if rec:
        return rec
    for candidate in all_records():
        if candidate.get("display_name", "").lower() == name.lower():
            return candidate
    return None


# ---------------------------------------------------------------- processes


def proc_stat(pid):
    """(state, session id, start time) of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="latin-1") as f:
            data = f.read()
    except OSError:
        return None
    fields = data[data.rindex(")") + 2:].split()
    return fields[0], int(fields[3]), int(fields[19])


def alive(rec):
    pid = rec.get("pid")
    if not pid:
        return False
    stat = proc_stat(pid)
    # A zombie has ended; nobody may reap it when its parent (net) is gone.
    return bool(stat) and stat[0] not in ("Z", "X") and stat[2] == rec.get("pid_start")


def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat and stat[1] == sid and stat[0] not in ("Z", "X"):
                pids.append(int(entry))
    return pids


def listening_inodes():
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table, encoding="ascii") as f:
                next(f)
                for line in f:
                    parts = line.split()
                    if len(parts) > 9 and parts[3] == "0A":
                        inodes.add(parts[9])
        except OSError:
            pass
    return inodes


def session_listens(sid):
    inodes = listening_inodes()
    if not inodes:
        return False
    for pid in session_pids(sid):
        folder = "/proc/%d/fd" % pid
        try:
            fds = os.listdir(folder)
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink(os.path.join(folder, fd))
            except OSError:
                continue
            if target.startswith("socket:[") and target[8:-1] in inodes:
                return True
    return False


def current_state(rec):
    """STOPPED, START_PENDING, RUNNING or STOP_PENDING, updating the record
    (under the lock) when the process has ended or became ready."""
    if not alive(rec):
        if rec.get("pid"):
            rec["exit_code"] = 0 if rec.get("stopping") else WIN32_EXIT_TERMINATED
            rec["pid"] = None
            rec["stopping"] = False
            rec["ready"] = False
            if rec.get("deleting"):
                remove(rec)
            else:
                save(rec)
        return "STOPPED"
    if rec.get("stopping"):
        return "STOP_PENDING"
    if rec.get("ready"):
        return "RUNNING"
    if session_listens(rec["pid"]) or time.time() - rec.get("started_at", 0) >= START_GRACE:
        rec["ready"] = True
        save(rec)
        return "RUNNING"
    return "START_PENDING"


def refreshed(name):
    """The record with its state brought up to date; None when the service does
    not exist (a service marked for deletion goes once it has stopped)."""
    with Locked():
        rec = load(name)
        if not rec:
            return None, None
        state = current_state(rec)
        if rec.get("deleting") and state == "STOPPED":
            return None, None
        return rec, state


def kill_session(sid, sig):
    try:
        os.killpg(sid, sig)
    except ProcessLookupError:
        pass
    except PermissionError:
        for pid in session_pids(sid):
            try:
                os.kill(pid, sig)
            except OSError:
                pass


# ---------------------------------------------------------------- sc

STATE_CODES = {"STOPPED": 1, "START_PENDING": 2, "STOP_PENDING": 3, "RUNNING": 4}
STATE_FLAGS = {
    "START_PENDING": "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)",
    "RUNNING": "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)",
    "STOP_PENDING": "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)",
}

MSG_1060 = "The specified service does not exist as an installed service."


def load_sc_texts():
    """sc's texts (sc-texts.txt beside this program, shared with the Windows
    stand-in sc.exe): {name: [line, ...]}."""
    path = os.path.join(os.path.dirname(os.path.realpath(__file__)), "sc-texts.txt")
    texts, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n")[:-1]:
            if line.startswith("== "):
                current = texts.setdefault(line[3:].strip(), [])
            elif current is not None:
                current.append(line)
    return texts


SC_TEXTS = load_sc_texts()


def sc_text(which, /, **fields):
    """One of sc's texts with its fields filled in; a line whose field is
    None is left out."""
    lines = []
    for line in SC_TEXTS[which]:
        names = re.findall(r"\{(\w+)\}", line)
        if all(fields.get(n) is not None for n in names):
            lines.append(re.sub(r"\{(\w+)\}", lambda m: str(fields[m.group(1)]), line))
    return "".join(line + "\n" for line in lines)


def sc_failure(prefix, code, message):
    out(sc_text("failure", operation=prefix, code=code, message=message))
    return code


def status_block(rec, state, extended):
    exit_code = rec.get("exit_code", WIN32_EXIT_NEVER_STARTED) if state == "STOPPED" else 0
    pid = rec.get("pid") if state != "STOPPED" else None
    return sc_text("status", name=rec["name"], type="10  WIN32_OWN_PROCESS", state_code=STATE_CODES[state],
                   state=state, controls=STATE_FLAGS.get(state), exit_code=exit_code, exit_code_hex=hex(exit_code),
                   service_exit_code=0, service_exit_code_hex="0x0", checkpoint="0x0",
                   wait_hint="0x7d0" if "PENDING" in state else "0x0",
                   pid=(pid or 0) if extended else None, flags="" if extended else None)


def sc_query(args, extended):
    prefix = "EnumQueryServicesStatus:OpenService"
    if not args:
        blocks = []
        for rec in all_records():
            rec, state = refreshed(rec["name"])
            if rec and state != "STOPPED":  # like sc: active services by default
                blocks.append(status_block(rec, state, extended))
        out("".join(blocks))
        return 0
    rec, state = refreshed(args[0])
    if not rec:
        return sc_failure(prefix, 1060, MSG_1060)
    out(status_block(rec, state, extended))
    return 0


def sc_qc(args):
    if not args:
        return sc_usage()
    rec, _ = refreshed(args[0])
    if not rec:
        return sc_failure("OpenService", 1060, MSG_1060)
    start = {"auto": (2, "AUTO_START"), "demand": (3, "DEMAND_START"), "disabled": (4, "DISABLED")}
    start_code, start_type = start.get(rec.get("start_type"), start["demand"])
    out(sc_text("config", name=rec["name"], type="10  WIN32_OWN_PROCESS", start_code=start_code,
                start_type=start_type, error_code=1, error_control="NORMAL", binary_path=rec["binary_path"],
                load_order_group="", tag=0, display_name=rec.get("display_name") or rec["name"], dependencies="",
                start_name="LocalSystem"))
    return 0


def sc_create(args):
    if not args or not valid_name(args[0]):
        return sc_usage()
    name, options = args[0], {}
    rest = args[1:]
    while rest:
        key = rest[0].lower()
        if not key.endswith("=") or len(rest) < 2:
            return sc_usage()
        options[key[:-1]] = rest[1]
        rest = rest[2:]
    if not options.get("binpath"):
        return sc_usage()
    with Locked():
        existing = load(name)
        if existing:
            if existing.get("deleting"):
                return sc_failure("CreateService", 1072, "The specified service has been marked for deletion.")
            return sc_failure("CreateService", 1073, "The specified service already exists.")
        save({
            "name": name,
            "display_name": options.get("displayname", name),
            "binary_path": options["binpath"],
            "start_type": options.get("start", "demand").lower(),
            "pid": None,
            "exit_code": WIN32_EXIT_NEVER_STARTED,
        })
    out(sc_text("created"))
    return 0


def sc_delete(args):
    if not args:
        return sc_usage()
    # Like Windows: deleting marks the service; it goes once it has stopped,
    # and a running one keeps running until then.
    with Locked():
        rec = load(args[0])
        if not rec:
            return sc_failure("OpenService", 1060, MSG_1060)
        state = current_state(rec)
        if not load(args[0]):  # it was marked and has just gone
            return sc_failure("OpenService", 1060, MSG_1060)
        if rec.get("deleting"):
            return sc_failure("DeleteService", 1072, "The specified service has been marked for deletion.")
        if state == "STOPPED":
            remove(rec)
        else:
            rec["deleting"] = True
            save(rec)
    out(sc_text("deleted"))
    return 0


def sc_usage():
    out(sc_text("usage", commands="query, queryex, qc, create, delete"))
    return 1639


def main_sc(args):
    if args and args[0].startswith("\\\\"):
        args = args[1:]  # a server name: always this machine
    if not args:
        return sc_usage()
    verb, rest = args[0].lower(), args[1:]
    if verb == "query":
        return sc_query(rest, False)
    if verb == "queryex":
        return sc_query(rest, True)
    if verb == "qc":
        return sc_qc(rest)
    if verb == "create":
        return sc_create(rest)
    if verb == "delete":
        return sc_delete(rest)
    out(sc_text("unrecognized", command=args[0]))
    return sc_usage()


# ---------------------------------------------------------------- net


def net_error(text):
    err(text)
    return 2


def net_helpmsg(message, number):
    return net_error("%s\n\nMore help is available by typing NET HELPMSG %d.\n\n" % (message, number))


def net_start(name):
    import subprocess
    with Locked():
        rec = find_for_net(name)
        if not rec:
            return net_helpmsg("The service name is invalid.", 2185)
        state = current_state(rec)
        if not load(rec["name"]):
            return net_helpmsg("The service name is invalid.", 2185)
        if rec.get("deleting"):
            return net_error("System error 1072 has occurred.\n\n"
                             "The specified service has been marked for deletion.\n\n")
        if state in ("RUNNING",):
            return net_helpmsg("The requested service has already been started.", 2182)
        if state != "STOPPED":
            return net_helpmsg("The service is starting or stopping.  Please try again later.", 2189)
        argv = split_command_line(rec["binary_path"])
        program = argv[0] if argv else ""
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            return net_error("System error 2 has occurred.\n\nThe system cannot find the file specified.\n\n")
        log = open(os.path.join(state_dir(), "logs", rec["name"].lower() + ".log"), "ab")
        env = dict(os.environ, WINSIM_SERVICE_NAME=rec["name"])
        # Detached like a service: its own session, no terminal, and not our
        # pipes (the caller reads our output to its end).
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd="/",
                                 env=env, start_new_session=True, close_fds=True)
        log.close()
        stat = proc_stat(child.pid)
        rec.update(pid=child.pid, pid_start=stat[2] if stat else None, started_at=time.time(),
                   stopping=False, ready=False)
        save(rec)
    display = rec.get("display_name") or rec["name"]
    sys.stdout.write("The %s service is starting." % display)
    sys.stdout.flush()
    last_dot = time.time()
    while True:
        code = child.poll()
        with Locked():
            fresh = load(rec["name"]) or rec
            state = current_state(fresh) if code is None else "STOPPED"
        if code is not None or state == "STOPPED":
            with Locked():
                fresh = load(rec["name"])
                if fresh and fresh.get("pid") in (child.pid, None):
                    fresh.update(pid=None, ready=False, exit_code=WIN32_EXIT_TERMINATED)
                    save(fresh)
            out("\n")
            return net_error("The %s service could not be started.\n\nA system error has occurred.\n\n"
                             "System error 1067 has occurred.\n\nThe process terminated unexpectedly.\n\n"
                             % display)
        if state == "RUNNING":
            out("\nThe %s service was started successfully.\n\n" % display)
            return 0
        if state == "STOP_PENDING":
            out("\n")
            return net_error("The %s service could not be started.\n\n" % display)
        if time.time() - last_dot >= 1:
            sys.stdout.write(".")
            sys.stdout.flush()
            last_dot = time.time()
        time.sleep(0.1)


def net_stop(name):
    import signal
    with Locked():
        rec = find_for_net(name)
        if not rec:
            return net_helpmsg("The service name is invalid.", 2185)
        state = current_state(rec)
        display = rec.get("display_name") or rec["name"]
        if state == "STOPPED":
            return net_helpmsg("The %s service is not started." % display, 3521)
        if state == "STOP_PENDING":
            return net_helpmsg("The service is starting or stopping.  Please try again later.", 2189)
        rec["stopping"] = True
        rec["stop_requested_at"] = time.time()
        save(rec)
        sid = rec["pid"]
    sys.stdout.write("The %s service is stopping." % display)
    sys.stdout.flush()
    kill_session(sid, signal.SIGTERM)
    deadline = time.time() + STOP_TIMEOUT
    killed = False
    last_dot = time.time()
    while alive(rec):
        if time.time() >= deadline:
            if killed:
                break
            kill_session(sid, signal.SIGKILL)
            killed = True
            deadline = time.time() + 5
        if time.time() - last_dot >= 1:
            sys.stdout.write(".")
            sys.stdout.flush()
            last_dot = time.time()
        time.sleep(0.1)
    if alive(rec):
        out("\nThe %s service could not be stopped.\n\n" % display)
        return 2
    # Helpers the main process left behind belong to the service too.
    kill_session(sid, signal.SIGKILL)
    with Locked():
        fresh = load(rec["name"])
        if fresh:
            current_state(fresh)
    out("\nThe %s service was stopped successfully.\n\n" % display)
    return 0


def main_net(args):
    if len(args) >= 2 and args[0].lower() in ("start", "stop"):
        name = " ".join(args[1:])
        return net_start(name) if args[0].lower() == "start" else net_stop(name)
    if args and args[0].lower() == "start":
        lines = ["These Windows services are started:", ""]
        for rec in all_records():
            fresh, state = refreshed(rec["name"])
            if fresh and state == "RUNNING":
                lines.append("   " + (fresh.get("display_name") or fresh["name"]))
        out("\n".join(lines) + "\n\nThe command completed successfully.\n\n")
        return 0
    return net_error("The syntax of this command is:\n\nNET\n    [ START | STOP ] service\n\n")


# ---------------------------------------------------------------- ipconfig

SIOCGIFADDR = 0x8915
SIOCGIFNETMASK = 0x891B
SIOCGIFFLAGS = 0x8913
IFF_UP = 0x1
IFF_LOOPBACK = 0x8


def interface_ioctl(sock, name, request):
    import struct
    packed = struct.pack("256s", name.encode()[:15])
    try:
        return fcntl.ioctl(sock.fileno(), request, packed)
    except OSError:
        return None


def default_gateways():
    import socket
    import struct
    gateways = {}
    try:
        with open("/proc/net/route", encoding="ascii") as f:
            next(f)
            for line in f:
                parts = line.split()
                if len(parts) > 2 and parts[1] == "00000000" and parts[2] != "00000000":
                    gateways.setdefault(parts[0], socket.inet_ntoa(struct.pack("<L", int(parts[2], 16))))
    except OSError:
        pass
    return gateways


def link_local_ipv6():
    import socket
    addresses = {}
    try:
        with open("/proc/net/if_inet6", encoding="ascii") as f:
            for line in f:
                hexaddr, index, _, scope, _, name = line.split()
                if scope == "20":  # link-local
                    address = socket.inet_ntop(socket.AF_INET6, bytes.fromhex(hexaddr))
                    addresses.setdefault(name, "%s%%%d" % (address, int(index, 16)))
    except OSError:
        pass
    return addresses


LABELS = {
    "suffix": "   Connection-specific DNS Suffix  . : ",
    "ipv6": "   Link-local IPv6 Address . . . . . : ",
    "ipv4": "   IPv4 Address. . . . . . . . . . . : ",
    "mask": "   Subnet Mask . . . . . . . . . . . : ",
    "gateway": "   Default Gateway . . . . . . . . . : ",
    "media": "   Media State . . . . . . . . . . . : ",
}


def main_ipconfig(args):
    import socket
    import struct
    lines = ["", "Windows IP Configuration", "", ""]
    gateways = default_gateways()
    ipv6 = link_local_ipv6()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    adapters = []
    for _, name in socket.if_nameindex():
        flags_raw = interface_ioctl(sock, name, SIOCGIFFLAGS)
        flags = struct.unpack("H", flags_raw[16:18])[0] if flags_raw else 0
        if flags & IFF_LOOPBACK:
            continue  # Windows does not list the loopback interface
        kind = "Wireless LAN adapter" if os.path.exists("/sys/class/net/%s/wireless" % name) else "Ethernet adapter"
        adapters.append("%s %s:" % (kind, name))
        adapters.append("")
        address = interface_ioctl(sock, name, SIOCGIFADDR)
        if not (flags & IFF_UP) or (address is None and name not in ipv6):
            adapters.append(LABELS["media"] + "Media disconnected")
            adapters.append(LABELS["suffix"])
            adapters.append("")
            continue
        adapters.append(LABELS["suffix"])
        if name in ipv6:
            adapters.append(LABELS["ipv6"] + ipv6[name])
        if address is not None:
            adapters.append(LABELS["ipv4"] + socket.inet_ntoa(address[20:24]))
            mask = interface_ioctl(sock, name, SIOCGIFNETMASK)
            if mask is not None:
                adapters.append(LABELS["mask"] + socket.inet_ntoa(mask[20:24]))
        gateway = gateways.get(name)
        adapters.append(LABELS["gateway"] + gateway if gateway else LABELS["gateway"].rstrip())
        adapters.append("")
    sock.close()
    out("\n".join(lines + adapters) + "\n")
    return 0


# ---------------------------------------------------------------- explorer, start


def open_target(tool, target):
    """Records what was to be opened, and opens it on a desktop."""
    import shutil
    import subprocess
    with open(os.path.join(state_dir(), "opened.log"), "a", encoding="utf-8") as f:
        f.write("%s\t%s\n" % (tool, target))
    desktop = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
    opener = shutil.which("xdg-open")
    console = os.path.basename(target.replace("\\", "/")).lower() == "services.msc"
    if desktop and opener and not os.environ.get("WINSIM_NO_OPEN") and not console:
        subprocess.Popen([opener, target], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    elif console:
        sys.stdout.write("services.msc: the services are listed by \"sc query\"\r\n")
    else:
        sys.stdout.write("%s: would open %s\r\n" % (tool, target))
    sys.stdout.flush()
    return 0


def main_mmc(args):
    """The management console, as the panel starts it: mmc.exe FILE.msc."""
    open_target("mmc", " ".join(args))
    return 0


def main_explorer(args):
    target = " ".join(args) if args else os.getcwd()
    open_target("explorer", target)
    return 0  # explorer's exit code means nothing; callers ignore it


# ---------------------------------------------------------------- cmd.exe


def cmd_text(args):
    """The text after /c, as cmd sees it: one argument as it stands, several
    joined back into a command line."""
    if len(args) == 1:
        text = args[0]
    else:
        text = " ".join(quote_argument(a) for a in args)
    text = text.strip()
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"' and text.count('"') == 2:
        text = text[1:-1]
    return text


def run_cmd_text(text):
    import shutil
    import subprocess
    if not text:
        return 0
    word, _, rest = text.partition(" ")
    verb = word.lower()
    if any(op in text for op in ("&", "|", "<", ">")):
        # Chains and redirections: the shell's syntax matches cmd's for simple uses.
        return subprocess.call(["/bin/sh", "-c", text])
    if verb in ("echo", "echo.") or verb.startswith("echo."):
        if verb == "echo" and not rest:
            out("ECHO is on.\n")
        else:
            out((rest if verb == "echo" else text[5:]) + "\n")
        return 0
    if verb == "start":
        args = split_command_line("start " + rest)[1:]
        while args and args[0].startswith("/"):
            args = args[1:]
        if rest.lstrip().startswith('"') and len(args) > 1:
            args = args[1:]  # the first quoted argument of start is the window title
        return open_target("start", " ".join(args)) if args else 0
    if verb in ("cd", "chdir") and not rest:
        out(os.getcwd() + "\n")
        return 0
    if verb == "set" and not rest:
        out("".join("%s=%s\n" % kv for kv in sorted(os.environ.items())))
        return 0
    if verb == "exit":
        parts = [p for p in rest.split() if p.lower() != "/b"]
        return int(parts[0]) if parts and parts[0].lstrip("-").isdigit() else 0
    argv = split_command_line(text)
    program = argv[0]
    found = program if "/" in program else (shutil.which(program) or
                                            (program.lower().endswith(".exe") and shutil.which(program[:-4])))
    if not found or not os.access(found, os.X_OK):
        err("'%s' is not recognized as an internal or external command,\noperable program or batch file.\n"
            % program)
        return 9009
    return subprocess.call([found] + argv[1:])


def main_cmd(args):
    i = 0
    while i < len(args) and args[i].lower() in ("/d", "/q", "/s", "/a", "/u"):
        i += 1
    if i < len(args) and args[i].lower() in ("/c", "/k"):
        return run_cmd_text(cmd_text(args[i + 1:]))
    if i < len(args) and args[i].lower().startswith(("/c", "/k")) and len(args[i]) > 2:
        return run_cmd_text(cmd_text([args[i][2:]] + args[i + 1:]))
    out("Microsoft Windows stand-in (winsim cmd.exe): only /c is supported.\n")
    return 0


# ---------------------------------------------------------------- housekeeping


def main_winsim(args):
    """winsim reset: stops every service of the state folder and removes them
    (the tests' clean-up). winsim split LINE: prints the arguments, one a line."""
    import signal
    if args and args[0] == "reset":
        for rec in all_records():
            if alive(rec):
                kill_session(rec["pid"], signal.SIGTERM)
                deadline = time.time() + 10
                while alive(rec) and time.time() < deadline:
                    time.sleep(0.1)
                kill_session(rec["pid"], signal.SIGKILL)
            remove(rec)
        return 0
    if args and args[0] == "split" and len(args) == 2:
        for arg in split_command_line(args[1]):
            print(arg)
        return 0
    if args and args[0] == "state-dir":
        print(state_dir())
        return 0
    sys.stderr.write("usage: winsim reset | split LINE | state-dir\n")
    return 2


TOOLS = {
    "sc": main_sc,
    "net": main_net,
    "ipconfig": main_ipconfig,
    "explorer": main_explorer,
    "mmc": main_mmc,
    "cmd": main_cmd,
    "winsim": main_winsim,
}


def main():
    name = os.path.basename(sys.argv[0]).lower()
    for suffix in (".exe", ".py"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    tool = TOOLS.get(name)
    if not tool:
        sys.stderr.write("winsim: unknown tool name %s\n" % name)
        return 2
    try:
        return tool(sys.argv[1:])
    except BrokenPipeError:
        return 1


if __name__ == "__main__":
    sys.exit(main())
