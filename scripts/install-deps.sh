#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the app need.
# Idempotent and non-interactive; skips apt entirely when everything is present.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
  # locale sources: the model tests also run under a Turkish locale compiled at build time
  locales
  # Qt and friends
  qt6-base-dev qt6-httpserver-dev qt6-svg-dev qcoro-qt6-dev libsecret-1-dev libgcrypt20-dev
  libtomlplusplus-dev librlottie-dev libssl-dev libsodium-dev libarchive-dev
  libxcb1-dev libxcb-xinput-dev
  # a faster linker for the test executables (the system's linker is used without it)
  mold
  # the idle figures watch repaints from outside the app
  libxcb-damage0-dev
  # headless runs: display, tray host, notifications, keyring, private bus
  xvfb xauth x11-apps imagemagick trayer fonts-inter
  gnome-keyring libsecret-1-0 libsecret-tools dbus-daemon dunst xdotool
  # a window manager: the menu-bar panel and the island's focus are also tested under one
  openbox
  # the black-box test and the idle figures: window geometry, their scripts
  x11-utils python3
  # a real terminal for the "Debug in" test (the desktop's terminal when no other is installed)
  xterm
  # a Wayland desktop for the island's leg: sway run headless with its X server, its screenshots
  # and virtual keyboard, the X server's access list (sway runs as another user under root), and
  # Qt's Wayland platform for the app's fallback when no X server can be reached
  sway xwayland grim wtype x11-xserver-utils qt6-wayland
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
