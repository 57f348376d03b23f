#!/bin/sh
# Runs a test program with a chosen Secret Service situation, in a fresh HOME and XDG folders
# and without a display (a locked keyring under a display would open a prompt):
#   with_secret_service.sh keyring PROGRAM [ARG…]  private session bus with gnome-keyring-daemon
#                                                  (secrets only, login keyring unlocked)
#   with_secret_service.sh bare PROGRAM [ARG…]     private session bus where no Secret Service
#                                                  runs or can be started
#   with_secret_service.sh none PROGRAM [ARG…]     no session bus at all
# KELVORA_TEST_SECRETS tells the program which one it got. The keyring daemon is stopped by its
# PID, the bus ends with dbus-run-session.
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift

if [ "$mode" != inner ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-secrets.XXXXXX") || exit 1
  trap 'rm -rf "$dir"' EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/home/.local/share"
  export XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" KELVORA_TEST_SECRETS="$mode"
  case $mode in
    none) "$@" ;;
    bare) dbus-run-session --config-file="$here/session-bus.conf" -- "$@" ;;
    keyring) dbus-run-session --config-file="$here/session-bus.conf" -- "$0" inner "$@" ;;
    *) echo "with_secret_service.sh: unknown mode $mode" >&2; exit 2 ;;
  esac
  exit $?
fi

# inner: on the private bus, start the keyring daemon and wait until it owns its name.
printf 'kelvora-test' >"$HOME/password"
gnome-keyring-daemon --foreground --unlock --components=secrets <"$HOME/password" >/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "with_secret_service.sh: gnome-keyring-daemon did not start" >&2
    exit 1
  fi
  sleep 0.1
done
"$@"
