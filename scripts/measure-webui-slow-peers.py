#!/usr/bin/env python3
"""The browser host (`carbunex --web-ui`) under slow and non-reading peers.

Starts a real `carbunex --web-ui --port 0` on a fresh LOCALAPPDATA folder,
fills its store with 5,000 products of 10 variants (50,000 variants), logs
the owner in, and then, for a bounded time:
  - 200 connections from 127.0.0.2 send a command's head with the launch
    token announcing a body and then one byte of it every 3 seconds
    (reopened when closed);
  - 16 clients from 127.0.0.3 ask for the whole catalogue
    (list_products_with_variants) with a 4 KiB receive window and never
    read the reply (again every 15 seconds);
  - from 127.0.0.1, one real command a second (list_users_public) is timed.
It prints how the probe fared and the host's peak memory (VmHWM).

Usage: scripts/measure-webui-slow-peers.py [--exe build/bin/carbunex] [--seconds 60]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import slow_peers as sp

TOKEN = "slowpeers0123456789abcdef0123456"


def seed(db_path, products, variants):
    import sqlite3
    con = sqlite3.connect(db_path, timeout=30)
    with con:
        for p in range(1, products + 1):
            cur = con.execute("INSERT INTO products (name, price_list1_usd, created_at) VALUES (?1, 10.0, '2025-01-01')",
                              (f"Producto {p}",))
            con.executemany("INSERT INTO product_variants (product_id, sku, size, color, stock) "
                            "VALUES (?1, ?2, ?3, 'Negro', 100000)",
                            [(cur.lastrowid, f"SKU-{p}-{v}", f"T{v}") for v in range(variants)])
    con.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", default=os.path.join(sp.repo_root(), "build", "bin", "carbunex"))
    parser.add_argument("--products", type=int, default=5000)
    parser.add_argument("--variants", type=int, default=10)
    sp.add_attack_arguments(parser)
    args = parser.parse_args()

    appdata = tempfile.mkdtemp(prefix="carbunex-webui-slow-")
    closed = "http://127.0.0.1:9/"  # rate sources that answer nothing
    env = dict(os.environ, LOCALAPPDATA=appdata, CARBUNEX_WEB_TOKEN=TOKEN, CARBUNEX_NO_OPEN="1",
               CARBUNEX_BCV_URL=closed, CARBUNEX_RATE_API_URL=closed)
    proc = subprocess.Popen([args.exe, "--web-ui", "--port", "0"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", proc.stdout.readline())
        if not found:
            sys.exit("the host did not start")
        port = int(found.group(1))
        head = [("Host", f"127.0.0.1:{port}"), ("X-Carbunex-Token", TOKEN), ("Content-Type", "application/json")]

        def command(cmd, cmd_args=None):
            return sp.request("POST", "/__invoke", head, json.dumps({"cmd": cmd, "args": cmd_args or {}}).encode())

        def invoke(cmd, cmd_args=None, timeout=60):
            status, body = sp.exchange(port, command(cmd, cmd_args), timeout)
            return json.loads(body) if status == 200 else {"ok": False, "error": f"status {status}"}

        if not sp.wait_for(lambda: invoke("list_users_public", timeout=5).get("ok")):
            sys.exit("the host does not answer commands")
        seed(os.path.join(appdata, "CARBUNEX", "data", "carbunex_pos.db"), args.products, args.variants)
        invoke("login_with_pin", {"userId": 1, "pin": "6318"})
        invoke("change_my_pin", {"currentPin": "6318", "newPin": "2468"})
        catalogue = command("list_products_with_variants")
        status, reply = sp.exchange(port, catalogue, 120)
        if status != 200 or not json.loads(reply).get("ok"):
            sys.exit(f"the catalogue did not load: {status} {reply[:200]!r}")
        print(f"executable: {args.exe}")
        print(f"catalogue of {args.products * args.variants} variants: one reply is {len(reply) / 1048576:.1f} MiB")

        small = command("list_users_public")

        def probe():
            st, rep = sp.exchange(port, small, 65)
            return st == 200 and json.loads(rep).get("ok") is True, f"status {st}"

        trickle_head = sp.request("POST", "/__invoke", head, b"").replace(b"Content-Length: 0",
                                                                          b"Content-Length: 4096")
        sp.run_attack(proc.pid, port, trickle_head, catalogue, probe, args)
    finally:
        sp.stop_process(proc)
        shutil.rmtree(appdata, ignore_errors=True)


if __name__ == "__main__":
    main()
