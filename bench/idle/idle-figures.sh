#!/usr/bin/env bash
# The idle figures of the app, each measured in one run against its floor (see idle_figures.py):
# resident memory against a bare Qt Widgets tray app, its growth over 300 polls, CPU over 60 s
# of polling with nothing changing against the same number of bare spawns of the tool, the
# repaints in that minute, and the time from the tool printing a page to the prompt painted.
#
#   bench/idle/idle-figures.sh [BUILD_DIR]      (default: build; a RelWithDebInfo build)
#   POLLS=300 IDLE_SECONDS=60 PAGES=20          the sizes of the run
#
# Runs on an Xvfb of its own in a throw-away desktop session; takes about 8 minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
for f in bin/quellix-desktop lib/quellix-desktop/quellix bench/idle/bare-tray-app bench/idle/x-damage-watch; do
  if [[ ! -x "$build/$f" ]]; then
    echo "missing $build/$f: build it first (cmake --build $build)" >&2
    exit 1
  fi
done
export QUELLIX_IDLE_BUILD=$build
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_UI_MODE=notch
export QUELLIX_SESSION_DEMO='{"incidents": 500, "pinned_events": 200, "event_every_s": 0, "page_after_s": null}'
unset QUELLIX_STANDIN_SCENARIO
exec ./scripts/desktop-session.sh python3 -u bench/idle/idle_figures.py
