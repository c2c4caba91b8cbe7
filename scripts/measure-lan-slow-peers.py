#!/usr/bin/env python3
"""The main register's LAN server under slow and non-reading peers.

Starts a real `carbunex --server` (main register role) on a fresh
LOCALAPPDATA folder and a free port, fills its store with 5,000 products of
10 variants (50,000 variants), logs the owner in over RPC, and then, for a
bounded time:
  - 200 connections from 127.0.0.2 send an RPC head with the right pairing
    key announcing a body and then one byte of it every 3 seconds (reopened
    when closed);
  - 16 logged-in clients from 127.0.0.3 ask for the whole catalogue
    (list_products_with_variants) with a 4 KiB receive window and never
    read the reply (again every 15 seconds);
  - from 127.0.0.1, one real RPC call a second (list_categories with the
    session token) and a /health are timed, alternately.
It prints how the probe fared and the server's peak memory (VmHWM).

Usage: scripts/measure-lan-slow-peers.py [--exe build/bin/carbunex] [--seconds 60]
"""
import argparse
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

import slow_peers as sp

KEY = "slow-7315"


def seed(db_path, products, variants):
    con = sqlite3.connect(db_path, timeout=30)
    with con:
        for p in range(1, products + 1):
            cur = con.execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, 10.0, '2025-01-01')",
                              (f"Producto {p}",))
            pid = cur.lastrowid
            con.executemany("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                            "VALUES (?1, ?2, ?3, 'Negro', 100000)",
                            [(pid, f"SKU-{p}-{v}", f"T{v}") for v in range(variants)])
    con.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", default=os.path.join(sp.repo_root(), "build", "bin", "carbunex"))
    parser.add_argument("--products", type=int, default=5000)
    parser.add_argument("--variants", type=int, default=10)
    sp.add_attack_arguments(parser)
    args = parser.parse_args()

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    appdata = tempfile.mkdtemp(prefix="carbunex-lan-slow-")
    os.makedirs(os.path.join(appdata, "CARBUNEX"))
    cfg = {"mode": "server_host", "terminal_name": "Caja #1", "listen_port": port, "server_host": "",
           "server_port": port, "pairing_key": KEY, "auto_start_server": False, "host_wifi_hub": False,
           "wifi_sync_port": 8787, "local_printer_name": None, "local_paper_width_mm": None}
    with open(os.path.join(appdata, "CARBUNEX", "network_config.json"), "w") as f:
        json.dump(cfg, f)
    env = dict(os.environ, LOCALAPPDATA=appdata, HOME=os.path.join(appdata, "home"))
    proc = subprocess.Popen([args.exe, "--server"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    head = [("Host", "127.0.0.1"), ("Content-Type", "application/json"), ("X-Pairing-Key", KEY),
            ("Connection", "close")]
    health = sp.request("GET", "/health", head)

    def rpc_request(method, params, token=None):
        envelope = {"auth_token": token, "method": method, "params": params, "terminal_name": "Caja #2"}
        return sp.request("POST", "/rpc", head, json.dumps(envelope).encode())

    def rpc(method, params, token=None):
        status, body = sp.exchange(port, rpc_request(method, params, token), 60)
        return json.loads(body) if status == 200 else {"ok": False, "error": f"status {status}"}

    try:
        if not sp.wait_for(lambda: sp.exchange(port, health, 2)[0] == 200):
            sys.exit("the LAN server did not answer /health")
        seed(os.path.join(appdata, "CARBUNEX", "data", "carbunex_pos.db"), args.products, args.variants)
        owner = rpc("list_users_public", {})["result"][0]["id"]
        login = rpc("login_with_pin", {"pin": "6318", "user_id": owner})
        token = login["result"]["token"]
        rpc("change_my_pin", {"current_pin": "6318", "new_pin": "2468"}, token)
        catalogue = rpc_request("list_products_with_variants", {}, token)
        t0 = time.monotonic()
        status, reply = sp.exchange(port, catalogue, 120)
        catalogue_ms = (time.monotonic() - t0) * 1000
        if status != 200 or not json.loads(reply).get("ok"):
            sys.exit(f"the catalogue did not load: {status} {reply[:200]!r}")
        print(f"executable: {args.exe}")
        print(f"catalogue of {args.products * args.variants} variants: one reply is {len(reply) / 1048576:.1f} MiB, "
              f"{catalogue_ms:.0f} ms alone")

        small = rpc_request("list_categories", {}, token)
        turn = [0]

        def probe():
            turn[0] += 1
            if turn[0] % 2:
                st, rep = sp.exchange(port, health, 65)
                return st == 200 and json.loads(rep).get("ok") is True, f"/health status {st}"
            st, rep = sp.exchange(port, small, 65)
            return st == 200 and json.loads(rep).get("ok") is True, f"/rpc status {st}"

        trickle_head = sp.request("POST", "/rpc", head, b"").replace(b"Content-Length: 0", b"Content-Length: 4096")
        sp.run_attack(proc.pid, port, trickle_head, catalogue, probe, args)
    finally:
        sp.stop_process(proc)
        shutil.rmtree(appdata, ignore_errors=True)


if __name__ == "__main__":
    main()
