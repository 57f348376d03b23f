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
# CPack names the debug package .ddeb; apt installs local files only by the name .deb, and it is
# an ordinary Debian package (as Debian's own -dbgsym packages are).
for ddeb in "$OUT"/*.ddeb; do
  if [ -e "$ddeb" ]; then mv "$ddeb" "${ddeb%.ddeb}.deb"; fi
done
ls -l "$OUT"
