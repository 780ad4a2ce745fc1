#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app with a live demo: the tool stand-in's
# demo organisation (a pinned incident whose timeline keeps growing, incidents in several
# statuses, a page for you a few seconds after the start), in a throw-away home with a
# private session bus and an unlocked throw-away keyring holding a signed-in profile, past
# onboarding, in notch mode. Nothing touches your own home, keyring or settings.
#
# With a display the app shows on it. Without one it runs under Xvfb and writes a screenshot
# every few seconds into the screenshot folder. Ctrl-C ends everything it started.
#
#   BUILD_DIR           build folder (default: build)
#   JOBS                parallel build jobs (default: the number of cores)
#   UI_MODE             notch (default) or menuBar
#   SCREENSHOT_DIR      where the screenshots go without a display (default: demo-screenshots)
#   SCREENSHOT_EVERY    seconds between screenshots (default: 3)
#   DEMO_JSON           the demo's settings (see tools/quellix-standin/README.md), e.g. '{"incidents":200}'
#   FIRST_RUN           1: start as a new user instead, at the first-run wizard (no profile, no
#                       preferences; the wizard signs in against a sign-in service on this machine)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ -z "${QUELLIX_RUN_INNER:-}" ]]; then
  BUILD_DIR=${BUILD_DIR:-build}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  ./scripts/install-deps.sh
  if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target quellix-desktop quellix-standin
  export QUELLIX_RUN_APP=$root/$BUILD_DIR/bin/quellix-desktop
  export QUELLIX_SESSION_UI_MODE=${UI_MODE:-notch}
  export QUELLIX_SESSION_DEMO=${DEMO_JSON:-{\}}
  export QUELLIX_SESSION_FIRST_RUN=${FIRST_RUN:-0}
  export QUELLIX_RUN_SHOTS=$(realpath -m "${SCREENSHOT_DIR:-demo-screenshots}")
  unset QUELLIX_STANDIN_SCENARIO

  # The session runs in a process group of its own, so that Ctrl-C here ends all of it
  # (app, stand-in runs, Xvfb, tray host, notification daemon, bus) and nothing else.
  QUELLIX_RUN_INNER=1 setsid ./scripts/desktop-session.sh "$0" &
  session=$!
  stop() {
    trap - INT TERM
    echo "Stopping the demo..." >&2
    kill -TERM -- "-$session" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$session" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$session" 2>/dev/null || true
  }
  trap 'stop; exit 130' INT
  trap 'stop; exit 143' TERM
  rc=0
  wait "$session" || rc=$?
  exit $rc
fi

# Inside the desktop session.
app_pid=""
shots_pid=""
finish() {
  [[ -n "$shots_pid" ]] && kill "$shots_pid" 2>/dev/null || true
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap finish EXIT
trap 'exit 143' TERM INT

echo "Demo: the stand-in's scenario is $QUELLIX_STANDIN_SCENARIO (its calls: calls.jsonl)." >&2
"$QUELLIX_RUN_APP" &
app_pid=$!
if [[ "$QUELLIX_XVFB" == 1 ]]; then
  mkdir -p "$QUELLIX_RUN_SHOTS"
  every=${SCREENSHOT_EVERY:-3}
  echo "No display: the app runs under Xvfb ($DISPLAY). A screenshot every ${every} s goes to" \
       "$QUELLIX_RUN_SHOTS (latest.png is the newest). Ctrl-C ends the demo." >&2
  (
    n=0
    while sleep "$every"; do
      n=$((n + 1))
      shot=$(printf '%s/screen-%04d.png' "$QUELLIX_RUN_SHOTS" "$n")
      if import -display "$DISPLAY" -window root "$shot" 2>/dev/null; then
        cp -f "$shot" "$QUELLIX_RUN_SHOTS/latest.png"
      fi
    done
  ) &
  shots_pid=$!
else
  echo "The app runs on display $DISPLAY. Ctrl-C ends the demo." >&2
fi
rc=0
wait "$app_pid" || rc=$?
app_pid=""
echo "The app ended with status $rc." >&2
exit $rc
