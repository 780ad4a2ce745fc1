#!/usr/bin/env bash
# Runs a command in a throw-away desktop session for the app: HOME and XDG_* in a temporary
# folder (set before the private session bus starts, so activated services inherit them),
# gnome-keyring unlocked with a throw-away password and holding a signed-in profile, the
# preferences set past onboarding, a scenario folder for the tool stand-in, and an X display
# with a tray host and a notification daemon.
#
#   scripts/desktop-session.sh COMMAND [ARGS...]
#
# Settings (environment):
#   QUELLIX_SESSION_DIR       keep the session's files here (default: a temporary folder, removed at the end)
#   QUELLIX_SESSION_UI_MODE   "notch" (default) or "menuBar"
#   QUELLIX_SESSION_DISPLAY   "auto" (default: the current display if there is one, else Xvfb), "xvfb",
#                             or a Wayland compositor run headless with its X server (XWayland):
#                             "sway", "kwin", "weston" or "gnome" (scripts/headless-compositor.sh;
#                             exit status 77 when it is not installed)
#   QUELLIX_SESSION_SCREEN    the screen (default 1280x800x24)
#   QUELLIX_SESSION_DEMO      the scenario's demo.json text (default: the stand-in's demo defaults)
#   QUELLIX_SESSION_NOTIFIER  "dunst" (default) or "none"
#   QUELLIX_SESSION_FIRST_RUN "1": a first start instead: no profile and no preferences, so the app
#                             opens its first-run wizard; a sign-in service on this machine
#                             (scripts/local-sign-in.py) answers the wizard's sign-in, and on our
#                             own Xvfb a headless browser (scripts/headless-browser) follows it
#
# Inside COMMAND: DISPLAY, QUELLIX_STANDIN_SCENARIO (the scenario folder), QUELLIX_SESSION_DIR
# and QUELLIX_XVFB (1 when the display is our Xvfb) are set; under a compositor also
# WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland and QUELLIX_COMPOSITOR (its name); for a first run also
# QUELLIX_DESKTOP_ENDPOINT (the local sign-in service). Everything the script started ends with it.
set -euo pipefail

if [[ -z "${QUELLIX_DESKTOP_SESSION:-}" ]]; then
  if [[ -n "${QUELLIX_SESSION_DIR:-}" ]]; then
    state=$(realpath -m "$QUELLIX_SESSION_DIR"); keep=1
    mkdir -p "$state"
  else
    state=$(mktemp -d); keep=0
  fi
  export QUELLIX_SESSION_DIR=$state
  # QUELLIX_DESKTOP_HOME: the app takes its home folder from the account, not from HOME, so
  # it is pointed at the throw-away home too (the tool link and the agents' files go there).
  export HOME=$state/home QUELLIX_DESKTOP_HOME=$state/home XDG_DATA_HOME=$state/data XDG_CONFIG_HOME=$state/config \
         XDG_CACHE_HOME=$state/cache XDG_STATE_HOME=$state/state XDG_RUNTIME_DIR=$state/run
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  # The Secret Service and the notification daemon must not reach the user's own session.
  unset DBUS_SESSION_BUS_ADDRESS
  rc=0
  QUELLIX_DESKTOP_SESSION=1 QUELLIX_TEST_SESSION=1 dbus-run-session -- "$0" "$@" || rc=$?
  if [[ $keep == 0 ]]; then rm -rf "$state"; fi
  exit $rc
fi

state=$QUELLIX_SESSION_DIR
here=$(cd "$(dirname "$0")" && pwd)
pids=()
compositor_dir=
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [[ -n $compositor_dir ]]; then stop_compositor "$compositor_dir"; fi
}
trap cleanup EXIT

# Keyring first: anything that touches the Secret Service before it would start a keyring
# daemon with no login collection.
printf '%s' "throwaway-$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
for _ in $(seq 1200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
       org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q collection/login; then
    break
  fi
  sleep 0.1
done
first_run=${QUELLIX_SESSION_FIRST_RUN:-0}
if [[ $first_run != 1 ]]; then
  # The signed-in profile, as the app's sign-in writes it, in the one item the app then edits
  # (the tool mints session tokens from it).
  printf '{"profiles":[{"name":"default","api_key":"demo-%s","endpoint":"https://api.example.com","auth_endpoint":"https://app.example.com","issued_at":"%s"}]}' \
      "$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
    | secret-tool store --label=quellix.desktop xdg:schema org.qt.keychain server quellix.desktop user config type plaintext

  # Preferences past onboarding, in the chosen mode.
  mkdir -p "$XDG_CONFIG_HOME/Quellix"
  cat > "$XDG_CONFIG_HOME/Quellix/QuellixDesktop.conf" <<EOF
[General]
SetupCompleted=true
UIMode=${QUELLIX_SESSION_UI_MODE:-notch}
MenuBarFirstOpenComplete=true
EOF
fi

# The stand-in's scenario.
if [[ -z "${QUELLIX_STANDIN_SCENARIO:-}" ]]; then
  export QUELLIX_STANDIN_SCENARIO=$state/scenario
  mkdir -p "$QUELLIX_STANDIN_SCENARIO"
  printf '%s\n' "${QUELLIX_SESSION_DEMO:-{\}}" > "$QUELLIX_STANDIN_SCENARIO/demo.json"
fi

# The display: a Wayland compositor with its X server, the current one, or an Xvfb of our own.
export QUELLIX_XVFB=0
session_display=${QUELLIX_SESSION_DISPLAY:-auto}
case $session_display in
  sway|kwin|weston|gnome)
    # shellcheck source=headless-compositor.sh
    source "$here/headless-compositor.sh"
    compositor_dir=$state/compositor
    screen=${QUELLIX_SESSION_SCREEN:-1280x800x24}
    rc=0
    start_compositor "$session_display" "$compositor_dir" "${screen%x*}" || rc=$?
    if [[ $rc == 2 ]]; then
      # It ended before the session began: nothing of the app's ran yet. Once more, in a
      # folder of its own (the first one's log stays).
      echo "starting $session_display once more" >&2
      stop_compositor "$compositor_dir"
      compositor_dir=$state/compositor-again
      rc=0
      start_compositor "$session_display" "$compositor_dir" "${screen%x*}" || rc=$?
    fi
    if [[ $rc != 0 ]]; then exit $rc; fi
    ;;
esac
if [[ -n $compositor_dir ]]; then
  :
elif [[ $session_display == xvfb || -z "${DISPLAY:-}" ]]; then
  # Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
  : >"$state/display"
  Xvfb -displayfd 3 -screen 0 "${QUELLIX_SESSION_SCREEN:-1280x800x24}" -nolisten tcp \
       3>"$state/display" >"$state/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 2400); do [[ -s "$state/display" ]] && break; sleep 0.05; done
  number=$(tr -dc 0-9 <"$state/display")
  if [[ -z "$number" ]]; then echo "Xvfb did not start (see $state/xvfb.log)" >&2; exit 1; fi
  export DISPLAY=:$number QUELLIX_XVFB=1
  # A tray host and a notification daemon, as a desktop has them.
  trayer --edge top --align right --widthtype request --height 24 --transparent false \
         >"$state/trayer.log" 2>&1 &
  pids+=($!)
fi
name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}
if [[ $session_display == gnome ]]; then
  # GNOME Shell is the desktop's notification server: it takes the name soon after its own
  # (minutes allowed for that on a loaded machine); a shell that has not taken it 10 s later
  # does not serve notifications here, and dunst does.
  for _ in $(seq 1200); do name_owned org.gnome.Shell && break; sleep 0.1; done
  for _ in $(seq 100); do name_owned org.freedesktop.Notifications && break; sleep 0.1; done
fi
if [[ "${QUELLIX_SESSION_NOTIFIER:-dunst}" == dunst ]] && ! dbus-send --session --print-reply \
     --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
     string:org.freedesktop.Notifications 2>/dev/null | grep -q true; then
  dunst >"$state/dunst.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.1
  done
fi

# A first run signs in against a service on this machine.
if [[ $first_run == 1 ]]; then
  : >"$state/sign-in.port"
  python3 -u "$here/local-sign-in.py" "$state/sign-in.log" >"$state/sign-in.port" 2>"$state/sign-in.err" &
  pids+=($!)
  for _ in $(seq 2400); do [[ -s "$state/sign-in.port" ]] && break; sleep 0.05; done
  port=$(head -n 1 "$state/sign-in.port" | tr -dc 0-9)
  if [[ -z "$port" ]]; then echo "the local sign-in service did not start (see $state/sign-in.err)" >&2; exit 1; fi
  export QUELLIX_DESKTOP_ENDPOINT=http://127.0.0.1:$port
  # No browser on our own Xvfb: the headless one follows the sign-in page.
  if [[ "$QUELLIX_XVFB" == 1 ]]; then export PATH=$here/headless-browser:$PATH; fi
fi

rc=0
"$@" || rc=$?
exit $rc
