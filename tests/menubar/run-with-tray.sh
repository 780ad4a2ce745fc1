#!/bin/sh
# Runs a command on the current X display with a tray host (trayer) docked at the top right,
# so that the app's tray icon has somewhere to live. Used under xvfb-run.
set -u
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
       --tint 0x303030 >/dev/null 2>&1 &
tray=$!
# Wait until the tray owns its selection (the icon would otherwise find no host).
i=0
while [ $i -lt 50 ]; do
    if xdotool search --class trayer >/dev/null 2>&1; then
        break
    fi
    i=$((i + 1))
    sleep 0.1
done
QUELLIX_EXPECT_TRAY=1 "$@"
rc=$?
kill "$tray" 2>/dev/null
wait "$tray" 2>/dev/null
exit $rc
