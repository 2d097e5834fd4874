#!/usr/bin/env bash
# Runs the probe in an 80x25 tmux pane: colours on the screen, key codes of
# keys sent with send-keys, the screen drawn while it runs, and the terminal
# given back after a normal end and after SIGTERM.
set -u
probe=$1
. "$(dirname "$0")/tmux_lib.sh"

# Starts the probe in a fresh session of the given size. The shell around it
# records the terminal settings before and after, and the probe's status.
start() {
  local name=$1 cols=$2 rows=$3
  rm -f "$work/$name".*
  tm new-session -d -s "$name" -x "$cols" -y "$rows" \
    "export PROBE_CHILD=\"stty -g > '$work/$name.child'; exit 5\"; stty -g > '$work/$name.before'; '$probe' '$work/$name.log'; echo \$? > '$work/$name.rc'; stty -g > '$work/$name.after'; exec sleep 300"
  wait_for "grep -q '^pid ' '$work/$name.log'" || { fail "$name: the probe did not start"; return 1; }
  wait_for "tm capture-pane -p -t '$name' | grep -q 'PROBE READY'" || fail "$name: no text on the screen"
}

# Sends one key and checks the code the probe read for it ("N char" for a
# character whose code N is also a key's).
key() {
  local name=$1 code=$2
  shift 2
  local before
  before=$(grep -c '^key ' "$work/$name.log")
  tm send-keys -t "$name" "$@"
  if ! wait_for "[ \$(grep -c '^key ' '$work/$name.log') -gt $before ]" 5; then
    fail "$name: no key read for '$*'"
    return
  fi
  local got
  got=$(grep '^key ' "$work/$name.log" | sed -n "$((before + 1))p" | cut -d' ' -f2-)
  [ "$got" = "$code" ] || fail "$name: '$*' gave $got, expected $code"
}

restored() {
  local name=$1
  wait_for "[ -s '$work/$name.after' ]" || { fail "$name: the probe did not end"; return; }
  cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: terminal settings not restored"
  [ "$(tm display -p -t "$name" '#{alternate_on}')" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(tm display -p -t "$name" '#{cursor_flag}')" = 1 ] || fail "$name: cursor left hidden"
}

# ---- a normal run -----------------------------------------------------------
if start normal 80 25; then
  grep -q '^mode terminal' "$work/normal.log" || fail "normal: not in terminal mode"
  [ "$(tm display -p -t normal '#{alternate_on}')" = 1 ] || fail "normal: no alternate screen"
  colours=$(tm capture-pane -e -p -t normal | head -1)
  # Yellow (bright) on blue, then bright red, with the CP437 glyph of 16.
  case "$colours" in
    *93*44*PROBE\ READY*) ;;
    *) fail "normal: colours not drawn: $(printf %q "$colours")" ;;
  esac
  case "$colours" in *91*red►*) ;; *) fail "normal: red text or glyph missing" ;; esac
  key normal 187 F1
  key normal 196 F10
  key normal 138 F12
  key normal 203 Left
  key normal 243 C-Left
  key normal 27 Escape
  key normal '130 char' -l 'é'
  key normal '196 char' -l '─'
  key normal '138 char' -l 'è'
  key normal '13 char' -l '♪'
  key normal 65 A
  pid=$(sed -n 's/^pid //p' "$work/normal.log")
  before=$(grep -c '^key ' "$work/normal.log")
  kill -INT "$pid"
  wait_for "[ \$(grep -c '^key ' '$work/normal.log') -gt $before ]" 5 && \
    [ "$(grep '^key ' "$work/normal.log" | tail -1)" = "key 3" ] || fail "normal: SIGINT did not give Ctrl-C (3)"
  # The screen is drawn while the program runs without reading keys.
  tm send-keys -t normal b
  if wait_for "tm capture-pane -p -t normal | grep -q 'BUSY [0-9]'" 5; then
    tm capture-pane -p -t normal | grep -q DONE && fail "normal: the screen was drawn only at the end"
  else
    fail "normal: busy output never shown"
  fi
  wait_for "tm capture-pane -p -t normal | grep -q DONE" 5 || fail "normal: busy loop did not end"
  # A child program gets the terminal as it was; the screen comes back after.
  key normal 115 s
  wait_for "grep -q '^shell ' '$work/normal.log'" 5 || fail "normal: the child did not run"
  [ "$(sed -n 's/^shell //p' "$work/normal.log")" = 5 ] || fail "normal: child status not 5"
  cmp -s "$work/normal.before" "$work/normal.child" || fail "normal: the child got the raw terminal"
  wait_for "tm capture-pane -p -t normal | grep -q 'PROBE READY'" 5 || fail "normal: screen not drawn again"
  [ "$(tm display -p -t normal '#{alternate_on}')" = 1 ] || fail "normal: alternate screen not taken again"
  tm send-keys -t normal q
  restored normal
  [ "$(cat "$work/normal.rc" 2>/dev/null)" = 0 ] || fail "normal: exit status $(cat "$work/normal.rc" 2>/dev/null)"
fi

# ---- SIGTERM ------------------------------------------------------------------
if start term 80 25; then
  pid=$(sed -n 's/^pid //p' "$work/term.log")
  kill -TERM "$pid"
  restored term
  grep -q '^end 143' "$work/term.log" || fail "term: the end handler was not called"
  [ "$(cat "$work/term.rc" 2>/dev/null)" = 143 ] || fail "term: exit status $(cat "$work/term.rc" 2>/dev/null)"
fi

# ---- a terminal smaller than 80x25 ------------------------------------------
if start small 60 20; then
  wait_for "tm capture-pane -p -t small | grep -q 'part of the screen is hidden'" 5 || fail "small: no notice"
  key small 66 B
  wait_for "! tm capture-pane -p -t small | grep -q 'hidden'" 5 || fail "small: the notice stays"
  tm capture-pane -p -t small | grep -q 'PROBE READY' || fail "small: the screen is not shown"
  tm send-keys -t small q
  restored small
fi

if [ "$failures" -ne 0 ]; then
  echo "terminal test: $failures failures"
  exit 1
fi
echo "terminal test: all checks passed"
