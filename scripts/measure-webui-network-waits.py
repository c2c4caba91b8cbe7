#!/usr/bin/env python3
"""The browser host (`carbunex --web-ui`) while commands wait on the network.

Starts a real `carbunex --web-ui --port 0` on a fresh LOCALAPPDATA folder
with cloud sync pointed at a sync server on 127.0.0.1 that takes every
connection and never answers (as a hung server does). For each N (4, 16
and 64 by default) it then:
  - sends N `sync_cloud_now` and N `test_cloud_connection` calls from
    127.0.0.1, as tabs on their timers and people pressing "Probar" would,
    and leaves them waiting;
  - times `list_users_public` from 127.0.0.1 while they wait, one call
    after another (median and max; the goal is under 100 ms);
  - lets the sync server go, so every waiting call fails at once, and
    counts how each of them was answered.
It also times `list_users_public` with nothing waiting, for comparison. A
measurement, not a test: nothing here passes or fails.

Usage: scripts/measure-webui-network-waits.py [--exe build/bin/carbunex] [--counts 4,16,64] [--probes 30]
                                            [--pace-ms 2]
"""
import argparse
import json
import socket
import sqlite3
import statistics
import sys
import threading
import time

import slow_peers as sp

TOKEN = "netwaits0123456789abcdef01234567"


class SilentSyncServer(threading.Thread):
    """Takes every connection on 127.0.0.1 and never answers; release()
    closes them all and stops listening."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(512)
        self.listener.settimeout(0.05)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.held = []
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            try:
                conn, _ = self.listener.accept()
                self.held.append(conn)
            except socket.timeout:
                pass
            except OSError:
                break

    def release(self):
        self.done.set()
        self.join(timeout=5)
        self.listener.close()
        for c in self.held:
            c.close()


class WaitingCall(threading.Thread):
    """One call sent now whose answer is read whenever it comes."""

    def __init__(self, port, data):
        super().__init__(daemon=True)
        self.port, self.data = port, data
        self.outcome = None

    def run(self):
        try:
            status, body = sp.exchange(self.port, self.data, timeout=120)
        except OSError as e:
            self.outcome = type(e).__name__
            return
        if status == 0:
            self.outcome = "no reply"
        elif status != 200:
            self.outcome = f"status {status}"
        else:
            reply = json.loads(body)
            error = reply.get("error", "")
            self.outcome = "ok" if reply.get("ok") else "error: " + error.split(": ")[0]


def set_cloud_sync(db_path, url):
    con = sqlite3.connect(db_path, timeout=30)
    with con:
        for key, value in (("cloud_enabled", "1"), ("cloud_url", url), ("store_code", "TIENDA-1"),
                           ("sync_token", "token-1"), ("terminal_name", "Caja 1")):
            con.execute("INSERT INTO sync_meta (key, value) VALUES (?1, ?2) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))
    con.close()


def time_calls(port, data, count):
    """`count` calls one after another: (seconds of each that was answered ok, failures)."""
    times, failures = [], []
    for _ in range(count):
        t0 = time.monotonic()
        try:
            status, body = sp.exchange(port, data, timeout=60)
            ok = status == 200 and json.loads(body).get("ok") is True
        except OSError as e:
            ok, status = False, type(e).__name__
        elapsed = time.monotonic() - t0
        if ok:
            times.append(elapsed)
        else:
            failures.append(status)
    return times, failures


def latency_text(times, failures):
    if not times:
        return f"no call answered right; failures: {failures[:4]}"
    text = (f"{len(times)} answered, median {statistics.median(times) * 1000:.1f} ms, "
            f"max {max(times) * 1000:.1f} ms")
    if failures:
        text += f"; {len(failures)} failed: {sorted(set(map(str, failures)))[:4]}"
    return text


def tally(calls):
    counts = {}
    for c in calls:
        counts[c.outcome] = counts.get(c.outcome, 0) + 1
    return ", ".join(f"{n} x {o}" for o, n in sorted(counts.items(), key=lambda kv: str(kv[0])))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sp.add_exe_argument(parser)
    parser.add_argument("--counts", default="4,16,64", help="how many of each waiting call, one round per value")
    parser.add_argument("--probes", type=int, default=30, help="list_users_public calls timed per round")
    parser.add_argument("--pace-ms", type=float, default=2,
                        help="time between two waiting calls sent (0: all in one burst)")
    args = parser.parse_args()
    counts = [int(n) for n in args.counts.split(",") if n]

    with sp.start_web_ui(args.exe, "carbunex-webui-netwaits-", TOKEN) as program:
        port = program.port
        if port is None:
            sys.exit("the host did not start")
        command = sp.web_ui_command(port, TOKEN)

        users = command("list_users_public")
        if not sp.wait_for(lambda: json.loads(sp.exchange(port, users, 5)[1]).get("ok")):
            sys.exit("the host does not answer commands")
        print(f"executable: {args.exe}")
        print(f"list_users_public with nothing waiting: {latency_text(*time_calls(port, users, args.probes))}")

        db_path = sp.database_path(program.appdata)
        for n in counts:
            server = SilentSyncServer()
            server.start()
            set_cloud_sync(db_path, server.url)
            calls = []
            for _ in range(n):
                for data in (command("sync_cloud_now"), command("test_cloud_connection", {"cloudUrl": server.url})):
                    call = WaitingCall(port, data)
                    call.start()
                    calls.append(call)
                    time.sleep(args.pace_ms / 1000)  # a page's calls come one by one, not in one burst
            # The shared round and the first connection tests reach the server.
            sp.wait_for(lambda: len(server.held) >= min(1 + n, 16), seconds=10)
            time.sleep(0.2)
            on_wire = len(server.held)
            times, failures = time_calls(port, users, args.probes)
            still_waiting = sum(1 for c in calls if c.outcome is None)
            server.release()
            for c in calls:
                c.join(timeout=150)
            print(f"N = {n}: {n} sync_cloud_now + {n} test_cloud_connection waiting "
                  f"({on_wire} connections on the sync server, {still_waiting} of {2 * n} calls still waiting "
                  f"after the probes)")
            print(f"  list_users_public: {latency_text(times, failures)}")
            print(f"  the waiting calls, once the server went away: {tally(calls)}")


if __name__ == "__main__":
    main()
