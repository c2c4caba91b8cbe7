#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: packages already present are not fetched again, and npm ci runs
# only where a page project with a lock file exists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config make
  libsqlite3-dev sqlite3 nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev
  libzip-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  ca-certificates curl python3
  libwebkit2gtk-4.1-dev xvfb xauth chromium
  libcups2-dev cups poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page needs Node.js 20 or newer (the build machines carry it; Debian 12's
# own nodejs is older). Without it the program embeds a placeholder page.
root="$(cd "$(dirname "$0")/.." && pwd)"
ui="$root/apps/pos-desktop/ui"
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ] || ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: Node.js 20+ with npm not found; the page will not be built." >&2
elif [ -f "$ui/package-lock.json" ]; then
  if [ ! -d "$ui/node_modules" ] || [ "$ui/package-lock.json" -nt "$ui/node_modules/.package-lock.json" ]; then
    (cd "$ui" && npm ci --no-audit --no-fund)
  fi
fi
