#!/usr/bin/env bash
# Installs what building, running and testing the kiosk needs, when it is missing:
# Debian packages (apt) and the UI's npm packages (npm ci). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libwebkit2gtk-4.1-dev libsecret-1-dev libcups2-dev libcurl4-openssl-dev libsqlite3-dev
  nlohmann-json3-dev libbrotli-dev libcpp-httplib-dev libgtest-dev libidn2-dev
  xvfb xauth dbus dbus-user-session gnome-keyring openbox xdotool scrot
  cups cups-client cups-bsd cups-ipp-utils
  webkit2gtk-driver chromium fonts-dejavu-core sqlite3 clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils procps sway grim wtype lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a===20&&b>=19?0:1)'; then
  echo "setup: Node.js 20.19 or newer 20.x is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=ui/node_modules/.kelvora-lock
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  (cd ui && npm ci --no-audit --no-fund)
  cp ui/package-lock.json "$stamp"
fi
