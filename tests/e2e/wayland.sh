#!/usr/bin/env bash
# The island on a Wayland desktop: the real binary under a real compositor run headless with its
# X server (XWayland), in a throw-away session of its own (private bus, keyring with a profile).
# The stand-in pages once, when the road asks for it (after it has seen the island at home); no
# incident is pinned, so the notch opens the list.
#   tests/e2e/wayland.sh sway|kwin|weston|gnome BUILD_DIR ARTIFACT_DIR
# Exit status 77 (skipped) only when the compositor or XWayland is not installed, or the app
# binary is not built; the reason is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
compositor=${1:?compositor}
build=$(realpath "${2:?build folder}")
artifacts=$(realpath -m "${3:?artifact folder}")
mkdir -p "$artifacts"
export QUELLIX_SESSION_DISPLAY=$compositor QUELLIX_SESSION_UI_MODE=notch QUELLIX_SESSION_SCREEN=1280x800x24
export QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": null, "page_linked": false, "page_permalink": false, "pinned": false}'
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/wayland_road.py" "$build" "$artifacts"
