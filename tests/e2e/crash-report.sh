#!/usr/bin/env bash
# The real binary with a crash-report address on a loopback capture server and every tool run
# failing with secrets on its standard error: the reports it posts hold none of them.
#   tests/e2e/crash-report.sh BUILD_DIR
# Exit status 77 (skipped) when the app binary is not built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?build folder}")
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_NOTIFIER=none
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
exec "$here/../../scripts/desktop-session.sh" python3 -u "$here/crash_report.py" "$build"
