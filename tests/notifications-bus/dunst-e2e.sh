#!/usr/bin/env bash
# End-to-end check of desktop notifications against dunst: a virtual display, a private
# session bus and a throw-away home, so nothing reaches the user's own session.
#   tests/notifications-bus/dunst-e2e.sh build/tests/notifications-bus/notifications_bus_tests
set -euo pipefail
bin=$(realpath "${1:?path to notifications_bus_tests}")
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export HOME=$state/home XDG_DATA_HOME=$state/data XDG_CONFIG_HOME=$state/config \
       XDG_CACHE_HOME=$state/cache XDG_STATE_HOME=$state/state XDG_RUNTIME_DIR=$state/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QUELLIX_TEST_SESSION=1 QUELLIX_DUNST_E2E=1 QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1024x600x24 -nolisten tcp" \
  dbus-run-session -- "$bin" --gtest_filter='DunstEndToEndTest.*'
