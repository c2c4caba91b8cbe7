#!/usr/bin/env python3
"""The sync server stands on the core's lowest layers only. Fails when a
source of the library includes anything of the core but base/, the
platform's sockets and HTTP framing (platform/net/), its
environment reader (platform/environment.h, for the server's limits) and
the SQLite wrapper (db/sqlite.h, and db/stored_json.h beside it), and the
exchange's records that the client declares with it (db/sync_wire_records.h).
Run by ctest.
Usage: check_includes.py CLOUD_SYNC_DIR
"""
import os
import re
import sys

ALLOWED = ("base/", "cloud_sync/", "platform/net/", "platform/environment.h", "db/sqlite.h",
           "db/stored_json.h", "db/sync_wire_records.h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main():
    root = os.path.join(sys.argv[1], "cloud_sync")
    problems = []
    for name in sorted(os.listdir(root)):
        if not name.endswith((".h", ".cpp")) or name.endswith("_test.cpp") or name == "test_support.h":
            continue
        with open(os.path.join(root, name), encoding="utf-8") as f:
            for inc in INCLUDE.findall(f.read()):
                if not inc.startswith(ALLOWED):
                    problems.append(f"cloud_sync/{name} includes {inc}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
