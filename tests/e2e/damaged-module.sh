#!/usr/bin/env bash
# The real binary with a damaged on-demand module (damaged_module.py), in a throw-away desktop
# session of its own (Xvfb, private bus, keyring).
#   tests/e2e/damaged-module.sh CASE BUILD_DIR ARTIFACT_DIR
# Exit status 77 (skipped) when the app binary is not built; the reason is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case=${1:?case}
build=$(realpath "${2:?build folder}")
artifacts=$(realpath -m "${3:?artifact folder}")
mkdir -p "$artifacts"
if [[ ! -x $build/bin/quellix-desktop ]]; then
  echo "SKIP: no app binary at $build/bin/quellix-desktop"
  exit 77
fi
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_NOTIFIER=none
export QUELLIX_SESSION_DEMO='{"incidents": 2, "event_every_s": 0, "page_after_s": null}'
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/damaged_module.py" "$case" "$build" "$artifacts"
