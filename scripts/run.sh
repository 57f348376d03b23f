#!/usr/bin/env bash
# Starts the demo inventory server and the kiosk, configured for it.
#
# The server runs on loopback with the demo data and a fresh random token. The kiosk gets its
# configuration the way a new counter PC does: a provisioning.json in its per-user application
# folder, applied at first start of an unconfigured kiosk and then deleted. Credentials end in
# the Secret Service, so a keyring runs for the kiosk's session.
#
# With a display the window opens there; without one the kiosk runs under a virtual display, a
# screenshot of the window is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build/run
mkdir -p "$OUT"
export KIOSK=$ROOT/build/bin/kelvora-kiosk SERVER=$ROOT/build/bin/kelvora-demo-server OUT

# A run profile of its own, so the demo never touches a real kiosk's settings.
export XDG_DATA_HOME=$OUT/data XDG_CACHE_HOME=$OUT/cache
APP_DATA=$XDG_DATA_HOME/com.kelvora.kiosk
mkdir -p "$APP_DATA"

umask 077
TOKEN=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' )
printf '%s\n' "$TOKEN" > "$OUT/demo-token"

"$SERVER" --port 0 --db "$OUT/demo.db" --token-file "$OUT/demo-token" --reset > "$OUT/demo-server.out" 2> "$OUT/demo-server.log" &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$OUT/demo-server.out" 2>/dev/null && break
  kill -0 $SERVER_PID 2>/dev/null || { cat "$OUT/demo-server.log" >&2; exit 1; }
  sleep 0.1
done
ADDRESS=$(sed -n 's/^listening on //p' "$OUT/demo-server.out")
echo "run: demo inventory server on http://$ADDRESS (token in $OUT/demo-token)"

# A fresh start every time: forget the previous run's profile, then provision it.
rm -rf "$XDG_DATA_HOME/com.kelvora.kiosk/webview" "$XDG_CACHE_HOME"
printf '{"version":1,"apiBaseUrl":"http://%s","apiToken":"%s","language":"fr"}\n' "$ADDRESS" "$TOKEN" \
  > "$APP_DATA/provisioning.json"
umask 022

with_keyring() {
  # The kiosk keeps its token in the Secret Service: run one for this session.
  dbus-run-session -- bash -c '
    eval "$(printf kelvora | gnome-keyring-daemon --daemonize --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    '"$1"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  with_keyring '"$KIOSK"'
  exit 0
fi

echo "run: no display; starting the kiosk under a virtual display"
export SHOT=$OUT/screenshot.png
xvfb-run -a -s '-screen 0 1400x900x24' bash -c "$(declare -f with_keyring); with_keyring '
  openbox >/dev/null 2>&1 &
  \"\$KIOSK\" > \"\$OUT/kiosk.log\" 2>&1 &
  pid=\$!
  sleep 10
  scrot -o \"\$SHOT\"
  echo \"run: screenshot saved to \$SHOT\"
  if [ -t 0 ]; then
    echo \"run: the kiosk keeps running on the virtual display; press Ctrl+C to stop\"
    wait \$pid
  else
    kill \$pid 2>/dev/null || true
  fi
'"
