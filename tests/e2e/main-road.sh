#!/usr/bin/env bash
# One leg of the main road through the real binary, in a throw-away desktop session of its own
# (Xvfb, trayer, dunst, private bus, keyring with a profile). The stand-in pages once, 2 s
# after the start; in the storm legs it pages five times within 10 s instead (page_storm.py).
#   tests/e2e/main-road.sh notch|notch-click|menubar-notification|menubar-panel|menubar-closed|storm-notch|storm-menubar BUILD_DIR ARTIFACT_DIR
# Exit status 77 (skipped) when the app binary is not built or the leg waits for a surface
# the app does not have yet; the reason is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?mode}
build=$(realpath "${2:?build folder}")
artifacts=$(realpath -m "${3:?artifact folder}")
mkdir -p "$artifacts"
case $mode in
  notch|notch-click|storm-notch) ui_mode=notch ;;
  menubar-*|storm-menubar) ui_mode=menuBar ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_UI_MODE=$ui_mode
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
if [[ $mode == storm-* ]]; then
  # What is tested is the order and the moments pages reach the user, not the rule's length:
  # the demo flag's 1-s polling, and a 20-s page-limit window instead of 300 s (the app's
  # QUELLIX_PAGE_LIMIT_WINDOW_S); bench/idle/page-figures.sh runs the same storm at the
  # production timings.
  export QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": null, "page_linked": false, "page_permalink": false, "feature_demo": true}'
  export QUELLIX_PAGE_LIMIT_WINDOW_S=${QUELLIX_PAGE_LIMIT_WINDOW_S:-20} STORM_POLL_S=${STORM_POLL_S:-1}
  exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/page_storm.py" "${mode#storm-}" "$build" "$artifacts"
fi
export QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": 2, "page_linked": false, "page_permalink": false}'
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/main_road.py" "$mode" "$build" "$artifacts"
