#!/bin/sh
# Runs a test program on its own X server (Xvfb, 1366x768, the laptop screen
# the window must fit) with openbox managing the windows. Exit 77 (skipped)
# when either is not installed.
set -u
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "Xvfb or openbox is not installed"
  exit 77
fi
work=$(mktemp -d)
pids=""

stop() {
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

# Waits up to 30 s for the file $1 that $2 makes once it is ready.
await() {
  i=0
  while [ ! -s "$1" ] && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  if [ ! -s "$1" ]; then
    echo "$2 did not start:"
    cat "$work/$2.log"
    stop
    exit 1
  fi
}

# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
pids=$!
await "$work/display" Xvfb
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY
# openbox runs the start-up command once it manages the screen: a window
# mapped before that would be framed late, or not at all.
openbox --sm-disable --startup "sh -c 'echo yes >$work/managing'" >"$work/openbox.log" 2>&1 &
pids="$pids $!"
await "$work/managing" openbox
QT_QPA_PLATFORM=xcb "$@"
status=$?
stop
exit $status
