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

With --flood, instead of the slow and non-reading peers: 1,000 connections
from 100 addresses (127.0.1.1 to 127.0.1.100, ten each: idle, sending a
request head one byte every 2 seconds, or announcing a 1 MiB body and
sending one byte of it every 2 seconds; reopened when closed), with the same
probe; it also prints the system's TcpExt ListenOverflows before and after.

Usage: scripts/measure-webui-slow-peers.py [--exe build/bin/carbunex] [--seconds 60] [--flood]
"""
import json
import sys

import slow_peers as sp

TOKEN = "slowpeers0123456789abcdef0123456"


def main():
    args = sp.parse_attack_args(__doc__, products=5000, variants=10)

    with sp.start_web_ui(args.exe, "carbunex-webui-slow-", TOKEN) as program:
        port = program.port
        if port is None:
            sys.exit("the host did not start")
        head = sp.web_ui_invoke_head(port, TOKEN)
        command = sp.web_ui_command(port, TOKEN)

        def invoke(cmd, cmd_args=None, timeout=60):
            status, body = sp.exchange(port, command(cmd, cmd_args), timeout)
            return json.loads(body) if status == 200 else {"ok": False, "error": f"status {status}"}

        if not sp.wait_for(lambda: invoke("list_users_public", timeout=5).get("ok")):
            sys.exit("the host does not answer commands")
        sp.seed_catalogue(sp.database_path(program.appdata), args.products, args.variants)
        invoke("login_with_pin", {"userId": 1, "pin": "6318"})
        invoke("change_my_pin", {"currentPin": "6318", "newPin": "2468"})
        catalogue = command("list_products_with_variants")
        status, reply = sp.exchange(port, catalogue, 120)
        if status != 200 or not json.loads(reply).get("ok"):
            sys.exit(f"the catalogue did not load: {status} {reply[:200]!r}")
        print(f"executable: {args.exe}")
        print(f"catalogue of {args.products * args.variants} variants: one reply is {len(reply) / 1048576:.1f} MiB")

        probe = sp.json_ok_probe(port, command("list_users_public"))
        if args.flood:
            flood_head, flood_body = sp.flood_heads("POST", "/__invoke", head, args)
            sp.run_flood(program.proc.pid, port, flood_head, flood_body, probe, args)
        else:
            sp.run_attack(program.proc.pid, port, sp.body_head("POST", "/__invoke", head), catalogue, probe, args)


if __name__ == "__main__":
    main()
