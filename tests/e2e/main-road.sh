#!/usr/bin/env bash
# One leg of the main road through the real binary, in a throw-away desktop session of its own
# (Xvfb, trayer, dunst, private bus, keyring with a profile). The stand-in pages once, 2 s
# after the start.
#   tests/e2e/main-road.sh notch|notch-click|menubar-notification|menubar-panel|menubar-closed BUILD_DIR ARTIFACT_DIR
# Exit status 77 (skipped) when the app binary is not built or the leg waits for a surface
# the app does not have yet; the reason is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?mode}
build=$(realpath "${2:?build folder}")
artifacts=$(realpath -m "${3:?artifact folder}")
mkdir -p "$artifacts"
case $mode in
  notch|notch-click) ui_mode=notch ;;
  menubar-*) ui_mode=menuBar ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_UI_MODE=$ui_mode
export QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": 2, "page_linked": false, "page_permalink": false}'
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/main_road.py" "$mode" "$build" "$artifacts"
