#!/usr/bin/env bash
# Builds the UI (into host/assets, embedded by the host build) and every native program into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npx tsc -b && npx vite build --logLevel warn)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
