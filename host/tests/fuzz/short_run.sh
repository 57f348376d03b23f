#!/bin/sh
# A short fuzz run for CTest: fixed seed and number of runs, over the target's corpus, which is
# only read (new inputs go to a scratch folder removed afterwards). A crashing input is kept in
# the crash folder.
#   short_run.sh <target binary> <corpus folder> <crash folder> <runs> [more libFuzzer flags]
set -eu
binary=$1 corpus=$2 crashes=$3 runs=$4
shift 4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$crashes"
"$binary" -seed=1 -runs="$runs" -artifact_prefix="$crashes/" "$@" "$scratch" "$corpus"
