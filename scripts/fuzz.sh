#!/usr/bin/env bash
# Long fuzzing runs (`make fuzz`). Builds the fuzz targets with clang's libFuzzer, ASan and UBSan
# into build-fuzz/, runs each for FUZZ_SECONDS (default 600) from its corpus in
# host/tests/fuzz/corpus/<target>/ into a scratch corpus, then merges into the repository corpus
# only what adds coverage, and prints per target the runs, exec/s, coverage and crashes.
# Crashing inputs are kept in build-fuzz/crashes/<target>/; any crash makes the script fail.
#   FUZZ_SECONDS=60 scripts/fuzz.sh                 all targets, one minute each
#   FUZZ_TARGETS="url_scope args" scripts/fuzz.sh   some of them
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-fuzz
CORPORA=$ROOT/host/tests/fuzz/corpus
SECONDS_EACH=${FUZZ_SECONDS:-600}
read -r -a TARGETS <<<"${FUZZ_TARGETS:-commands bridge_request args url_scope sql_binding}"

binary() { if [[ $1 == commands ]]; then echo "$BUILD/tests/commands_fuzz"; else echo "$BUILD/tests/fuzz_$1"; fi; }
make_target() { if [[ $1 == commands ]]; then echo commands_fuzz; else echo "fuzz_$1"; fi; }

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! grep -q '^KELVORA_LIBFUZZER:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  echo "fuzz: clang's libFuzzer is not available (install clang); long runs need it" >&2
  exit 2
fi
build_targets=()
for t in "${TARGETS[@]}"; do build_targets+=("$(make_target "$t")"); done
cmake --build "$BUILD" -j2 --target "${build_targets[@]}" >/dev/null

# Hand-written seeds ("seed-*", "regress-*") always stay; the rest of a corpus is what libFuzzer
# kept, named by content, and is replaced at every merge by a fresh minimal set for the edges
# covered (hit counts left out: with them the set is several times larger).
merge() {
  local bin=$1 corpus=$2 scratch=$3 work=$4
  local merged=$work/merged
  rm -rf "$merged" && mkdir -p "$merged"
  find "$corpus" -maxdepth 1 -type f \( -name 'seed-*' -o -name 'regress-*' \) -exec cp {} "$merged/" \;
  if ! "$bin" -merge=1 -use_counters=0 -artifact_prefix="$work/merge-" "$merged" "$corpus" "$scratch" >"$work/merge.log" 2>&1; then
    echo "--- merging failed, the corpus is left as it was: $work/merge.log"
    return 0
  fi
  find "$corpus" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -delete
  find "$merged" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -exec cp {} "$corpus/" \;
}

failed=()
summary=()
for t in "${TARGETS[@]}"; do
  bin=$(binary "$t")
  corpus=$CORPORA/$t
  work=$BUILD/fuzz-work/$t
  crashes=$BUILD/crashes/$t
  rm -rf "$work" && mkdir -p "$work/scratch" "$crashes" "$corpus"
  dict=()
  [[ -f $ROOT/host/tests/fuzz/$t.dict ]] && dict=(-dict="$ROOT/host/tests/fuzz/$t.dict")
  before=$(find "$crashes" -type f | wc -l)
  files_before=$(find "$corpus" -type f | wc -l)

  echo "=== $t: ${SECONDS_EACH} s ==="
  status=0
  "$bin" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" \
    "$work/scratch" "$corpus" >"$work/run.log" 2>&1 || status=$?
  found=$(($(find "$crashes" -type f | wc -l) - before))

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/run.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/run.log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/run.log" | tail -1)
  merge "$bin" "$corpus" "$work/scratch" "$work"
  files_after=$(find "$corpus" -type f | wc -l)
  size=$(find "$corpus" -type f -printf '%s\n' | awk '{ total += $1 } END { printf "%d", total / 1024 }')

  line="$t: runs ${runs:-?}, ${speed:-?} exec/s, ${coverage:-cov ?}, crashes $found, corpus $files_before -> $files_after files (${size} KB)"
  summary+=("$line")
  echo "$line"
  if ((status != 0 || found > 0)); then
    failed+=("$t")
    echo "--- $t failed (exit $status); its log: $work/run.log; inputs: $crashes/"
    grep -m1 -E 'property violated|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$work/run.log" || true
  fi
  if ((files_after > 300 || size > 1024)); then
    echo "--- $t: the corpus is above 300 files or 1 MB"
  fi
done

echo
echo "=== fuzz summary (${SECONDS_EACH} s per target) ==="
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: crashes in ${failed[*]}"
  exit 1
fi
echo "fuzz: no crashes"
