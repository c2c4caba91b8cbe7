"""Slow and non-reading peers against one of the program's HTTP servers.

Shared by the measure-*.py scripts: the program started on a fresh
LOCALAPPDATA folder (as the main register, the sync hub or the browser
host), a catalogue seeded straight into its database, a pack of connections that
send a head and then trickle their body one byte every few seconds, a pack
of clients that ask for a large reply and never read it, a flood of slow
connections from a hundred addresses (127.0.1.x), a probe that sends one
real request a second from another address and times the answer, a
sampler of the server process's memory from /proc, and the system's count
of connections dropped for a full accept queue (TcpExt ListenOverflows).
Everything stays on 127.0.0.0/8 and stops by itself. A measurement, not a
test: nothing here passes or fails.
"""
import argparse
import errno
import json
import os
import re
import resource
import select
import shutil
import socket
import sqlite3
import statistics
import subprocess
import tempfile
import threading
import time


def read_status(pid):
    """VmRSS and VmHWM of the process in KiB (0 when it is gone)."""
    values = {"VmRSS": 0, "VmHWM": 0}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in values:
                    values[key] = int(line.split()[1])
    except OSError:
        pass
    return values["VmRSS"], values["VmHWM"]


def exchange(port, data, timeout=60.0, source="127.0.0.1"):
    """Sends one request from `source`; returns (status code, body). The
    status is 0 when the server closed without a reply."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as s:
        try:
            s.sendall(data)
        except OSError:
            pass  # refused early: the reply may still be there
        got = bytearray()
        while True:
            try:
                chunk = s.recv(1 << 16)
            except (ConnectionResetError, socket.timeout):
                break
            if not chunk:
                break
            got += chunk
    end = got.find(b"\r\n\r\n")
    if end < 0:
        return 0, b""
    try:
        status = int(got[:end].split(b" ", 2)[1])
    except (IndexError, ValueError):
        status = 0
    return status, bytes(got[end + 4:])


def request(method, path, headers, body=b""):
    lines = [f"{method} {path} HTTP/1.1"] + [f"{k}: {v}" for k, v in headers] + [f"Content-Length: {len(body)}", "", ""]
    return "\r\n".join(lines).encode() + body


class Trickle(threading.Thread):
    """Holds `count` connections from `source`: each sends `head` (which
    announces a body) and then one byte every `interval` seconds. A
    connection the server closes is opened again (at most 50 every 0.2 s and
    `max_opens` in all)."""

    def __init__(self, port, source, head, count, interval, max_opens):
        super().__init__(daemon=True)
        self.port, self.source, self.head = port, source, head
        self.count, self.interval, self.max_opens = count, interval, max_opens
        self.opens = 0
        self.closed_by_server = 0
        self.statuses = {}
        self.done = threading.Event()

    def _open(self):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.bind((self.source, 0))
            s.connect_ex(("127.0.0.1", self.port))
        except OSError:
            s.close()
            return None
        self.opens += 1
        return {"sock": s, "pending": self.head, "next": 0.0, "reply": bytearray()}

    def run(self):
        conns = []
        while not self.done.is_set():
            now = time.monotonic()
            opened = 0
            while len(conns) < self.count and self.opens < self.max_opens and opened < 50:
                opened += 1
                c = self._open()
                if c is None:
                    break
                conns.append(c)
            alive = []
            for c in conns:
                s = c["sock"]
                gone = False
                try:
                    chunk = s.recv(4096)
                    if chunk:
                        c["reply"] += chunk
                    else:
                        gone = True
                except BlockingIOError:
                    pass
                except OSError as e:
                    gone = e.errno != errno.ENOTCONN
                if not gone:
                    try:
                        if c["pending"]:
                            n = s.send(c["pending"])
                            c["pending"] = c["pending"][n:]
                            c["next"] = now + self.interval
                        elif now >= c["next"]:
                            s.send(b"x")
                            c["next"] = now + self.interval
                    except (BlockingIOError, InterruptedError):
                        pass
                    except OSError as e:
                        gone = e.errno not in (errno.ENOTCONN, errno.EAGAIN)
                if gone:
                    self.closed_by_server += 1
                    status = bytes(c["reply"]).split(b"\r\n", 1)[0].decode("latin-1") or "no reply"
                    self.statuses[status] = self.statuses.get(status, 0) + 1
                    s.close()
                else:
                    alive.append(c)
            conns = alive
            self.done.wait(0.2)
        for c in conns:
            c["sock"].close()

    def summary(self):
        closed = ", ".join(f"{n} x {s}" for s, n in sorted(self.statuses.items())) or "none"
        return (f"{self.opens} trickling connections opened from {self.source} "
                f"({self.count} at a time, one byte every {self.interval:g} s); "
                f"closed by the server: {self.closed_by_server} ({closed})")


class NonReaders(threading.Thread):
    """`count` clients from `source` send `data` (asking for a large reply)
    with a tiny receive window and never read; every `renew` seconds each
    sends its request again on a new connection, keeping the old one."""

    def __init__(self, port, source, data, count, renew):
        super().__init__(daemon=True)
        self.port, self.source, self.data, self.count, self.renew = port, source, data, count, renew
        self.sent = 0
        self.failed = 0
        self.done = threading.Event()
        self.socks = []

    def run(self):
        while not self.done.is_set():
            for _ in range(self.count):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.settimeout(5)
                try:
                    s.bind((self.source, 0))
                    s.connect(("127.0.0.1", self.port))
                    s.sendall(self.data)
                    self.sent += 1
                    self.socks.append(s)
                except OSError:
                    self.failed += 1
                    s.close()
            self.done.wait(self.renew)
        for s in self.socks:
            s.close()

    def summary(self):
        return (f"{self.sent} non-reading requests sent from {self.source} ({self.count} every {self.renew:g} s, "
                f"never read); {self.failed} could not be sent")


class Probe(threading.Thread):
    """One real request a second from `source`, one at a time; `call`
    returns True when the answer is the right one."""

    def __init__(self, call, every=1.0):
        super().__init__(daemon=True)
        self.call, self.every = call, every
        self.results = []  # (seconds, ok, what)
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            t0 = time.monotonic()
            try:
                ok, what = self.call()
            except OSError as e:
                ok, what = False, type(e).__name__
            self.results.append((time.monotonic() - t0, ok, what))
            self.done.wait(max(0.0, self.every - (time.monotonic() - t0)))

    def summary(self, bound=1.0):
        if not self.results:
            return "probe: no request finished"
        good = sorted(t for t, ok, _ in self.results if ok)
        bad = [w for _, ok, w in self.results if not ok]
        slow = sum(1 for t, ok, _ in self.results if not ok or t > bound)
        text = f"probe: {len(self.results)} requests, {len(good)} answered right"
        if good:
            text += (f" (median {statistics.median(good) * 1000:.0f} ms, max {good[-1] * 1000:.0f} ms)")
        text += f"; {slow} not answered right within {bound:g} s"
        if bad:
            text += f"; failures: {sorted(set(bad))[:4]}"
        return text


class MemorySampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_rss = 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            self.peak_rss = max(self.peak_rss, read_status(self.pid)[0])
            self.done.wait(0.05)

    def summary(self):
        _, hwm = read_status(self.pid)
        return f"server memory: peak VmRSS sampled {self.peak_rss / 1024:.0f} MiB, VmHWM {hwm / 1024:.0f} MiB"


def run_attack(pid, port, trickle_head, heavy_request, probe_call, args):
    """Runs the trickle, the non-readers and the probe together for
    args.seconds and prints what each saw."""
    sampler = MemorySampler(pid)
    trickle = Trickle(port, args.trickle_source, trickle_head, args.trickle, args.trickle_interval,
                      args.trickle * 100)
    heavy = NonReaders(port, args.nonreader_source, heavy_request, args.nonreaders, args.renew)
    probe = Probe(probe_call)
    sampler.start()
    _, hwm_before = read_status(pid)
    trickle.start()
    heavy.start()
    time.sleep(args.settle)  # the attack takes its places first
    probe.start()
    time.sleep(args.seconds)
    for t in (probe, trickle, heavy):
        t.done.set()
    probe.join(timeout=90)
    trickle.join(timeout=10)
    heavy.join(timeout=10)
    print(trickle.summary())
    print(heavy.summary())
    print(probe.summary())
    print(f"(memory before the attack: VmHWM {hwm_before / 1024:.0f} MiB)")
    print(sampler.summary())
    sampler.done.set()


def cpu_seconds(pid):
    """User and system CPU time the process has used, in seconds (0 when it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def listen_overflows():
    """The system's TcpExt ListenOverflows: connections dropped because an
    accept queue was full (every process on the machine counts)."""
    try:
        with open("/proc/net/netstat") as f:
            lines = [line.split() for line in f if line.startswith("TcpExt:")]
        names, values = lines[0], lines[1]
        return int(values[names.index("ListenOverflows")])
    except (OSError, IndexError, ValueError):
        return -1


def raise_open_files(wanted):
    """Lets this script hold `wanted` sockets, as far as the hard limit allows."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        target = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


class Flood(threading.Thread):
    """`per_address` connections from each of `addresses` loopback
    addresses (127.0.1.1, 127.0.1.2, ...), of three kinds in turn: idle
    (connects and sends nothing), head (sends `head` one byte every
    `interval` seconds) and body (sends `body_head`, which announces a large
    body, then one byte of the body every `interval` seconds). A connection
    the server closes is opened again, at most `reopens_per_second`; what it
    was told before it closed is counted."""

    KINDS = ("idle", "head", "body")

    def __init__(self, port, head, body_head, addresses, per_address, interval, reopens_per_second=200):
        super().__init__(daemon=True)
        self.port, self.head, self.body_head = port, head, body_head
        self.interval, self.reopens_per_second = interval, reopens_per_second
        self.addresses, self.per_address = addresses, per_address
        self.slots = [(f"127.0.1.{a + 1}", self.KINDS[i % 3]) for a in range(addresses) for i in range(per_address)]
        self.opens = 0
        self.failed_opens = 0
        self.closed = {}  # (kind, what it was told) -> count
        self.peak_open = 0
        self.done = threading.Event()

    def _open(self, slot):
        source, kind = self.slots[slot]
        s = socket.socket()
        s.setblocking(False)
        try:
            s.bind((source, 0))
            s.connect_ex(("127.0.0.1", self.port))
        except OSError:
            s.close()
            self.failed_opens += 1
            return None
        self.opens += 1
        pending = self.body_head if kind == "body" else b""  # a head goes a byte at a time
        return {"sock": s, "slot": slot, "kind": kind, "pending": pending, "head_sent": 0,
                "next": time.monotonic() + self.interval, "reply": bytearray()}

    def _tick(self, c, now):
        """Sends what is due; False when the connection is gone."""
        s = c["sock"]
        try:
            if c["pending"]:
                n = s.send(c["pending"])
                c["pending"] = c["pending"][n:]
            elif c["kind"] != "idle" and now >= c["next"]:
                c["next"] = now + self.interval
                if c["kind"] == "head":
                    if c["head_sent"] < len(self.head):
                        s.send(self.head[c["head_sent"]:c["head_sent"] + 1])
                        c["head_sent"] += 1
                else:
                    s.send(b"x")
        except (BlockingIOError, InterruptedError):
            pass
        except OSError as e:
            return e.errno in (errno.ENOTCONN, errno.EAGAIN)
        return True

    def run(self):
        raise_open_files(len(self.slots) + 1024)
        poller = select.epoll()
        conns = {}  # fd -> connection
        reopen = []  # slots to open again
        budget, budget_at = 0.0, time.monotonic()
        for slot in range(len(self.slots)):
            c = self._open(slot)
            if c is None:
                reopen.append(slot)
                continue
            conns[c["sock"].fileno()] = c
            poller.register(c["sock"].fileno(), select.EPOLLIN | select.EPOLLRDHUP)
        while not self.done.is_set():
            now = time.monotonic()
            for fd, events in poller.poll(0.1):
                c = conns.get(fd)
                if c is None:
                    continue
                gone = False
                try:
                    chunk = c["sock"].recv(4096)
                    if chunk:
                        c["reply"] += chunk
                    else:
                        gone = True
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    gone = True
                if gone:
                    told = bytes(c["reply"]).split(b"\r\n", 1)[0].decode("latin-1") or "no reply"
                    key = (c["kind"], told)
                    self.closed[key] = self.closed.get(key, 0) + 1
                    poller.unregister(fd)
                    c["sock"].close()
                    del conns[fd]
                    reopen.append(c["slot"])
            now = time.monotonic()
            for fd, c in list(conns.items()):
                if not self._tick(c, now):
                    poller.unregister(fd)
                    c["sock"].close()
                    del conns[fd]
                    key = (c["kind"], "send failed")
                    self.closed[key] = self.closed.get(key, 0) + 1
                    reopen.append(c["slot"])
            budget = min(self.reopens_per_second, budget + (now - budget_at) * self.reopens_per_second)
            budget_at = now
            while reopen and budget >= 1:
                budget -= 1
                c = self._open(reopen.pop(0))
                if c is None:
                    continue
                conns[c["sock"].fileno()] = c
                poller.register(c["sock"].fileno(), select.EPOLLIN | select.EPOLLRDHUP)
            self.peak_open = max(self.peak_open, len(conns))
        for c in conns.values():
            c["sock"].close()
        poller.close()

    def summary(self):
        told = "; ".join(f"{kind}: {n} x {what}" for (kind, what), n in sorted(self.closed.items())) or "none"
        return (f"flood: {len(self.slots)} connections, {self.per_address} from each of {self.addresses} addresses "
                f"(127.0.1.x; idle, head and body in turn, a byte every {self.interval:g} s), {self.opens} opened "
                f"in all, {self.failed_opens} could not be opened, at most {self.peak_open} open at once; "
                f"closed by the server: {told}")


def run_flood(pid, port, head, body_head, probe_call, args):
    """Runs the flood and the probe together for args.seconds and prints
    what each saw, the server's memory and the ListenOverflows counted
    meanwhile."""
    sampler = MemorySampler(pid)
    flood = Flood(port, head, body_head, args.flood_addresses, args.flood_per_address, args.flood_interval)
    probe = Probe(probe_call)
    overflows_before = listen_overflows()
    sampler.start()
    _, hwm_before = read_status(pid)
    flood.start()
    time.sleep(args.settle)  # the flood takes its places first
    cpu_before, probe_start = cpu_seconds(pid), time.monotonic()
    probe.start()
    time.sleep(args.seconds)
    for t in (probe, flood):
        t.done.set()
    cpu_used, probe_time = cpu_seconds(pid) - cpu_before, time.monotonic() - probe_start
    probe.join(timeout=90)
    flood.join(timeout=30)
    overflows_after = listen_overflows()
    print(flood.summary())
    print(probe.summary())
    print(f"(memory before the flood: VmHWM {hwm_before / 1024:.0f} MiB)")
    print(sampler.summary())
    print(f"server CPU while the probe ran: {cpu_used:.1f} s in {probe_time:.0f} s "
          f"({100 * cpu_used / max(probe_time, 1e-9):.0f}% of one core)")
    print(f"TcpExt ListenOverflows: {overflows_before} before, {overflows_after} after "
          f"(+{overflows_after - overflows_before}; the whole machine counts)")
    sampler.done.set()



def add_attack_arguments(parser):
    parser.add_argument("--seconds", type=float, default=60, help="how long the probe runs under attack")
    parser.add_argument("--settle", type=float, default=5, help="attack time before the probe starts")
    parser.add_argument("--trickle", type=int, default=200)
    parser.add_argument("--trickle-interval", type=float, default=3)
    parser.add_argument("--trickle-source", default="127.0.0.2")
    parser.add_argument("--nonreaders", type=int, default=16)
    parser.add_argument("--nonreader-source", default="127.0.0.3")
    parser.add_argument("--renew", type=float, default=15)
    parser.add_argument("--flood", action="store_true",
                        help="instead: a flood of idle, head-trickling and body-trickling connections "
                             "from many addresses")
    parser.add_argument("--flood-addresses", type=int, default=100)
    parser.add_argument("--flood-per-address", type=int, default=10)
    parser.add_argument("--flood-interval", type=float, default=2)
    parser.add_argument("--flood-body-bytes", type=int, default=1 << 20,
                        help="the body the trickling connections announce")


def stop_process(proc):
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except Exception:
        proc.kill()
        proc.wait()


def wait_for(check, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if check():
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def repo_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def add_exe_argument(parser):
    parser.add_argument("--exe", default=os.path.join(repo_root(), "build", "bin", "carbunex"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def web_ui_invoke_head(port, token):
    """The head lines of a command sent to the --web-ui host on `port`."""
    return [("Host", f"127.0.0.1:{port}"), ("X-Carbunex-Token", token), ("Content-Type", "application/json")]


def web_ui_command(port, token):
    """A function giving the bytes of one POST /__invoke of a command (its
    name and arguments) to the --web-ui host on `port`."""
    head = web_ui_invoke_head(port, token)

    def command(cmd, cmd_args=None):
        return request("POST", "/__invoke", head, json.dumps({"cmd": cmd, "args": cmd_args or {}}).encode())

    return command


def body_head(method, path, headers, length=4096):
    """The head of a request announcing `length` bytes of body that never come."""
    return request(method, path, headers, b"").replace(b"Content-Length: 0", f"Content-Length: {length}".encode())


def flood_heads(method, path, headers, args):
    """What the flood's connections send: a whole request head (trickled
    byte by byte) and one announcing args.flood_body_bytes of body."""
    return request(method, path, headers, b""), body_head(method, path, headers, args.flood_body_bytes)


def json_ok_probe(port, data, label="status"):
    """A probe call: sends `data` and checks the reply is 200 with "ok": true."""
    def call():
        st, rep = exchange(port, data, 65)
        return st == 200 and json.loads(rep).get("ok") is True, f"{label} {st}"
    return call


def seed_catalogue(db_path, products, variants):
    """`products` products of `variants` variants each, straight into the database."""
    con = sqlite3.connect(db_path, timeout=30)
    with con:
        for p in range(1, products + 1):
            cur = con.execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, 10.0, '2025-01-01')",
                              (f"Producto {p}",))
            con.executemany("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                            "VALUES (?1, ?2, ?3, 'Negro', 100000)",
                            [(cur.lastrowid, f"SKU-{p}-{v}", f"T{v}") for v in range(variants)])
    con.close()


def database_path(appdata):
    return os.path.join(appdata, "CARBUNEX", "data", "carbunex_pos.db")


def parse_attack_args(doc, **sizes):
    """The command line of a measure-*-slow-peers.py script: --exe, one
    option per entry of `sizes` (payload_bytes=4096 gives --payload-bytes,
    4096 by default) and the attack's options."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    add_exe_argument(parser)
    for name, default in sizes.items():
        parser.add_argument("--" + name.replace("_", "-"), type=type(default), default=default)
    add_attack_arguments(parser)
    return parser.parse_args()


class Program:
    """A started carbunex process and its LOCALAPPDATA folder; leaving the
    `with` block stops the one and removes the other. `port` is where it
    listens (None when a host did not say), `line` the first it printed."""

    def __init__(self, proc, appdata, port=None, line=""):
        self.proc, self.appdata, self.port, self.line = proc, appdata, port, line

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop_process(self.proc)
        shutil.rmtree(self.appdata, ignore_errors=True)


def start_server(exe, prefix, port, **network):
    """`carbunex --server` on a fresh LOCALAPPDATA folder whose network
    configuration is the standalone one with `network` changed, serving on
    `port`."""
    cfg = {"mode": "standalone", "terminal_name": "Caja #1", "listen_port": 17890, "server_host": "",
           "server_port": 17890, "pairing_key": "", "auto_start_server": False, "host_wifi_hub": False,
           "wifi_sync_port": 8787, "local_printer_name": None, "local_paper_width_mm": None}
    cfg.update(network)
    appdata = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(os.path.join(appdata, "CARBUNEX"))
    with open(os.path.join(appdata, "CARBUNEX", "network_config.json"), "w") as f:
        json.dump(cfg, f)
    env = dict(os.environ, LOCALAPPDATA=appdata, HOME=os.path.join(appdata, "home"))
    proc = subprocess.Popen([exe, "--server"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return Program(proc, appdata, port)


def start_web_ui(exe, prefix, token):
    """`carbunex --web-ui --port 0` on a fresh LOCALAPPDATA folder with the
    given launch token and rate sources that answer nothing."""
    appdata = tempfile.mkdtemp(prefix=prefix)
    closed = "http://127.0.0.1:9/"
    env = dict(os.environ, LOCALAPPDATA=appdata, CARBUNEX_WEB_TOKEN=token, CARBUNEX_NO_OPEN="1",
               CARBUNEX_BCV_URL=closed, CARBUNEX_RATE_API_URL=closed)
    proc = subprocess.Popen([exe, "--web-ui", "--port", "0"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    return Program(proc, appdata, int(found.group(1)) if found else None, line)
