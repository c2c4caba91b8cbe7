#!/usr/bin/env python3
"""Memory of the browser host under a flood of large requests.

Starts a real `carbunex --web-ui --port 0` on a fresh LOCALAPPDATA folder and
sends many requests at once, each announcing and sending a large body: some
with a wrong token (they must be refused before their body is read), the
rest with the right token and Host (their bodies are read, sharing the
host's body budget). Meanwhile it samples the process's resident memory
(VmRSS, and VmHWM at the end) from /proc and keeps calling the small command
`list_users_public`, timing each answer.

It prints the peak resident memory and the small command's latencies. A
measurement, not a test: nothing here passes or fails.

Usage: scripts/measure-webui-memory.py [--exe build/bin/carbunex]
       [--requests 100] [--body-mib 16] [--wrong-token-share 0.5]
"""
import argparse
import socket
import statistics
import sys
import threading
import time

import slow_peers as sp

TOKEN = "measure0123456789abcdef012345678"


def exchange(port, head, body=b"", timeout=60.0):
    """Sends head and body on one connection; returns the reply's status line
    (or what went wrong) and the body."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        try:
            s.sendall(head)
            if body:
                s.sendall(body)
        except OSError as e:
            sent_error = type(e).__name__  # refused early: the reply may still be there
        else:
            sent_error = None
        data = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except OSError as e:
            if not data:
                return f"no reply ({sent_error or type(e).__name__})", b""
        if not data:
            return f"no reply ({sent_error or 'closed'})", b""
        head_end = data.find(b"\r\n\r\n")
        status = data.split(b"\r\n", 1)[0].decode("latin-1")
        return status, data[head_end + 4:] if head_end >= 0 else b""


def command_head(port, token, length):
    return (f"POST /__invoke HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Carbunex-Token: {token}\r\n"
            f"Content-Type: application/json\r\nContent-Length: {length}\r\n\r\n").encode()


def padded_command(total_bytes):
    """A valid list_users_public call exactly total_bytes long."""
    start = b'{"cmd":"list_users_public","args":{"pad":"'
    end = b'"}}'
    return start + b"x" * (total_bytes - len(start) - len(end)) + end


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sp.add_exe_argument(parser)
    parser.add_argument("--requests", type=int, default=100)
    parser.add_argument("--body-mib", type=float, default=16)
    parser.add_argument("--wrong-token-share", type=float, default=0.5)
    args = parser.parse_args()

    with sp.start_web_ui(args.exe, "carbunex-measure-", TOKEN) as program:
        port, proc = program.port, program.proc
        if port is None:
            sys.exit(f"the host did not start: {program.line!r}")

        small_body = b'{"cmd":"list_users_public"}'
        status, _ = exchange(port, command_head(port, TOKEN, len(small_body)), small_body)
        if "200" not in status:
            sys.exit(f"the small command does not answer: {status}")
        rss_before, _ = sp.read_status(proc.pid)

        body_bytes = int(args.body_mib * 1024 * 1024)
        big_body = padded_command(body_bytes)
        wrong = int(round(args.requests * args.wrong_token_share))

        done = threading.Event()
        peak_rss = [rss_before]

        def sample():
            while not done.is_set():
                rss, _ = sp.read_status(proc.pid)
                peak_rss[0] = max(peak_rss[0], rss)
                time.sleep(0.01)

        latencies, small_failures = [], []

        def call_small():
            while not done.is_set():
                t0 = time.monotonic()
                try:
                    status, body = exchange(port, command_head(port, TOKEN, len(small_body)), small_body, 30)
                except OSError as e:
                    status, body = type(e).__name__, b""
                elapsed = time.monotonic() - t0
                if "200" in status and body.startswith(b'{"ok":true'):
                    latencies.append(elapsed)
                else:
                    small_failures.append(status)
                time.sleep(0.05)

        outcomes = [None] * args.requests
        start = threading.Barrier(args.requests + 1)

        def call_big(i):
            token = "wrong-token" if i < wrong else TOKEN
            head = command_head(port, token, len(big_body))
            start.wait()
            try:
                outcomes[i] = exchange(port, head, big_body, 120)[0]
            except OSError as e:
                outcomes[i] = f"no reply ({type(e).__name__})"

        sampler = threading.Thread(target=sample)
        small = threading.Thread(target=call_small)
        bigs = [threading.Thread(target=call_big, args=(i,)) for i in range(args.requests)]
        sampler.start()
        small.start()
        for t in bigs:
            t.start()
        t0 = time.monotonic()
        start.wait()
        for t in bigs:
            t.join()
        flood_seconds = time.monotonic() - t0
        time.sleep(0.5)  # a few more small calls after the flood
        done.set()
        small.join()
        sampler.join()
        rss_after, hwm = sp.read_status(proc.pid)

        print(f"executable: {args.exe}")
        print(f"flood: {args.requests} requests of {body_bytes / 1048576:.1f} MiB "
              f"({wrong} with a wrong token), all answered or closed in {flood_seconds:.1f} s")
        for label, first, last in (("wrong token", 0, wrong), ("right token", wrong, args.requests)):
            counts = {}
            for o in outcomes[first:last]:
                counts[o] = counts.get(o, 0) + 1
            print(f"  {label}: " + ", ".join(f"{n} x {s}" for s, n in sorted(counts.items())))
        print(f"resident memory: before {rss_before / 1024:.0f} MiB, peak sampled {peak_rss[0] / 1024:.0f} MiB, "
              f"after {rss_after / 1024:.0f} MiB, VmHWM {hwm / 1024:.0f} MiB")
        if latencies:
            ms = sorted(x * 1000 for x in latencies)
            p95 = ms[min(len(ms) - 1, int(len(ms) * 0.95))]
            print(f"list_users_public during the flood: {len(ms)} answers, min {ms[0]:.1f} ms, "
                  f"median {statistics.median(ms):.1f} ms, p95 {p95:.1f} ms, max {ms[-1]:.1f} ms; "
                  f"{len(small_failures)} failures {sorted(set(small_failures))}")
        else:
            print(f"list_users_public never answered during the flood: {small_failures[:5]}")


if __name__ == "__main__":
    main()
