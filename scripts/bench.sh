#!/usr/bin/env bash
# Runs every benchmark (bench/<name>/run.mjs) one after the other, each on a virtual display with a
# session bus of its own, and prints its figures with the machine's load before and after.
#
#   scripts/bench.sh                 every benchmark found under bench/
#   scripts/bench.sh startup bridge  only those
#   BENCH_ARGS_startup='--runs 1' scripts/bench.sh startup    other arguments for one benchmark
#                                    (name with characters other than letters, digits, _ → _)
#
# A benchmark not in the table below runs without arguments. Ends non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# Default arguments per benchmark: the long forms whose results bench/README.md records.
declare -A DEFAULT_ARGS=(
  [startup]="--runs 3 --idle 60 --scans 500"
  [scanner]="50"
  [bridge]="1000"
  [queue]="500"
  [labels]="60"
  [sizes]=""
  [soak]="--from-bench"
  [keys]="20000 4"
  [floor]="3 20"
)

if (($#)); then
  names=("$@")
else
  names=()
  for script in bench/*/run.mjs; do
    [[ -e $script ]] || continue
    names+=("$(basename "$(dirname "$script")")")
  done
fi

load() { echo "$(date -u '+%Y-%m-%dT%H:%M:%SZ') $(uptime)"; }

echo "benchmarks: ${names[*]}"
echo "machine: $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
failed=()
for name in "${names[@]}"; do
  script="bench/$name/run.mjs"
  if [[ ! -f $script ]]; then
    echo "no benchmark $script" >&2
    failed+=("$name")
    continue
  fi
  override="BENCH_ARGS_${name//[^A-Za-z0-9_]/_}"
  # Word splitting is wanted: the table and the override hold plain argument lists.
  # shellcheck disable=SC2206
  args=(${!override-${DEFAULT_ARGS[$name]-}})
  echo
  echo "=== $name: node $script ${args[*]} ==="
  echo "load before: $(load)"
  if xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node "$script" "${args[@]}"; then
    status=ran
  else
    status=FAILED
    failed+=("$name")
  fi
  echo "load after:  $(load)"
  echo "=== $name: $status ==="
done

echo
if ((${#failed[@]})); then
  echo "benchmarks failed: ${failed[*]}"
  exit 1
fi
echo "all ${#names[@]} benchmarks ran"
