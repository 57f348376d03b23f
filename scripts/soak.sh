#!/usr/bin/env bash
# The long runs of `make soak`, each on a virtual display with a session bus of its own:
#  - kill and replay: KILLS (default 500) SIGKILLs of the kiosk's whole process tree while it
#    sends, queues and replays checkouts; KILL_SEED replays a run. The report is printed and
#    written to build/soak/kill-result.json; a lost or duplicated checkout fails the run.
#  - then, when present, bench/soak/run.mjs (the memory soak), with the same environment.
# Fails when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
export KILLS="${KILLS:-500}"
mkdir -p build/soak

on_display() {
  xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- "$@"
}

status=0
echo "=== kill and replay ($KILLS kills) ==="
if on_display node tests/e2e/lib/killHarness.mjs build/soak/kill-result.json; then
  echo "=== kill and replay: passed (build/soak/kill-result.json) ==="
else
  echo "=== kill and replay: FAILED ==="
  status=1
fi

if [[ -f bench/soak/run.mjs ]]; then
  echo "=== memory soak (bench/soak/run.mjs) ==="
  if on_display node bench/soak/run.mjs; then
    echo "=== memory soak: passed ==="
  else
    echo "=== memory soak: FAILED ==="
    status=1
  fi
fi
exit $status
