#!/usr/bin/env bash
# The first run through the real binary, in a throw-away desktop session of its own (Xvfb,
# trayer, dunst, private bus, an empty keyring, no preferences, a sign-in service on this
# machine and a headless browser).
#   tests/e2e/first-run.sh BUILD_DIR ARTIFACT_DIR
# Exit status 77 (skipped) when the app binary is not built; the reason is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?build folder}")
artifacts=$(realpath -m "${2:?artifact folder}")
mkdir -p "$artifacts"
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_FIRST_RUN=1 QUELLIX_SESSION_UI_MODE=notch
export QUELLIX_SESSION_DEMO='{"incidents": 4, "event_every_s": 0, "page_after_s": null}'
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/first_run.py" "$build" "$artifacts"
