#!/bin/sh
# Runs a test program on a private virtual display managed by openbox (full screen and
# decorations need a window manager). The program itself waits until openbox owns the screen.
set -eu
export NO_AT_BRIDGE=1
exec xvfb-run -a -s '-screen 0 1280x1024x24' sh -c 'openbox --sm-disable >/dev/null 2>&1 & exec "$@"' run_with_wm "$@"
