#!/usr/bin/env bash
# Starts the kiosk. With a display it opens the window there; without one it runs under a
# virtual display, saves a screenshot of the window and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
KIOSK=$ROOT/build/bin/kelvora-kiosk
OUT=$ROOT/build/run
mkdir -p "$OUT"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$KIOSK"
fi

echo "run: no display; starting the kiosk under a virtual display"
SHOT=$OUT/screenshot.png
export SHOT KIOSK
xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- bash -c '
  openbox >/dev/null 2>&1 &
  "$KIOSK" > "$(dirname "$SHOT")/kiosk.log" 2>&1 &
  pid=$!
  sleep 8
  scrot -o "$SHOT"
  if [ -t 0 ]; then
    echo "run: screenshot saved to $SHOT"
    echo "run: the kiosk keeps running on the virtual display; press Ctrl+C to stop"
    wait $pid
  else
    kill $pid 2>/dev/null || true
  fi
'
echo "run: screenshot saved to $SHOT"
