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

With --flood, instead of the slow and non-reading peers: 1,000 connections
from 100 addresses (127.0.1.1 to 127.0.1.100, ten each: idle, sending a
request head one byte every 2 seconds, or announcing a 1 MiB body and
sending one byte of it every 2 seconds; reopened when closed), with the same
probe; it also prints the system's TcpExt ListenOverflows before and after.

Usage: scripts/measure-lan-slow-peers.py [--exe build/bin/carbunex] [--seconds 60] [--flood]
"""
import json
import sys
import time

import slow_peers as sp

KEY = "slow-7315"


def main():
    args = sp.parse_attack_args(__doc__, products=5000, variants=10)

    port = sp.free_port()
    program = sp.start_server(args.exe, "carbunex-lan-slow-", port, mode="server_host", listen_port=port,
                              server_port=port, pairing_key=KEY)
    head = [("Host", "127.0.0.1"), ("Content-Type", "application/json"), ("X-Pairing-Key", KEY),
            ("Connection", "close")]
    health = sp.request("GET", "/health", head)

    def rpc_request(method, params, token=None):
        envelope = {"auth_token": token, "method": method, "params": params, "terminal_name": "Caja #2"}
        return sp.request("POST", "/rpc", head, json.dumps(envelope).encode())

    def rpc(method, params, token=None):
        status, body = sp.exchange(port, rpc_request(method, params, token), 60)
        return json.loads(body) if status == 200 else {"ok": False, "error": f"status {status}"}

    with program:
        if not sp.wait_for(lambda: sp.exchange(port, health, 2)[0] == 200):
            sys.exit("the LAN server did not answer /health")
        sp.seed_catalogue(sp.database_path(program.appdata), args.products, args.variants)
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

        calls = [sp.json_ok_probe(port, health, "/health status"),
                 sp.json_ok_probe(port, rpc_request("list_categories", {}, token), "/rpc status")]
        turn = [0]

        def probe():
            turn[0] += 1
            return calls[turn[0] % 2 == 0]()

        if args.flood:
            flood_head, flood_body = sp.flood_heads("POST", "/rpc", head, args)
            sp.run_flood(program.proc.pid, port, flood_head, flood_body, probe, args)
        else:
            sp.run_attack(program.proc.pid, port, sp.body_head("POST", "/rpc", head), catalogue, probe, args)


if __name__ == "__main__":
    main()
