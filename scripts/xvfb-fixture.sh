#!/bin/sh
# xvfb-fixture.sh start|stop <state file>
# One Xvfb shared by the GUI test programs of a CTest run (the "xvfb" fixture). `start` leaves
# the display name in <state file> (nothing when Xvfb cannot start: the tests then start or
# skip on their own) and a watcher that ends the server with the CTest run that asked for it,
# so an interrupted run leaves no server behind. `stop` ends it.
set -eu
what=$1 state=$2

stop() {
  if [ -f "$state.pid" ]; then
    kill "$(cat "$state.pid")" 2>/dev/null || true
    rm -f "$state.pid"
  fi
  rm -f "$state" "$state.num"
}

case "$what" in
start)
  stop
  command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: GUI tests start their own or skip"; exit 0; }
  ctest_pid=$PPID
  : >"$state.num"
  # Xvfb writes its display number to fd 3 once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$state.num" </dev/null >/dev/null 2>&1 &
  server=$!
  echo "$server" >"$state.pid"
  (
    while kill -0 "$ctest_pid" 2>/dev/null && kill -0 "$server" 2>/dev/null; do sleep 2; done
    kill "$server" 2>/dev/null || true
  ) </dev/null >/dev/null 2>&1 &
  tries=0
  while ! grep -q . "$state.num" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
      echo "Xvfb did not start: GUI tests start their own or skip"
      stop
      exit 0
    fi
    sleep 0.1
  done
  echo ":$(head -n 1 "$state.num")" >"$state"
  echo "shared Xvfb on $(cat "$state")"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop <state file>" >&2
  exit 2
  ;;
esac
