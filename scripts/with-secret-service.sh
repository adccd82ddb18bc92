#!/bin/sh
# Runs a command against a private, unlocked Secret Service: its own session bus (dbus-run-session), a
# gnome-keyring-daemon whose keyrings live in a temporary folder, and no display, so no prompt can ever block.
# Nothing outlives the command: the keyring daemon is stopped and the folder removed when it ends.
# Usage: scripts/with-secret-service.sh <command> [arguments...]
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/twinkell-secrets.XXXXXX")"
mkdir -m 700 "$scratch/runtime" "$scratch/data" "$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

status=0
dbus-run-session -- sh -c '
  # A non-empty password: an empty one makes the daemon try to open a prompt.
  printf %s test-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  trap "kill \$keyring 2>/dev/null; wait \$keyring 2>/dev/null" EXIT
  # Wait (at most 10 s) until the daemon owns the Secret Service name.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "the Secret Service did not start" >&2; exit 1; fi
    sleep 0.1
  done
  "$@"
' sh "$@" || status=$?

rm -rf "$scratch"
exit "$status"
