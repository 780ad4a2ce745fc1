#!/usr/bin/env bash
# The main road through the real binary, in notch mode and in menu-bar mode, each in a
# throw-away desktop session of its own (Xvfb, trayer, dunst, private bus, keyring with a
# profile). The stand-in pages once, 2 s after the start.
#   tests/e2e/main-road.sh BUILD_DIR ARTIFACT_DIR
# Exit status 77 when the app binary is not built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?build folder}")
artifacts=$(realpath -m "${2:?artifact folder}")
mkdir -p "$artifacts"
export QUELLIX_SESSION_DISPLAY=xvfb
export QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": 2, "page_linked": false, "page_permalink": false}'
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
rc=0
for mode in notch menuBar; do
  echo "== $mode"
  status=0
  QUELLIX_SESSION_UI_MODE=$mode "$here/../../scripts/desktop-session.sh" \
    python3 -u "$here/main_road.py" "$mode" "$build" "$artifacts" || status=$?
  if [[ $status == 77 ]]; then exit 77; fi
  if [[ $status != 0 ]]; then rc=1; fi
done
exit $rc
