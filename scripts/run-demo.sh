#!/usr/bin/env bash
# Runs Twinkell on this machine as two computers paired on one desktop: the loopback test backend, and two
# instances of the application, each with its own data, settings, session bus and Secret Service. Pair them
# from the tray icons and send zuvmotions between them. Ctrl+C (or SIGTERM) stops everything; each computer's log
# and the backend's are kept, and the last lines say where.
#
# Usage: scripts/run-demo.sh [--dark first|second|both]
#   --dark   starts that computer (or both) in the dark look, as a desktop that prefers dark would, and the tray
#            panel dark.
# TWINKELL_TEXT_SCALE=1.5 in the environment shows both with text half as large again, as a desktop's larger
# text size would. TWINKELL_BUILD_DIR names a build folder to run as it is (a sanitizer's, say), which must hold
# the application and the test backend already; without it, build/ is configured and built first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# A script started in the background by another script inherits SIGINT ignored, and a shell cannot trap a
# signal ignored on entry: start again with the default dispositions so Ctrl+C and kill -INT still stop it all.
if [ -z "${TWINKELL_DEMO_SIGNALS:-}" ]; then
  TWINKELL_DEMO_SIGNALS=1 exec env --default-signal=INT,TERM,HUP "$0" "$@"
fi

dark=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dark)
      dark="${2:-}"
      case "$dark" in first | second | both) ;; *) echo "--dark takes first, second or both" >&2; exit 2 ;; esac
      shift 2 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ -n "${TWINKELL_BUILD_DIR:-}" ]; then
  # Neither reconfigured nor rebuilt: its own options (a sanitizer, a build type) stay as they are.
  build="$TWINKELL_BUILD_DIR"
  for program in src/shell/twinkell tests/backend/twinkell-test-backend; do
    if [ ! -x "$build/$program" ]; then
      echo "$build has no $program: build the targets twinkell and twinkell-test-backend there first" >&2
      exit 1
    fi
  done
else
  build="$root/build"
  "$root/scripts/install-deps.sh"
  # Configured as the test command configures it, so the two share one build and neither rebuilds the other's.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target twinkell twinkell-test-backend
fi

app="$build/src/shell/twinkell"
backend="$build/tests/backend/twinkell-test-backend"
work="$(mktemp -d /tmp/twinkell-demo.XXXXXX)"
pids=()
# What is kept once the demo ends: each computer's log, the backend's, and the notification services'; in
# TWINKELL_DEMO_LOGS when given, else in a new folder under /tmp.
if [ -n "${TWINKELL_DEMO_LOGS:-}" ]; then
  logs="$TWINKELL_DEMO_LOGS"
  mkdir -p "$logs"
else
  logs="$(mktemp -d /tmp/twinkell-demo-logs.XXXXXX)"
fi
display_pid=""
cleanup() {
  # Newest first, each gone before the next is told: the applications (which write what they hold as they
  # quit) before their keyrings and buses, and the display only once nothing draws on it any more.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ -n "$display_pid" ]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  local name kept=()
  for name in first second; do
    if [ -f "$work/$name/app.log" ]; then
      cp "$work/$name/app.log" "$logs/$name-computer.log" && kept+=("$logs/$name-computer.log")
      cp "$work/$name/dunst.log" "$logs/$name-notifications.log" 2>/dev/null || true
    fi
  done
  cat "$work/backend.out" "$work/backend.err" > "$logs/backend.log" 2>/dev/null || true
  cp "$work/trayer.err" "$logs/tray-panel.log" 2>/dev/null || true
  # The rest (homes, keyrings, buses) goes: it holds test passwords and sessions.
  rm -rf "$work"
  if [ ${#kept[@]} -gt 0 ]; then
    echo
    echo "The logs are kept in $logs:"
    for name in "${kept[@]}"; do echo "  $name"; done
    echo "  $logs/backend.log (the test backend)"
  else
    rmdir "$logs" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 0' INT TERM HUP

# A display: the desktop's, or a virtual one when there is none (on the first free display number, which the
# server writes once it accepts clients). -noreset: without it the server starts afresh whenever its last
# client leaves, and refuses whoever connects meanwhile; the first short-lived client (a look for the tray
# panel's window) would then turn the panel itself away.
if [ -z "${DISPLAY:-}" ]; then
  # In a session of its own: Ctrl+C in the terminal reaches every process of the terminal's group at once, and
  # the display must outlive the computers drawing on it (cleanup stops it last).
  setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  display_pid=$!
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
# trayer tints only a transparent panel (and tints it wholly at alpha 0): a dark look gets a dark panel, as a
# desktop that prefers dark has, where the dark look's heart shows; else the panel is the toolkit's light one.
panel_look=(--transparent false)
[ -n "$dark" ] && panel_look=(--transparent true --alpha 0 --tint 0x302030)
trayer --edge top --align right --widthtype request --height 26 --SetDockType true --expand true \
  "${panel_look[@]}" >/dev/null 2>"$work/trayer.err" &
tray_pid=$!
pids+=($tray_pid)
# A busy machine can take a while to make it; the computers start once its window is there (mapped or not: a
# panel with no icons yet may be too narrow to show), or after 30 s with a word of warning while it still runs.
# A panel that ended stops the demo with what it said.
tray_made=0
for _ in $(seq 300); do
  xdotool search --class '^trayer$' >/dev/null 2>&1 && { tray_made=1; break; }
  kill -0 "$tray_pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$tray_pid" 2>/dev/null; then
  echo "the tray panel did not start; it said:" >&2
  cat "$work/trayer.err" >&2
  exit 1
fi
[ "$tray_made" = 1 ] || echo "the tray panel has shown no window after 30 s; the computers start anyway" >&2

"$backend" > "$work/backend.out" 2> "$work/backend.err" &
pids+=($!)
for _ in $(seq 100); do
  port="$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$work/backend.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "${port:-}" ]; then echo "the test backend did not start" >&2; exit 1; fi

# Waits (at most 10 s) until `condition` (a command) succeeds.
wait_until() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The tray icons of the application on this display: one line "window x" for each, by position.
tray_icons() {
  local id geometry
  for id in $(xdotool search --onlyvisible --class '^twinkell$' 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    # An icon is small; the popover is not.
    if [ "$(sed -n 's/^WIDTH=//p' <<<"$geometry")" -le 64 ]; then
      echo "$id $(sed -n 's/^X=//p' <<<"$geometry")"
    fi
  done | sort -k2 -n
}
has_icons() { [ "$(tray_icons | wc -l)" -ge "$1" ]; }

# Whether the Secret Service owns its name on the bus of the environment given (VAR=value arguments).
secrets_ready() {
  env "$@" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}

# One computer: a home of its own (settings, state file, caches), its own session bus with its own unlocked
# Secret Service for the keychain item, and the application. Every process goes on the list that Ctrl+C ends,
# the bus last.
start_computer() {
  local name="$1" home="$work/$1"
  mkdir -p -m 700 "$home/config" "$home/data" "$home/runtime" "$home/cache"
  dbus-daemon --session --nofork --print-address=3 3>"$home/bus" >/dev/null 2>&1 &
  pids+=($!)
  wait_until test -s "$home/bus" || { echo "the session bus of the $name computer did not start" >&2; exit 1; }
  local environment=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" TWINKELL_API_URL="http://127.0.0.1:$port"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$home/bus")")
  # A non-empty password: an empty one makes the keyring try to open a prompt.
  printf %s demo-password |
    env "${environment[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  pids+=($!)
  wait_until secrets_ready "${environment[@]}" || true
  # A notification service on the computer's own bus, drawing on this display: an arriving zuvmotion shows a real
  # desktop notification, and a click on it opens that computer's popover.
  notification_config "$name" > "$home/dunstrc"
  env "${environment[@]}" dunst -config "$home/dunstrc" >"$home/dunst.log" 2>&1 &
  pids+=($!)
  if [ "$dark" = "$name" ] || [ "$dark" = both ]; then environment+=(TWINKELL_APPEARANCE=dark); fi
  env "${environment[@]}" "$app" > "$home/app.log" 2>&1 &
  pids+=($!)
}

# The notification service's settings for one computer: its notifications stack below the tray panel, the first
# computer's on the right and the second's on the left, and a left click runs the notification's action.
notification_config() {
  local origin=top-right
  [ "$1" = second ] && origin=top-left
  cat <<CONFIG
[global]
    origin = $origin
    offset = 12x40
    width = 320
    font = Inter 10
    format = "<b>%s</b> ($1 computer)\\n%b"
    mouse_left_click = do_action, close_current
    mouse_right_click = close_current
[urgency_normal]
    timeout = 10
CONFIG
}

# The tray places each new icon where it likes: which heart is which computer is read off the screen.
start_computer first
wait_until has_icons 1 || true
first_icon="$(tray_icons | head -n 1 | cut -d' ' -f1)"
start_computer second
wait_until has_icons 2 || true
mapfile -t icons < <(tray_icons | cut -d' ' -f1)

echo
echo "Twinkell is running as two computers against the test backend on http://127.0.0.1:$port."
if [ "${#icons[@]}" -eq 2 ] && [ -n "$first_icon" ]; then
  if [ "${icons[0]}" = "$first_icon" ]; then first_side=left second_side=right; else first_side=right second_side=left; fi
  echo "  The tray panel at the top right of the screen holds two heart icons:"
  printf '    %-5s = the first computer  (its files in %s)\n' "$first_side" "$work/first"
  printf '    %-5s = the second computer (its files in %s)\n' "$second_side" "$work/second"
else
  echo "  Each computer has a heart icon in the tray at the top right of the screen (files in $work/first and"
  echo "  $work/second)."
fi
cat <<TEXT
  Click a heart to open that computer's popover. Create an account and a pair on one, then join the pair from
  the other with the code it shows, and send zuvmotions between them.
TEXT
if [ -n "${virtual:-}" ]; then
  echo "  There is no desktop here, so this runs on the virtual display $DISPLAY. To see it and click on it:"
  echo "    x11vnc -display $DISPLAY -localhost -nopw -forever &   then point a VNC viewer at localhost:5900"
  echo "  or take a picture:  import -display $DISPLAY -window root twinkell.png"
  echo "  and click by position: DISPLAY=$DISPLAY xdotool mousemove X Y click 1"
fi
echo
echo "Press Ctrl+C to stop both computers and the backend; their logs are then kept in $logs."
wait
