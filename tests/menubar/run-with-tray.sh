#!/bin/sh
# Runs a command on the current X display with a tray host (trayer) docked at the top right,
# so that the app's tray icon has somewhere to live. Used under xvfb-run.
#
# QUELLIX_TRAY_WM=openbox starts that window manager first (the command then sees the name in
# the same variable); the tray host reserves no room of its own, as on a desktop session that
# runs it bare.
set -u
pids=""
if [ -n "${QUELLIX_TRAY_WM:-}" ]; then
    "$QUELLIX_TRAY_WM" >/dev/null 2>&1 &
    pids="$!"
    # Wait until the window manager announces itself on the root window.
    i=0
    while [ $i -lt 1200 ]; do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            break
        fi
        i=$((i + 1))
        sleep 0.1
    done
fi
start_tray() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
           --tint 0x303030 >/dev/null 2>&1 &
    tray=$!
}
start_tray
# Wait until the tray's window is up (the icon would otherwise find no host). Under a heavily
# loaded parallel test run this can take many seconds (up to 2 minutes are allowed); a tray
# host that died on the way is started again.
i=0
while [ $i -lt 1200 ]; do
    if xdotool search --class trayer >/dev/null 2>&1; then
        break
    fi
    if [ $((i % 300)) -eq 299 ] && ! kill -0 "$tray" 2>/dev/null; then
        echo "run-with-tray: the tray host ended before its window showed; starting it again" >&2
        start_tray
    fi
    i=$((i + 1))
    sleep 0.1
done
pids="$pids $tray"
QUELLIX_EXPECT_TRAY=1 "$@"
rc=$?
for pid in $pids; do kill "$pid" 2>/dev/null; done
for pid in $pids; do wait "$pid" 2>/dev/null; done
exit $rc
