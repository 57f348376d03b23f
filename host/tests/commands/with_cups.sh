#!/bin/sh
# Runs a test program against a private CUPS scheduler: its own configuration, spool and socket
# in a temporary folder (CUPS_SERVER points at the socket), and two queues, "TestQL" and
# "Backup", on file: devices with a generic driver. The queues accept jobs but are stopped, so
# every job stays in the scheduler with its attributes and no filter runs. The scheduler is
# stopped by its PID when the program ends.
#   with_cups.sh PROGRAM [ARG…]
set -u
PATH=$PATH:/usr/sbin:/sbin
dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-cups.XXXXXX") || exit 1
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/home"
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
SystemGroup root
CONF
cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
DefaultAuthType None
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pid=$!
export CUPS_SERVER="$dir/cups.sock" HOME="$dir/home" LC_ALL=C
tries=0
until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "with_cups.sh: the scheduler did not start" >&2
    cat "$dir/log/error_log" >&2 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
for queue in TestQL Backup; do
  # lpadmin warns that drivers are deprecated; the queue is made all the same.
  lpadmin -p "$queue" -E -v "file://$dir/$queue.prn" -m drv:///sample.drv/generic.ppd 2>/dev/null &&
    cupsdisable "$queue" || { echo "with_cups.sh: cannot add the queue $queue" >&2; exit 1; }
done

"$@"
status=$?
exit "$status"
