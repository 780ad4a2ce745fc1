#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with HOME and XDG_* pointed at a
# temporary folder (set before the bus starts, so activated services inherit them) and
# gnome-keyring unlocked with a throw-away password before anything asks the Secret Service.
set -euo pipefail
if [[ -z "${QUELLIX_TEST_SESSION:-}" ]]; then
  state=$(mktemp -d)
  export HOME=$state/home XDG_DATA_HOME=$state/data XDG_CONFIG_HOME=$state/config \
         XDG_CACHE_HOME=$state/cache XDG_STATE_HOME=$state/state XDG_RUNTIME_DIR=$state/run
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  rc=0
  QUELLIX_TEST_SESSION=1 dbus-run-session -- "$0" "$@" || rc=$?
  rm -rf "$state"
  exit $rc
fi
printf '%s' "throwaway-$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
for _ in $(seq 1200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
       org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q collection/login; then
    break
  fi
  sleep 0.1
done
export REQUIRE_SESSION_BUS=1
"$@"
