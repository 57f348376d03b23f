#!/usr/bin/env bash
# Builds the Debian packages from the configured build folder (build/ unless KELVORA_BUILD_DIR
# says otherwise) into <build>/packages: kelvora-kiosk, its -dbgsym debug package and
# kelvora-kiosk-demo.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${KELVORA_BUILD_DIR:-build}")
OUT=$BUILD/packages
cmake --build "$BUILD" -j"$(nproc)" --target kelvora-kiosk kelvora-demo-server
rm -rf "$OUT"
(cd "$BUILD" && cpack -G DEB --config CPackConfig.cmake -B "$OUT" >/dev/null)
rm -rf "$OUT/_CPack_Packages"
ls -l "$OUT"
