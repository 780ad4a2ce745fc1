# A real Wayland compositor, headless, with its X server (XWayland), for the app's desktop
# sessions: sourced by scripts/desktop-session.sh, never run on its own.
#
#   start_compositor NAME FOLDER SCREEN
#
# NAME is sway, kwin, weston or gnome (GNOME Shell); FOLDER a folder of the session's for the
# compositor's files; SCREEN its one output, WIDTHxHEIGHT. On success it exports
# WAYLAND_DISPLAY (an absolute socket path, so that it does not depend on XDG_RUNTIME_DIR),
# DISPLAY (and XAUTHORITY when the X server wants one), XDG_SESSION_TYPE=wayland and
# QUELLIX_COMPOSITOR=NAME (for sway also SWAYSOCK), and appends what it started to the caller's
# `pids` array. It answers 77 when the compositor or XWayland is not installed, 2 when the
# compositor ended during its start-up (GNOME Shell has crashed there on a loaded machine), 1
# when it does not come up otherwise (the reason on standard error, the compositor's log in
# FOLDER).

compositor_binary() {
  case $1 in
    sway) echo sway ;;
    kwin) echo kwin_wayland ;;
    weston) echo weston ;;
    gnome) echo gnome-shell ;;
    *) return 1 ;;
  esac
}

# The XWayland server that `parent` started: "DISPLAY AUTHFILE" (AUTHFILE "-" when none).
compositor_xwayland_of() {
  local parent=$1 pid args
  for pid in $(pgrep -P "$parent" -x Xwayland 2>/dev/null); do
    args=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    local display auth=-
    display=$(grep -o ' :[0-9]\+' <<<" $args" | head -n 1 | tr -d ' ')
    if [[ $args =~ -auth\ ([^ ]+) ]]; then auth=${BASH_REMATCH[1]}; fi
    [[ -n $display ]] && { echo "$display $auth"; return 0; }
  done
  return 1
}

start_compositor() {
  local name=$1 dir=$2 screen=$3
  local width=${screen%%x*} rest=${screen#*x}
  local height=${rest%%x*}
  local binary
  binary=$(compositor_binary "$name") || { echo "unknown compositor $name" >&2; return 1; }
  if ! command -v "$binary" >/dev/null || ! command -v Xwayland >/dev/null; then
    echo "$binary or Xwayland is not installed" >&2
    return 77
  fi
  mkdir -p "$dir"
  # XWayland makes its socket here; a machine that never ran an X server has no such folder, and
  # weston and KWin then fail to start their X server (weston crashes).
  if [[ ! -d /tmp/.X11-unix ]]; then mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; fi
  local log=$dir/$name.log pid x=
  case $name in
    sway)
      # sway refuses to run as root: as root it runs as nobody, in a folder of its own that
      # nobody can reach (the session's folder is the caller's alone).
      local runtime as_user=()
      runtime=$(mktemp -d /tmp/quellix-sway.XXXXXX)
      chmod 711 "$runtime"
      if [[ $(id -u) == 0 ]]; then
        chown 65534:65534 "$runtime"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        # XWayland makes its socket in /tmp/.X11-unix as that user.
        chmod 1777 /tmp/.X11-unix
      fi
      echo "$runtime" >"$dir/sway-runtime"
      cat >"$runtime/config" <<EOF
xwayland force
output HEADLESS-1 resolution ${width}x${height} position 0 0 bg #5a6270 solid_color
default_border pixel 2
focus_follows_mouse no
exec sh -c 'command -v xhost >/dev/null && xhost +si:localuser:root >/dev/null 2>&1; echo "\$DISPLAY" >"$runtime/display"'
EOF
      chmod 644 "$runtime/config"
      env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
          WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$runtime/config" >"$log" 2>&1 &
      pid=$!
      pids+=("$pid")
      for _ in $(seq 2400); do [[ -s $runtime/display ]] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      x=$(cat "$runtime/display" 2>/dev/null || true)
      export WAYLAND_DISPLAY=$(ls "$runtime"/wayland-[0-9] 2>/dev/null | head -n 1)
      export SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1)
      [[ -n $x ]] && export DISPLAY=$x
      ;;
    kwin)
      # kwin_wayland carries a file capability that a container may refuse to exec: a copy
      # has none.
      cp "$(command -v kwin_wayland)" "$dir/kwin_wayland"
      "$dir/kwin_wayland" --virtual --xwayland --width "$width" --height "$height" --socket quellix-kwin \
          --exit-with-session "sh -c 'echo \"\$DISPLAY \${XAUTHORITY:--}\" >$dir/display; while kill -0 \$PPID 2>/dev/null; do sleep 1; done'" \
          >"$log" 2>&1 &
      pid=$!
      pids+=("$pid")
      for _ in $(seq 2400); do [[ -s $dir/display ]] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/quellix-kwin
      x=$(cat "$dir/display" 2>/dev/null || true)
      ;;
    weston)
      weston --backend=headless-backend.so --use-pixman --width="$width" --height="$height" --xwayland \
          --socket=quellix-weston --idle-time=0 --debug --log="$log" >/dev/null 2>&1 &
      pid=$!
      pids+=("$pid")
      # It starts XWayland on the first X client; the display it listens on is in its log.
      for _ in $(seq 2400); do
        grep -q 'xserver listening on display' "$log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/quellix-weston
      x=$(grep -o 'xserver listening on display :[0-9]*' "$log" 2>/dev/null | grep -o ':[0-9]*$' || true)
      ;;
    gnome)
      # GNOME Shell wants a system bus; a private one keeps it off the machine's.
      cat >"$dir/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/><allow user="*"/></policy>
</busconfig>
EOF
      dbus-daemon --config-file="$dir/system-bus.conf" --nofork --nopidfile >"$dir/system-bus.log" 2>&1 &
      pids+=($!)
      for _ in $(seq 2400); do [[ -S $dir/system-bus ]] && break; sleep 0.05; done
      # An extension of the session's own ends the overview GNOME Shell starts in (windows are
      # not focused there) and turns on its unsafe mode, in which a test may take screenshots
      # and move a virtual pointer through org.gnome.Shell.Eval (the shell's own input path).
      local extension=$XDG_DATA_HOME/gnome-shell/extensions/quellix-session@localhost
      mkdir -p "$extension" "$XDG_CONFIG_HOME/glib-2.0/settings"
      cat >"$extension/metadata.json" <<EOF
{"uuid": "quellix-session@localhost", "name": "Test session", "description": "Test session", "shell-version": ["43", "44"]}
EOF
      cat >"$extension/extension.js" <<'EOF'
const Main = imports.ui.main;
function init() {}
function enable() {
    global.context.unsafe_mode = true;
    if (Main.layoutManager._startingUp)
        Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    else
        Main.overview.hide();
}
function disable() {}
EOF
      cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<EOF
[org/gnome/shell]
enabled-extensions=['quellix-session@localhost']
welcome-dialog-last-shown-version='999'
EOF
      GSETTINGS_BACKEND=keyfile DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system-bus gnome-shell --headless --wayland \
          --virtual-monitor "${width}x${height}" --wayland-display quellix-gnome >"$log" 2>&1 &
      pid=$!
      pids+=("$pid")
      export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/quellix-gnome
      ;;
  esac
  # The X server, once it runs (XWayland is a child of the compositor, or of its launcher).
  local found=
  for _ in $(seq 2400); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if [[ -n $x && $name != gnome ]]; then found=${x}; break; fi
    found=$(compositor_xwayland_of "$pid" || true)
    [[ -n $found ]] && break
    sleep 0.05
  done
  if [[ -z $found ]]; then
    compositor_ended "$name" "$pid" "$log" && return 2
    echo "$name did not start with an X server (see $log)" >&2
    return 1
  fi
  local auth=${found#* }
  export DISPLAY=${found%% *}
  [[ $auth != "$found" && $auth != - ]] && export XAUTHORITY=$auth
  export XDG_SESSION_TYPE=wayland QUELLIX_COMPOSITOR=$name
  # Wait until the X server takes clients.
  for _ in $(seq 2400); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  compositor_ended "$name" "$pid" "$log" && return 2
  echo "$name's X server $DISPLAY takes no clients (see $log)" >&2
  return 1
}

# Whether the compositor `pid` has ended; if so, says so with the end of its log.
compositor_ended() {
  local name=$1 pid=$2 log=$3
  kill -0 "$pid" 2>/dev/null && return 1
  local status=0
  wait "$pid" 2>/dev/null || status=$?
  echo "$name ended during its start-up (status $status); the end of $log:" >&2
  tail -n 20 "$log" >&2 2>/dev/null || true
  return 0
}

# What start_compositor left outside FOLDER (sway's own folder), once its processes have ended.
stop_compositor() {
  local dir=$1
  if [[ -s $dir/sway-runtime ]]; then
    rm -rf "$(cat "$dir/sway-runtime")"
  fi
}
