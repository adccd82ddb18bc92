#!/usr/bin/env bash
# Two people pair their computers with the mouse, as the README tells them to: scripts/run-demo.sh starts the
# test backend and two instances of the application on a virtual display, and this drives them with xdotool
# alone, clicking tray icons and buttons and typing into fields. One creates an account and a pair, its QR code
# is read off the screen, the other creates an account and joins with the typed code; both computers then hold
# the same room with both members. Then the first person switches notifications on, which the demo's own
# notification service accepts. Last, the first person loads two zuvmotions in the send section and pulls the
# plunger; the second one's tray heart fills, a click opens the inbox and cracks a ball, and both state files
# hold the same two messages with the same one read. A picture of every step is kept in
# $TWINKELL_TEST_ARTIFACTS/pair-by-clicks.
#
# Points are in the popover's own coordinates (390 by 570), where its header, the pair section and the buttons
# below sit on this project's fonts.
# Usage: tests/screens/pair-by-clicks.sh (TWINKELL_BUILD_DIR names a built build folder, which the demo runs as
# it is; without it the demo configures and builds build/ first)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
artifacts="${TWINKELL_TEST_ARTIFACTS:-/tmp/twinkell-artifacts}/pair-by-clicks"
rm -rf "$artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d /tmp/twinkell-pair-by-clicks.XXXXXX)"

demo_pid=""
finish() {
  # The demo ends everything it started when it is told to stop (SIGTERM: a job started in the background of a
  # script ignores SIGINT); its whole session goes if it does not.
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
    kill -TERM "$demo_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$artifacts/failure.png" 2>/dev/null || true
  echo "--- the demo's output" >&2
  cat "$scratch/demo.out" >&2 2>/dev/null || true
  for computer in first second; do
    [ -f "$work/$computer/app.log" ] && { echo "--- $computer computer's log" >&2; cat "$work/$computer/app.log" >&2; }
  done
  exit 1
}

# Waits (at most 20 s, however long each try takes) until the command given succeeds.
wait_until() {
  local deadline=$((SECONDS + 20))
  while true; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The demo, on a display of its own: no desktop's display is used even when there is one.
# Its logs, kept when it ends, go with the rest of this run's scratch folder.
env -u DISPLAY -u WAYLAND_DISPLAY TWINKELL_DEMO_LOGS="$scratch/demo-logs" setsid "$root/scripts/run-demo.sh" \
  >"$scratch/demo.out" 2>&1 &
demo_pid=$!
for _ in $(seq 1200); do
  grep -q "Press Ctrl+C" "$scratch/demo.out" && break
  kill -0 "$demo_pid" 2>/dev/null || { cat "$scratch/demo.out" >&2; echo "FAIL: the demo ended" >&2; exit 1; }
  sleep 0.1
done
grep -q "Press Ctrl+C" "$scratch/demo.out" || { cat "$scratch/demo.out" >&2; echo "FAIL: the demo did not start" >&2; exit 1; }
DISPLAY="$(sed -n 's/.*runs on the virtual display \(:[0-9]*\)\..*/\1/p' "$scratch/demo.out")"
work="$(grep -o '/[^ ()]*/twinkell-demo\.[A-Za-z0-9]*' "$scratch/demo.out" | head -n 1)"
export DISPLAY
[ -n "$DISPLAY" ] && [ -d "$work" ] || { cat "$scratch/demo.out" >&2; fail "no display or folder named"; }

# Which computer a window belongs to: the home of the process that made it.
computer_of() {
  local pid home
  pid="$(xdotool getwindowpid "$1" 2>/dev/null)" || return 1
  home="$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^HOME=//p')"
  basename "$home"
}

# The application's visible windows of one kind ("icon" or "popover") on one computer.
windows_of() {
  local kind="$1" computer="$2" id width
  for id in $(xdotool search --onlyvisible --class '^twinkell$' 2>/dev/null); do
    width="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')" || continue
    [ -n "$width" ] || continue
    if { [ "$kind" = icon ] && [ "$width" -le 64 ]; } || { [ "$kind" = popover ] && [ "$width" -gt 64 ]; }; then
      if [ "$(computer_of "$id")" = "$computer" ]; then echo "$id"; fi
    fi
  done
  return 0
}
popover_of() { windows_of popover "$1" | head -n 1; }
has_popover() { [ -n "$(popover_of "$1")" ]; }

no_popover() { ! has_popover "$1"; }

# Opens a computer's popover from its tray icon. A click while the other computer's popover is open only closes
# that one, as a click outside any popup does: that one is closed first by a click on the empty desktop.
open_popover() {
  local computer="$1" icon other
  for _ in 1 2 3; do
    has_popover "$computer" && return 0
    for other in first second; do
      [ "$other" != "$computer" ] && has_popover "$other" || continue
      xdotool mousemove 10 790 click 1
      wait_until no_popover "$other" || true
    done
    icon="$(windows_of icon "$computer" | head -n 1)"
    [ -n "$icon" ] || fail "no tray icon of the $computer computer"
    xdotool mousemove --window "$icon" 11 12 click 1 || fail "the $computer computer's icon went away"
    wait_until has_popover "$computer" && return 0
  done
  fail "the $computer computer's popover did not open"
}

# Waits (at most 3 s) until the computer's popover looks the same twice in a row: the click's own animation
# and the screen it leads to have come to rest (a spinner never does; then the wait just ends).
settle() {
  local window previous="" current
  window="$(popover_of "$1")"
  [ -n "$window" ] || return 0
  for _ in $(seq 20); do
    current="$(import -window "$window" png:- 2>/dev/null | md5sum)"
    [ "$current" = "$previous" ] && return 0
    previous="$current"
    sleep 0.15
  done
}

click() {
  local window
  window="$(popover_of "$1")"
  [ -n "$window" ] || fail "the $1 computer's popover is not open"
  xdotool mousemove --window "$window" "$2" "$3" click 1 || fail "the $1 computer's popover closed"
  settle "$1"
}

type_text() { xdotool type --delay 15 "$1"; }

# A picture of the whole screen and of the popover alone.
step=0
picture() {
  local computer="$1" name="$2" window
  step=$((step + 1))
  local file
  file="$(printf '%02d-%s-%s' "$step" "$computer" "$name")"
  import -window root "$artifacts/$file-screen.png"
  window="$(popover_of "$computer")"
  [ -n "$window" ] && import -window "$window" "$artifacts/$file.png"
  echo "kept $artifacts/$file.png (${SECONDS} s)"
}

state_of() { cat "$work/$1/data/Twinkell/state.json" 2>/dev/null || true; }
room_of() { state_of "$1" | grep -o '"roomCode": *"[A-Z0-9]*"' | head -n 1 | sed 's/.*"\([A-Z0-9]*\)"$/\1/'; }
# A member is the one record of the state that carries credits.
members_of() { state_of "$1" | grep -o '"credits": *[0-9]' | wc -l; }
named() { state_of "$1" | grep -q "\"localDisplayName\": *\"$2\""; }
in_room() { [ -n "$(room_of "$1")" ]; }
both_members() { [ "$(members_of "$1")" -eq 2 ]; }

# Points in the popover.
account_choice_create=(180 226)
register_email=(180 307)
register_password=(180 381)
register_submit=(188 458)
pair_choice_start=(190 216)
pair_choice_join=(190 299)
join_review=(190 288)
review_join=(198 313)
header_gear=(357 37)
notifications_switch=(329 413)
# The settings' back button stands 14 pt higher on the computer that made the pair: between the two.
settings_back=(32 97)
tab_send=(150 520)
tab_inbox=(239 520)
first_tile=(99 175)
second_tile=(279 175)
# The knob rests 23 pt in from where the dock's padding ends, so its whole slide stays on the card.
plunger_knob=(335 442)
# The first sealed ball sits in the basin's first column, near its floor (a few points aside at most).
first_ball=(53 231)

register() {
  local computer="$1" name="$2" email="$3"
  open_popover "$computer"
  picture "$computer" account-choice
  click "$computer" "${account_choice_create[@]}"
  # The name field has the focus already.
  type_text "$name"
  click "$computer" "${register_email[@]}"
  type_text "$email"
  click "$computer" "${register_password[@]}"
  type_text "a password of some length"
  picture "$computer" register-form
  click "$computer" "${register_submit[@]}"
  wait_until named "$computer" "$name" || fail "the $computer computer did not register $name"
  settle "$computer"
  picture "$computer" pair-choice
}

# Each computer opens its popover by itself on its first launch, the second one last (closing the first one's):
# the clicks start once that has happened.
wait_until has_popover second || true
settle second

# The first person: an account and a pair, whose QR code reads as the invite link.
register first Ada ada@example.org
click first "${pair_choice_start[@]}"
wait_until in_room first || fail "no pair was created"
code="$(room_of first)"
settle first
picture first invite
qr="$(zbarimg --raw -q "$artifacts/$(printf '%02d' "$step")-first-invite.png" || true)"
[ "$qr" = "https://twinkell.app/join/$code" ] || fail "the QR code on the screen reads '$qr', not the link of $code"
echo "the QR code on the screen reads $qr"

# The second person: an account, then the code typed as the first person reads it out.
register second Bo bo@example.org
click second "${pair_choice_join[@]}"
# The invite field has the focus already.
type_text "$(tr '[:upper:]' '[:lower:]' <<<"$code")"
picture second join-entry
click second "${join_review[@]}"
settle second
picture second invite-review
click second "${review_join[@]}"
wait_until in_room second || fail "the second computer did not join"
[ "$(room_of second)" = "$code" ] || fail "the second computer joined $(room_of second), not $code"
wait_until both_members second || fail "the second computer does not see both members"
wait_until both_members first || fail "the first computer does not see its partner"
picture second home
click second "${header_gear[@]}"
picture second paired
open_popover first
settle first
picture first paired
echo "paired by clicks: both computers hold $code with both members"

# Notifications asked for: each demo computer has a notification service on its bus, so the request is granted
# and the settings keep it.
granted() { grep -q '^notifications-enabled-v1=true$' "$work/first/config/Twinkell/Twinkell.ini" 2>/dev/null; }
click first "${notifications_switch[@]}"
wait_until granted || fail "switching notifications on was not granted"
picture first notifications-on

# Sending by clicks: back from the settings to the send section, two tiles loaded into the dock, and the
# plunger's knob dragged right past the point where it fires (22 pt), then let go.
messages_of() { state_of "$1" | jq -r '[.snapshot.messages[]?.id] | sort | join(" ")' 2>/dev/null; }
read_of() { state_of "$1" | jq -r '[.snapshot.messages[]? | select(.readAt != null) | .id] | sort | join(" ")' 2>/dev/null; }
message_count() {
  local count
  count="$(state_of "$1" | jq '[.snapshot.messages[]?] | length' 2>/dev/null || true)"
  echo "${count:-0}"
}
nothing_queued() { [ "$(state_of "$1" | jq '.pendingActions | length' 2>/dev/null)" = 0 ]; }
holds_two() { [ "$(message_count "$1")" -eq 2 ] && nothing_queued "$1"; }
pull_plunger() {
  local window dx
  window="$(popover_of "$1")"
  [ -n "$window" ] || fail "the $1 computer's popover is not open"
  xdotool mousemove --window "$window" "${plunger_knob[@]}" mousedown 1
  for dx in 4 8 12 16 20 24 28 30; do
    xdotool mousemove --window "$window" $((plunger_knob[0] + dx)) "${plunger_knob[1]}"
    sleep 0.03
  done
  xdotool mouseup 1
}
click first "${settings_back[@]}"
click first "${tab_send[@]}"
picture first send
click first "${first_tile[@]}"
click first "${second_tile[@]}"
picture first loaded-two
pull_plunger first
wait_until holds_two first || fail "the first computer did not send two zuvmotions ($(message_count first) held)"
settle first
picture first fired

# The second computer's tray heart fills coral (the kit's coral, with some slack for the tray's scaling).
coral_pixels() {
  import -window "$1" png:- 2>/dev/null |
    convert png:- -alpha off -fuzz 10% -fill black +opaque 'rgb(242,87,110)' -fill white -opaque 'rgb(242,87,110)' \
      -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0
}
heart_filled() {
  local icon
  icon="$(windows_of icon second | head -n 1)"
  [ -n "$icon" ] && [ "$(coral_pixels "$icon")" -ge 20 ]
}
wait_until holds_two second || fail "the second computer did not receive both ($(message_count second) held)"
wait_until heart_filled || fail "the second computer's tray heart did not fill"
icon="$(windows_of icon second | head -n 1)"
step=$((step + 1))
import -window "$icon" png:- | convert png:- -scale 800% "$artifacts/$(printf '%02d' "$step")-second-tray-heart.png"
echo "the second computer's tray heart is filled"

# The second person opens the inbox from the tray and cracks the first ball: the reveal card shows.
open_popover second
# It opens where it was left: the settings.
click second "${settings_back[@]}"
click second "${tab_inbox[@]}"
picture second inbox-sealed
[ -z "$(read_of second)" ] || fail "a message was read before any ball was cracked"
click second "${first_ball[@]}"
picture second cracked
one_read() { [ -n "$(read_of "$1")" ] && [ "$(wc -w <<<"$(read_of "$1")")" -eq 1 ] && nothing_queued "$1"; }
wait_until one_read second || fail "the cracked ball was not read on the second computer"
wait_until one_read first || fail "the first computer did not hear of the read"
[ "$(messages_of first)" = "$(messages_of second)" ] || fail "the computers hold different messages"
[ "$(read_of first)" = "$(read_of second)" ] || fail "the computers disagree on what was read"
echo "both computers hold $(messages_of first), $(read_of first) read"

# The sender's send section says it was read.
open_popover first
settle first
picture first read-by

# In a sanitizer build a report in either computer's log fails the run, as it fails every other test.
for computer in first second; do
  if grep -q -e "WARNING: ThreadSanitizer" -e "ERROR: AddressSanitizer" -e ": runtime error: " \
    "$work/$computer/app.log" 2>/dev/null; then
    fail "the $computer computer's sanitizer reported (its log is below)"
  fi
done
