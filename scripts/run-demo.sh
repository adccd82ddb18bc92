#!/usr/bin/env bash
# Runs Twinkell on this machine as two computers paired on one desktop: the loopback test backend, and two
# instances of the application, each with its own data, settings, session bus and Secret Service. Pair them
# from the tray icons and send zuvmotions between them. Ctrl+C stops everything.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TWINKELL_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target twinkell twinkell-test-backend

app="$build/src/shell/twinkell"
backend="$build/tests/backend/twinkell-test-backend"
work="$(mktemp -d /tmp/twinkell-demo.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# A display: the desktop's, or a virtual one when there is none (on the first free display number, which the
# server writes once it accepts clients).
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then echo "the virtual display did not start" >&2; exit 1; fi
  export DISPLAY=":$(cat "$work/display")"
  virtual=1
fi
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# Each computer has its own session bus, which hides its icon from a desktop tray that listens on the user's bus.
# A small tray panel of our own shows both icons, side by side, at the top right of the screen.
trayer --edge top --align right --widthtype request --height 26 --SetDockType true --expand true \
  --transparent false --tint 0x302030 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdotool search --onlyvisible --class '^trayer$' >/dev/null 2>&1 && break
  sleep 0.1
done

"$backend" > "$work/backend.out" 2> "$work/backend.err" &
pids+=($!)
for _ in $(seq 100); do
  port="$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/backend.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "${port:-}" ]; then echo "the test backend did not start" >&2; exit 1; fi

start_computer() {
  local name="$1" home="$work/$1"
  mkdir -p -m 700 "$home/config" "$home/data" "$home/runtime" "$home/cache"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" TWINKELL_API_URL="http://127.0.0.1:$port" \
    dbus-run-session -- sh -c '
      printf %s demo-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
      exec "$0"' "$app" > "$home/app.log" 2>&1 &
  pids+=($!)
}

start_computer first
sleep 1.5 # the second icon docks to the right of the first
start_computer second

cat <<TEXT

Twinkell is running as two computers against the test backend on http://127.0.0.1:$port.
  The tray panel at the top right of the screen holds two heart icons:
    left  = the first computer  (its files in $work/first)
    right = the second computer (its files in $work/second)
  Click a heart to open that computer's popover. Create an account and a pair on one, then join the pair from
  the other with the code it shows, and send zuvmotions between them.
TEXT
if [ -n "${virtual:-}" ]; then
  echo "  There is no desktop here, so this runs on the virtual display $DISPLAY."
  echo "  Take a picture of it with: import -display $DISPLAY -window root twinkell.png"
fi
echo
echo "Press Ctrl+C to stop both computers and the backend."
wait
