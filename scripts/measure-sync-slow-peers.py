#!/usr/bin/env python3
"""The sync server under slow and non-reading peers.

Starts a real `carbunex --server` that serves the Wi-Fi hub alone, on a fresh
LOCALAPPDATA folder and a free port, provisions a store whose event log
fills a whole pull (400 events of a few KiB each), and then, for a bounded
time:
  - 200 connections from 127.0.0.2 send a sync request's head announcing a
    body and then one byte of it every 3 seconds (reopened when closed);
  - 16 clients from 127.0.0.3 ask for a full pull with a 4 KiB receive
    window and never read the reply (again every 15 seconds);
  - from 127.0.0.1, one real sync round a second (the store's credentials,
    a pull from sequence 0) is timed.
It prints how the probe fared and the server's peak memory (VmHWM).

With --flood, instead of the slow and non-reading peers: 1,000 connections
from 100 addresses (127.0.1.1 to 127.0.1.100, ten each: idle, sending a
request head one byte every 2 seconds, or announcing a 1 MiB body and
sending one byte of it every 2 seconds; reopened when closed), with the same
probe; it also prints the system's TcpExt ListenOverflows before and after.

Usage: scripts/measure-sync-slow-peers.py [--exe build/bin/carbunex] [--seconds 60] [--flood]
"""
import json
import sys

import slow_peers as sp


def main():
    args = sp.parse_attack_args(__doc__, events=400, payload_bytes=4096)

    port = sp.free_port()
    with sp.start_server(args.exe, "carbunex-sync-slow-", port, host_wifi_hub=True, wifi_sync_port=port) as program:
        health = sp.request("GET", "/health", [("Host", "127.0.0.1")])
        if not sp.wait_for(lambda: sp.exchange(port, health, 2)[0] == 200):
            sys.exit("the sync server did not answer /health")

        events = [{"event_uuid": f"00000000-0000-4000-8000-{i:012x}", "event_type": "category_upsert",
                   "created_at": "2025-01-01T00:00:00Z",
                   "payload": {"name": f"Categoría {i}", "note": "n" * args.payload_bytes}}
                  for i in range(args.events)]
        body = json.dumps({"store_name": "Tienda Lenta", "device_id": "dev-1", "terminal_name": "Caja 1",
                           "initial_events": events}).encode()
        status, reply = sp.exchange(port, sp.request("POST", "/api/v1/stores/provision",
                                                     [("Host", "127.0.0.1"), ("Content-Type", "application/json")],
                                                     body), 60)
        if status != 200:
            sys.exit(f"provisioning failed: {status} {reply[:200]!r}")
        store = json.loads(reply)
        creds = [("Host", "127.0.0.1"), ("Content-Type", "application/json"),
                 ("X-Store-Code", store["store_code"]), ("X-Sync-Token", store["sync_token"])]
        pull = json.dumps({"device_id": "dev-2", "terminal_name": "Caja 2", "last_pulled_seq": 0}).encode()
        sync_round = sp.request("POST", "/api/v1/sync", creds, pull)
        status, reply = sp.exchange(port, sync_round, 30)
        if status != 200:
            sys.exit(f"a sync round failed: {status} {reply[:200]!r}")
        print(f"executable: {args.exe}")
        print(f"store provisioned with {args.events} events; one full pull is {len(reply) / 1024:.0f} KiB")

        probe = sp.json_ok_probe(port, sync_round)
        if args.flood:
            flood_head, flood_body = sp.flood_heads("POST", "/api/v1/sync", creds, args)
            sp.run_flood(program.proc.pid, port, flood_head, flood_body, probe, args)
        else:
            sp.run_attack(program.proc.pid, port, sp.body_head("POST", "/api/v1/sync", creds), sync_round, probe, args)


if __name__ == "__main__":
    main()
