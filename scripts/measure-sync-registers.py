#!/usr/bin/env python3
"""Registers of many stores syncing at once through one sync server, all
from one address.

Starts a real `carbunex --server` serving the sync hub alone, on a fresh
LOCALAPPDATA folder and a free port, and 64 registers of 8 stores that all
reach it from 127.0.0.1, as a chain's registers behind one carrier address
do. The registers are, with --clients:
  - program (the default): real `carbunex --web-ui` processes, each on a
    folder of its own. The first register of a store creates the store
    (provision_cloud_store, as its owner), the others join it
    (join_cloud_store) and log in as its owner. On each round every
    register creates a category, then all of them call sync_cloud_now at
    once: the program's own sync round, with its time limit and its one
    retry after a 503 with Retry-After.
  - http: threads that speak a sync round's HTTP themselves (POST
    /api/v1/sync pushing one new event and pulling the store's new ones,
    pages followed), with the program's rules: 15 seconds for a request, one
    more try after a 503 with Retry-After (its wait, at most 5 s, when 2 s
    of the limit are left); every status is counted.
It prints how many rounds ended well out of all, their times (median and
max) and the hub's peak memory; the http clients also print every status
the hub answered. A measurement, not a test: nothing here passes or fails.

Usage: scripts/measure-sync-registers.py [--exe build/bin/carbunex] [--stores 8] [--registers-per-store 8]
       [--rounds 5] [--clients program|http]
"""
import argparse
import json
import socket
import statistics
import sys
import threading
import time
import uuid
from concurrent.futures import ThreadPoolExecutor

import slow_peers as sp

TOKEN = "registers0123456789abcdef0123456"
OWNER_PIN = "2468"
REQUEST_LIMIT_S = 15.0  # the client's time limit for one request
MAX_RETRY_WAIT_S = 5.0
LEAST_RETRY_TIME_S = 2.0


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sp.add_exe_argument(parser)
    parser.add_argument("--stores", type=int, default=8)
    parser.add_argument("--registers-per-store", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--clients", choices=("program", "http"), default="program")
    return parser.parse_args()


class WebUi:
    """One register: a `carbunex --web-ui` process and its command bridge."""

    def __init__(self, exe, name):
        self.program = sp.start_web_ui(exe, f"carbunex-reg-{name}-", TOKEN)
        if self.program.port is None:
            raise RuntimeError(f"register {name} did not start: {self.program.line!r}")
        self.command = sp.web_ui_command(self.program.port, TOKEN)

    def invoke(self, cmd, args=None, timeout=120):
        status, reply = sp.exchange(self.program.port, self.command(cmd, args), timeout)
        if status != 200:
            return {"ok": False, "error": f"status {status}"}
        return json.loads(reply)

    def must(self, cmd, args=None):
        r = self.invoke(cmd, args)
        if not r.get("ok"):
            raise RuntimeError(f"{cmd}: {r.get('error')}")
        return r.get("result")

    def close(self):
        self.program.__exit__(None, None, None)


def field(record, *names):
    for n in names:
        if n in record:
            return record[n]
    raise KeyError(names)


def set_up_program_registers(args, hub_url):
    registers = []  # (store, WebUi)
    try:
        for s in range(args.stores):
            main = WebUi(args.exe, f"{s}-1")
            registers.append((s, main))
            if not sp.wait_for(lambda: main.invoke("list_users_public", timeout=5).get("ok")):
                raise RuntimeError("a register does not answer commands")
            main.must("login_with_pin", {"userId": 1, "pin": "6318"})
            main.must("change_my_pin", {"currentPin": "6318", "newPin": OWNER_PIN})
            created = main.must("provision_cloud_store", {"cloudUrl": hub_url, "terminalName": "Caja 1"})
            code = field(created, "store_code", "storeCode")
            token = field(created, "sync_token", "syncToken")

            def join(k):
                reg = WebUi(args.exe, f"{s}-{k}")
                try:
                    if not sp.wait_for(lambda: reg.invoke("list_users_public", timeout=5).get("ok")):
                        raise RuntimeError("a register does not answer commands")
                    reg.must("join_cloud_store", {"input": {"cloud_url": hub_url, "store_code": code,
                                                            "sync_token": token, "terminal_name": f"Caja {k}"}})
                    users = reg.must("list_users_public")
                    reg.must("login_with_pin", {"userId": users[0]["id"], "pin": OWNER_PIN})
                except Exception:
                    reg.close()
                    raise
                return reg

            with ThreadPoolExecutor(args.registers_per_store) as pool:
                for reg in pool.map(join, range(2, args.registers_per_store + 1)):
                    registers.append((s, reg))
            print(f"store {s + 1}: {code}, {args.registers_per_store} registers", flush=True)
    except Exception:
        for _, reg in registers:
            reg.close()
        raise
    return registers


def run_round(r, registers, sync_one):
    """Every register's round `r` at the same instant: `sync_one(register)`
    gives (ok, error); the results as (ok, seconds, error), printed."""
    start = threading.Barrier(len(registers))

    def timed(reg):
        start.wait()
        t0 = time.monotonic()
        ok, error = sync_one(reg)
        return ok, time.monotonic() - t0, error

    with ThreadPoolExecutor(len(registers)) as pool:
        this_round = list(pool.map(timed, registers))
    bad = [e for ok, _, e in this_round if not ok]
    print(f"round {r + 1}: {len(this_round) - len(bad)} of {len(this_round)} ended well, "
          f"slowest {max(t for _, t, _ in this_round):.2f} s" + (f"; errors: {sorted(set(bad))[:3]}" if bad else ""),
          flush=True)
    return this_round


def program_rounds(args, registers):
    results = []  # (ok, seconds, error)
    for r in range(args.rounds):
        with ThreadPoolExecutor(len(registers)) as pool:
            list(pool.map(lambda i: registers[i][1].must("create_category", {"name": f"Categoría {i}-{r}"}),
                          range(len(registers))))

        def sync(sr):
            got = sr[1].invoke("sync_cloud_now", timeout=120)
            return got.get("ok") is True, got.get("error")

        results += run_round(r, registers, sync)
    return results


class HttpRegister:
    """A register that speaks a sync round's HTTP itself."""

    def __init__(self, port, store, code, token, name):
        self.port, self.store, self.name = port, store, name
        self.device = str(uuid.uuid4())
        self.seq = 0
        self.head = [("Host", "127.0.0.1"), ("Content-Type", "application/json"), ("X-Store-Code", code),
                     ("X-Sync-Token", token)]

    def exchange(self, body, statuses):
        """One request with the client's rules: one more try after a 503
        with Retry-After when the time limit leaves room."""
        t0 = time.monotonic()
        data = sp.request("POST", "/api/v1/sync", self.head, body)
        status, reply, retry_after = post(self.port, data, REQUEST_LIMIT_S)
        statuses.append(status)
        if status == 503 and retry_after is not None:
            wait = min(retry_after, MAX_RETRY_WAIT_S)
            left = REQUEST_LIMIT_S - (time.monotonic() - t0) - wait
            if left >= LEAST_RETRY_TIME_S:
                time.sleep(wait)
                status, reply, _ = post(self.port, data, left)
                statuses.append(status)
        return status, reply

    def round(self, r, statuses):
        events = [{"event_uuid": str(uuid.uuid4()), "event_type": "category_upsert",
                   "created_at": "2025-01-01T00:00:00Z",
                   "payload": {"sync_uuid": str(uuid.uuid4()), "name": f"Categoría {self.name}-{r}"}}]
        while True:
            body = json.dumps({"device_id": self.device, "events": events, "last_pulled_seq": self.seq,
                               "terminal_name": self.name}).encode()
            status, reply = self.exchange(body, statuses)
            if status != 200:
                return False, f"status {status}"
            got = json.loads(reply)
            more = got["has_more"] and got["events"]
            self.seq = got["events"][-1]["server_seq"] if more else got["server_seq"]
            events = []
            if not more:
                return True, None


def post(port, data, limit):
    """(status, body, Retry-After in seconds or None); status 0 when no reply came."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=limit) as s:
            s.sendall(data)
            got = bytearray()
            while True:
                chunk = s.recv(1 << 16)
                if not chunk:
                    break
                got += chunk
    except OSError:
        return 0, b"", None
    end = got.find(b"\r\n\r\n")
    if end < 0:
        return 0, b"", None
    lines = bytes(got[:end]).decode("latin-1").split("\r\n")
    try:
        status = int(lines[0].split(" ", 2)[1])
    except (IndexError, ValueError):
        return 0, b"", None
    retry_after = None
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "retry-after" and value.strip().isdigit():
            retry_after = int(value.strip())
    return status, bytes(got[end + 4:]), retry_after


def set_up_http_registers(args, port):
    registers = []
    for s in range(args.stores):
        body = json.dumps({"store_name": f"Tienda {s + 1}", "device_id": f"alta-{s}", "terminal_name": "Alta",
                           "initial_events": []}).encode()
        status, reply = sp.exchange(port, sp.request("POST", "/api/v1/stores/provision",
                                                     [("Host", "127.0.0.1"), ("Content-Type", "application/json")],
                                                     body), 60)
        if status != 200:
            raise RuntimeError(f"provisioning failed: {status} {reply[:200]!r}")
        store = json.loads(reply)
        for k in range(args.registers_per_store):
            registers.append(HttpRegister(port, s, store["store_code"], store["sync_token"], f"Caja {s + 1}-{k + 1}"))
    return registers


def http_rounds(args, registers):
    results = []
    statuses = []
    lock = threading.Lock()
    for r in range(args.rounds):
        def one(reg):
            mine = []
            ok, error = reg.round(r, mine)
            with lock:
                statuses.extend(mine)
            return ok, error

        results += run_round(r, registers, one)
    counted = {}
    for st in statuses:
        counted[st] = counted.get(st, 0) + 1
    print("statuses answered: " + ", ".join(f"{n} x {st or 'no reply'}" for st, n in sorted(counted.items())))
    return results


def main():
    args = parse_args()
    port = sp.free_port()
    hub_url = f"http://127.0.0.1:{port}"
    with sp.start_server(args.exe, "carbunex-registers-hub-", port, host_wifi_hub=True, wifi_sync_port=port) as hub:
        health = sp.request("GET", "/health", [("Host", "127.0.0.1")])
        if not sp.wait_for(lambda: sp.exchange(port, health, 2)[0] == 200):
            sys.exit("the sync server did not answer /health")
        sampler = sp.MemorySampler(hub.proc.pid)
        sampler.start()
        total = args.stores * args.registers_per_store
        print(f"executable: {args.exe}")
        print(f"{total} registers of {args.stores} stores ({args.clients} clients), all from 127.0.0.1, "
              f"{args.rounds} rounds")
        if args.clients == "program":
            registers = set_up_program_registers(args, hub_url)
            try:
                results = program_rounds(args, registers)
            finally:
                for _, reg in registers:
                    reg.close()
        else:
            results = http_rounds(args, set_up_http_registers(args, port))
        times = sorted(t for _, t, _ in results)
        good = sum(1 for ok, _, _ in results if ok)
        print(f"rounds ended well: {good} of {len(results)}; time of a round: median {statistics.median(times):.2f} s, "
              f"max {times[-1]:.2f} s")
        sampler.done.set()
        print(sampler.summary())


if __name__ == "__main__":
    main()
