#!/bin/sh
# Runs a command on a private session bus where no Secret Service runs and none can be started on demand (the bus
# knows no service files), as on a desktop without a keyring; no display, so nothing can prompt. The command may
# start a keyring itself later (gnome-keyring-daemon --unlock, its data in $XDG_DATA_HOME). Nothing outlives it:
# the bus ends with the command and the scratch folder is removed.
# Usage: scripts/without-secret-service.sh <command> [arguments...]
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/twinkell-no-secrets.XXXXXX")"
mkdir -m 700 "$scratch/runtime" "$scratch/data" "$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

cat > "$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

status=0
dbus-run-session --config-file="$scratch/bus.conf" -- "$@" || status=$?
rm -rf "$scratch"
exit "$status"
