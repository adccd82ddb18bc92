#!/usr/bin/env bash
# Installs everything the project needs from Debian's packages: building, running and testing.
# Safe to run again: when every package is present it does nothing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache clang-format git curl ca-certificates
  # Qt 6 and the libraries the application links
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev qt6-image-formats-plugins
  libgl-dev libsecret-1-dev libqrencode-dev libsodium-dev libboost-dev libssl-dev libbenchmark-dev libicu-dev libxcb1-dev
  # fonts and data the drawing reads
  fonts-noto-color-emoji fonts-inter fonts-comfortaa fonts-dejavu-core unicode-data tzdata
  # headless desktop for tests: X server, a real tray, session bus, Secret Service
  xvfb xauth trayer dbus dbus-bin gnome-keyring libsecret-tools xdotool zbar-tools imagemagick
  # a small window manager and an X client that reports clicks: the popover's click-through test runs beside
  # one, and once without
  openbox x11-utils
  # a desktop panel whose status tray hosts StatusNotifierItems, and its settings store: the tray test runs
  # under it as well as under trayer
  xfce4-panel xfconf
  # a compositing manager: the popover casts its shadow only where one runs, and a test looks at both
  xcompmgr
  # the demo: a notification service for each computer, and a way to look at the virtual display
  dunst x11vnc
  # the accessibility bus a screen reader reads the application through (a test reads the real tree over it)
  at-spi2-core
  # a sound server for the playback test: a null sink pulls what the machine plays
  pulseaudio
  # checks the desktop entry (a test runs desktop-file-validate on data/twinkell.desktop)
  desktop-file-utils
  # a Wayland session: Qt's Wayland platform (the application runs natively where there is no X display) and a
  # compositor with a headless backend that a test runs it under
  qt6-wayland weston
  # a second headless compositor that takes a virtual keyboard (wtype) and clicks on request, for the popover's
  # keyboard focus, Escape and a click elsewhere under Wayland; and the X server of a Wayland session (Xwayland),
  # where the application runs as an X client; sway's, run by another user than root, lets root's X clients in
  # by xhost; and grim reads sway's screen
  sway wtype xwayland x11-xserver-utils grim
  # the decoders' fuzz tests: clang with its libFuzzer runtime
  clang-14 libclang-rt-14-dev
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

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
