#!/usr/bin/env bash
# Runs every test suite; each runner ends with its own summary. Fails when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export NO_COLOR=1 CI="${CI:-}"
failed=()
failed_logs=()
runs=0
LOGS="$ROOT/build/test-logs"
rm -rf "$LOGS" && mkdir -p "$LOGS"

# Each suite's output goes to the terminal and to a log; a failed suite's failures are told again
# at the very end, where a shortened CI page still shows them.
suite() {
  local name=$1
  shift
  local log="$LOGS/$((runs += 1)).log"
  echo
  echo "=== $name ==="
  if "$@" 2>&1 | tee "$log"; then
    echo "=== $name: passed ==="
  else
    echo "=== $name: FAILED ==="
    failed+=("$name")
    failed_logs+=("$log")
  fi
}

suite "native unit and service tests (ctest)" \
  ctest --test-dir build --no-tests=error --output-on-failure --timeout 300
suite "UI unit tests (vitest)" \
  bash -c 'cd ui && npx vitest run --reporter=default'
suite "benchmark helpers (node --test)" \
  node --test --test-reporter=spec bench/lib/
if compgen -G "ui/browser-tests/*.test.mjs" >/dev/null; then
  suite "UI browser tests (playwright-core + chromium)" \
    bash -c 'cd ui && node --test --test-reporter=spec browser-tests/'
fi
suite "real-window end-to-end tests (WebKitWebDriver + Xvfb)" \
  xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- \
  node --test --test-concurrency=1 --test-reporter=spec "$ROOT"/tests/e2e/
suite "Debian packages (cpack, dpkg-deb, apt --simulate, the installed kiosk)" \
  bash -c 'scripts/package.sh && xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- \
    node --test --test-concurrency=1 --test-reporter=spec tests/package/'

echo
if ((${#failed[@]})); then
  for i in "${!failed[@]}"; do
    echo "--- what failed in: ${failed[$i]} ---"
    node scripts/failure-summary.mjs "${failed_logs[$i]}"
  done
  echo "test: ${#failed[@]} suite(s) failed: ${failed[*]}"
  exit 1
fi
echo "test: all suites passed"
