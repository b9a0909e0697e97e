#!/bin/sh
# xvfb-fixture.sh start|stop <state file> [<window manager>]
# One Xvfb shared by the GUI test programs of a CTest run (the "xvfb" fixture). `start` leaves
# the display name in <state file> (nothing when Xvfb cannot start: the tests then start or
# skip on their own) and a watcher that ends the server with the CTest run that asked for it,
# so an interrupted run leaves no server behind. `stop` ends it.
# With a window manager named (the "xvfb_wm" fixture) the display is only handed out once that
# manager runs on it, and every failure on the way fails the fixture with the reason: the
# tests on it are about how windows behave under a real manager, so a bare display would let
# them pass on the wrong thing.
set -eu
what=$1 state=$2 wm=${3:-}

# Field <n> of /proc/<pid>/stat counted after the command name (1 = state, 20 = start time).
proc_field() {
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f"$2"
}

# Whether a process runs: one that ended but is not yet reaped (its parent is gone and the
# init of a container may reap late) counts as gone.
alive() {
  st=$(proc_field "$1" 1) && [ -n "$st" ] && [ "$st" != Z ]
}

# A pid file holds the pid and the process's start time: after an interrupted run the pid may
# have gone to another process by the next start, which must not be ended for it.
started() {
  proc_field "$1" 20 || true
}

remember() {
  echo "$1 $(started "$1")" >"$2"
}

stop() {
  for f in "$state.watch.pid" "$state.wm.pid" "$state.pid"; do
    [ -f "$f" ] || continue
    read -r pid when <"$f" || true
    rm -f "$f"
    [ -n "$pid" ] && [ -n "$when" ] && [ "$(started "$pid")" = "$when" ] || continue
    kill "$pid" 2>/dev/null || continue
    # The next run may start at once: the process is gone before the fixture ends.
    tries=0
    while alive "$pid" && [ "$tries" -lt 50 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
    ! alive "$pid" || kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$state" "$state.num"
  rm -rf "$state.wm.home"
}

# Without a window manager a missing server is not an error (see above); with one it is.
give_up() {
  stop
  if [ -n "$wm" ]; then
    echo "ERROR: $1" >&2
    exit 1
  fi
  echo "$1: GUI tests start their own or skip"
  exit 0
}

case "$what" in
start)
  stop
  if [ -n "$wm" ]; then
    command -v "$wm" >/dev/null 2>&1 ||
      give_up "the window manager $wm is not installed (scripts/install-deps.sh installs it)"
    # The manager's readiness is read from the root window.
    command -v xprop >/dev/null 2>&1 || give_up "xprop is not installed (x11-utils; scripts/install-deps.sh)"
  fi
  command -v Xvfb >/dev/null 2>&1 || give_up "no Xvfb"
  ctest_pid=$PPID
  : >"$state.num"
  # Xvfb writes its display number to fd 3 once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$state.num" </dev/null >/dev/null 2>&1 &
  server=$!
  remember "$server" "$state.pid"
  (
    # `stop` ends the watcher too; its nap goes with it rather than outliving the run.
    nap=
    trap 'kill $nap 2>/dev/null; exit 0' TERM
    while kill -0 "$ctest_pid" 2>/dev/null && kill -0 "$server" 2>/dev/null; do
      sleep 2 &
      nap=$!
      wait "$nap" || true
    done
    if [ -f "$state.wm.pid" ] && read -r wm_pid _ <"$state.wm.pid"; then kill "$wm_pid" 2>/dev/null || true; fi
    kill "$server" 2>/dev/null || true
  ) </dev/null >/dev/null 2>&1 &
  remember "$!" "$state.watch.pid"
  tries=0
  while ! grep -q . "$state.num" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! alive "$server"; then
      give_up "Xvfb did not start"
    fi
    sleep 0.1
  done
  display=":$(head -n 1 "$state.num")"
  if [ -n "$wm" ]; then
    # A configuration folder of its own keeps the user's settings of the manager out of the
    # tests: the manager runs with its installed defaults.
    home="$state.wm.home"
    mkdir -p "$home/config" "$home/cache" "$home/data"
    DISPLAY=$display XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
      "$wm" </dev/null >"$state.wm.log" 2>&1 &
    remember "$!" "$state.wm.pid"
    read -r wm_pid _ <"$state.wm.pid"
    # An EWMH manager names its check window on the root once it manages the screen.
    tries=0
    until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
      tries=$((tries + 1))
      if ! alive "$wm_pid"; then
        tail -n 20 "$state.wm.log" >&2 || true
        give_up "the window manager $wm ended on $display before managing it"
      fi
      [ "$tries" -le 100 ] || give_up "the window manager $wm did not take $display within 10 s"
      sleep 0.1
    done
  fi
  echo "$display" >"$state"
  echo "shared Xvfb on $display${wm:+ with $wm}"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop <state file> [<window manager>]" >&2
  exit 2
  ;;
esac
