#!/usr/bin/env bash
# The page figures of the app, each in a throw-away desktop session of its own on an Xvfb:
#   storm   five pages written within 10 s, each answered with a real click as it comes, in
#           notch and in menu-bar mode (tests/e2e/page_storm.py): each page's time from the
#           tool's write to on screen, and how long after its turn; one answer each
#   clock   the tool's last write of a page to the first frame with prompt pixels, median over
#           PAGES pages (a fresh app for each), and the island's frame list (window sizes and
#           times) of the first FRAME_LISTS pages (page_figures.py)
#
#   bench/idle/page-figures.sh [BUILD_DIR]        (default: build; a RelWithDebInfo build)
#   WHAT="storm clock"  the parts to run
#   PAGES=20 FRAME_LISTS=5
#   STORM_POLL_S=5      the app's polling interval in the storm: 5 (production) or 1 (the demo
#                       flag's); QUELLIX_PAGE_LIMIT_WINDOW_S shortens the page limit's window
#                       (300 s, the production one, when unset: the storm then takes about
#                       6 minutes per mode)
#   STORM_WINDOW_MANAGER=openbox  the storm under a window manager (none when unset)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
for f in bin/quellix-desktop lib/quellix-desktop/quellix tools/x-damage-watch/x-damage-watch; do
  if [[ ! -x "$build/$f" ]]; then
    echo "missing $build/$f: build it first (cmake --build $build)" >&2
    exit 1
  fi
done
export QUELLIX_SESSION_DISPLAY=xvfb
unset QUELLIX_STANDIN_SCENARIO QT_QPA_PLATFORM
poll=${STORM_POLL_S:-5}
case $poll in
  5) demo_flag=false ;;
  1) demo_flag=true ;;
  *) echo "STORM_POLL_S must be 5 or 1 (the app's two polling intervals)" >&2; exit 2 ;;
esac
export STORM_POLL_S=$poll
artifacts=$build/page-figures
mkdir -p "$artifacts"
echo "load: $(uptime)"
for what in ${WHAT:-storm clock}; do
  case $what in
    storm)
      for mode in notch menubar; do
        [[ $mode == notch ]] && ui=notch || ui=menuBar
        QUELLIX_SESSION_UI_MODE=$ui \
        QUELLIX_SESSION_DEMO='{"incidents": 12, "event_every_s": 0, "page_after_s": null, "page_linked": false, "page_permalink": false, "feature_demo": '$demo_flag'}' \
          ./scripts/desktop-session.sh python3 -u tests/e2e/page_storm.py "$mode" "$build" "$artifacts"
      done ;;
    clock)
      QUELLIX_SESSION_UI_MODE=notch QUELLIX_IDLE_BUILD=$build \
      QUELLIX_SESSION_DEMO='{"incidents": 500, "pinned_events": 200, "event_every_s": 0, "page_after_s": null, "feature_demo": false}' \
        ./scripts/desktop-session.sh python3 -u bench/idle/page_figures.py ;;
    *) echo "unknown part $what (storm, clock)" >&2; exit 2 ;;
  esac
done
echo "load: $(uptime)"
