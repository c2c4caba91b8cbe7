#!/usr/bin/env bash
# Runs the end-to-end tests the way a busy machine runs them, to show that
# none of them fails by chance: while busy loops keep every CPU occupied,
#   lan   the two-register group (LanRegistersE2E) in many parallel
#         processes, each repeating it;
#   page  every page end-to-end file (or the ones named) several times at
#         once, one file after another.
# Prints each run's result and time, and a summary; exits 1 when any run
# failed. The logs stay in the folder it names.
#
# Usage: scripts/stress-tests.sh [lan|page|all] [options]
#   --build DIR       build directory (default: build)
#   --busy N          busy loops beside the tests (default: the CPU count)
#   --procs N         lan: parallel processes (default: 16)
#   --repeat N        lan: repetitions in each process (default: 4)
#   --filter PATTERN  lan: the gtest filter (default: LanRegistersE2E.*)
#   --runs N          page: runs of each file, all at once (default: 5)
#   --files "a b"     page: the files to run (default: every e2e/*.e2e.ts)
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
what="all"
build="build"
busy="$(nproc)"
procs=16
repeat=4
filter='LanRegistersE2E.*'
runs=5
files=""

case "${1:-}" in
  lan | page | all) what="$1"; shift ;;
esac
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --busy) busy="$2"; shift 2 ;;
    --procs) procs="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    -h | --help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac

logs="$(mktemp -d "${TMPDIR:-/tmp}/carbunex-stress-XXXXXX")"
failures=0
summary=()

# The busy loops, ended (by their own ids) whatever way the script ends.
busy_pids=()
stop_busy() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null; done
  busy_pids=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$busy"); do
  bash -c 'while :; do :; done' &
  busy_pids+=("$!")
done
echo "$busy busy loops running; logs in $logs"

seconds_since() { echo $(( $(date +%s) - $1 )); }

run_lan() {
  local exe="$build/tests/e2e_tests"
  if [ ! -x "$exe" ]; then
    echo "no $exe: build first" >&2
    failures=$((failures + 1))
    return
  fi
  echo "== lan: $procs processes x $repeat repeats of $filter"
  local start pids=() i
  start=$(date +%s)
  for i in $(seq 1 "$procs"); do
    ( t0=$(date +%s)
      CARBUNEX_NO_OPEN=1 "$exe" --gtest_filter="$filter" --gtest_repeat="$repeat" >"$logs/lan-$i.log" 2>&1
      echo "$? $(seconds_since "$t0")" >"$logs/lan-$i.rc" ) &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  local failed_runs=0 passed_tests=0 failed_tests=0 rc took
  for i in $(seq 1 "$procs"); do
    read -r rc took <"$logs/lan-$i.rc"
    passed_tests=$((passed_tests + $(grep -c '^\[       OK \]' "$logs/lan-$i.log")))
    failed_tests=$((failed_tests + $(grep -c '^\[  FAILED  \] [A-Za-z].*(' "$logs/lan-$i.log")))
    if [ "$rc" != 0 ]; then
      failed_runs=$((failed_runs + 1))
      echo "   process $i: FAILED after ${took}s (exit $rc); $logs/lan-$i.log:"
      grep '^\[  FAILED  \] [A-Za-z].*(' "$logs/lan-$i.log" | sed 's/^/     /'
    else
      echo "   process $i: ok in ${took}s"
    fi
  done
  failures=$((failures + failed_runs))
  summary+=("lan: $procs processes x $repeat repeats, $passed_tests tests passed, $failed_tests failed, $failed_runs processes failed, $(seconds_since "$start")s")
}

run_page() {
  local ui="$root/apps/pos-desktop/ui"
  local exe="$build/bin/carbunex"
  if [ ! -x "$exe" ]; then
    echo "no $exe: build first" >&2
    failures=$((failures + 1))
    return
  fi
  if [ -z "$files" ]; then
    files="$(cd "$ui/e2e" && ls ./*.e2e.ts | sed 's|^\./||; s|\.e2e\.ts$||')"
  fi
  local name start file_start pids runs_failed=0 runs_total=0 i rc took
  start=$(date +%s)
  for name in $files; do
    name="${name%.e2e.ts}"
    echo "== page: $name x $runs at once"
    file_start=$(date +%s)
    pids=()
    for i in $(seq 1 "$runs"); do
      # Each run keeps its screenshots apart, so parallel runs do not write the same files.
      ( t0=$(date +%s)
        cd "$ui" && CARBUNEX_EXE="$exe" CARBUNEX_TEST_OUTPUT="$logs/page-$name-$i-output" \
          bash "$root/scripts/page-node.sh" npm run --silent e2e -- "e2e/$name.e2e.ts" >"$logs/page-$name-$i.log" 2>&1
        echo "$? $(seconds_since "$t0")" >"$logs/page-$name-$i.rc" ) &
      pids+=("$!")
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    for i in $(seq 1 "$runs"); do
      read -r rc took <"$logs/page-$name-$i.rc"
      runs_total=$((runs_total + 1))
      if [ "$rc" != 0 ]; then
        runs_failed=$((runs_failed + 1))
        echo "   run $i: FAILED after ${took}s (exit $rc); $logs/page-$name-$i.log:"
        grep -E '^ *(FAIL|×) ' "$logs/page-$name-$i.log" | head -5 | sed 's/^/     /'
      else
        echo "   run $i: ok in ${took}s"
      fi
    done
    echo "   $name: $(seconds_since "$file_start")s"
  done
  failures=$((failures + runs_failed))
  summary+=("page: $runs_total runs ($runs of each file at once), $runs_failed failed, $(seconds_since "$start")s")
}

case "$what" in
  lan) run_lan ;;
  page) run_page ;;
  all) run_lan; run_page ;;
esac
stop_busy

echo "== summary (busy loops: $busy; logs: $logs)"
for line in "${summary[@]}"; do echo "   $line"; done
[ "$failures" -eq 0 ]
