#!/usr/bin/env bash
# The idle figures of the app, each measured in one run against its floor (see idle_figures.py):
# resident and private memory against a bare Qt Widgets tray app, their growth over POLLS polls
# and the private pages the app touches while it idles; the app's own CPU per tool run against a
# bare QProcess spawn of the same stand-in runs, and per poll beside what it makes the guardian,
# the keyring daemon and the bus daemon spend (interleaved windows, medians); its thread
# wake-ups a minute; the repaints while idle; and the time from the tool's last write of a page
# to the prompt shown and readable on screen.
#
#   bench/idle/idle-figures.sh [BUILD_DIR]      (default: build; a RelWithDebInfo build)
#   INTERVAL=5                                  seconds between polls: 5 in production, 1 with
#                                               the demo flag of the user's feature access
#   POLLS=300 IDLE_SECONDS=120 REPEATS=3 PAGES=20 WORKING_SET_SECONDS=60   the sizes of the run
#   APP=<path of quellix-desktop>               another build of the app, against the same floors
#
# Runs on an Xvfb of its own in a throw-away desktop session; at the defaults it takes about
# 40 minutes (300 polls at 5 s). A short run for a first look (about 6 minutes):
#   POLLS=24 IDLE_SECONDS=60 REPEATS=3 PAGES=3 WORKING_SET_SECONDS=30 bench/idle/idle-figures.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
for f in bin/quellix-desktop lib/quellix-desktop/quellix bench/idle/bare-tray-app tools/x-damage-watch/x-damage-watch; do
  if [[ ! -x "$build/$f" ]]; then
    echo "missing $build/$f: build it first (cmake --build $build)" >&2
    exit 1
  fi
done
export QUELLIX_IDLE_BUILD=$build
export QUELLIX_SESSION_DISPLAY=xvfb QUELLIX_SESSION_UI_MODE=notch
interval=${INTERVAL:-5}
case $interval in
  5) demo_flag=false ;;
  1) demo_flag=true ;;
  *) echo "INTERVAL must be 5 or 1 (the app's two polling intervals)" >&2; exit 2 ;;
esac
export INTERVAL=$interval
export QUELLIX_SESSION_DEMO='{"incidents": 500, "pinned_events": 200, "event_every_s": 0, "page_after_s": null, "feature_demo": '$demo_flag'}'
unset QUELLIX_STANDIN_SCENARIO
exec ./scripts/desktop-session.sh python3 -u bench/idle/idle_figures.py
