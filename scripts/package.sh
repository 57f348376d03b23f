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

# CPack's debug package lists its file in md5sums by the build folder's path, and has no
# /usr/share/doc of its own. It is packed again with sums of its own files and, as Debian's debug
# packages have it, its documentation folder a link to the kiosk's (copyright, changelog).
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for deb in "$OUT"/*-dbgsym_*.deb; do
  rm -rf "$tree" && mkdir -m 755 "$tree"
  dpkg-deb -R "$deb" "$tree"
  package=$(dpkg-deb -f "$deb" Package)
  mkdir -p "$tree/usr/share/doc"
  ln -s "${package%-dbgsym}" "$tree/usr/share/doc/$package"
  (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums)
  chmod 644 "$tree/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -b "$tree" "$deb" >/dev/null
done
ls -l "$OUT"
