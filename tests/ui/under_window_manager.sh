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
# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:"
  cat "$work/xvfb.log"
  kill $xvfb 2>/dev/null
  rm -rf "$work"
  exit 1
fi
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $wm $xvfb 2>/dev/null
wait 2>/dev/null
rm -rf "$work"
exit $status
