# shellcheck shell=bash
# Runs the Windows build under Wine for a whole test session. Source it:
#   . scripts/wine-env.sh
#   wine_env_start [BUILD_DIR]   # default build-win; prefix at BUILD_DIR/wineprefix
#   wine build-win/bin/Vantrel.exe Line1.Prf Strt=10,No=8 > out.txt
#   wine_env_stop
# The prefix is made once (wineboot, some ten seconds) and kept in the build
# folder. A Wine server that ends makes the next start boot the prefix
# again, which costs seconds per run, so one persistent server lives from
# wine_env_start to wine_env_stop.
# The programs' sockets live in the network namespace the server was started
# in: start it inside the namespace the simulated PLC listens in.
# On a terminal Wine's console writes CR CR LF; compare bytes only with
# standard output redirected.

wine_env_start() {
  local build_dir=${1:-build-win}
  export WINEDEBUG=-all
  export WINEPREFIX
  WINEPREFIX="$(cd "$build_dir" && pwd)/wineprefix"
  # No Mono or Gecko: nothing to fetch, no installer dialog.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # No window may appear on a machine that has a display.
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || return 1
    # The prefix is complete only once its first server has ended.
    wineserver -w || return 1
  fi
  # -p: the server stays after its last program until it is told to end.
  # It fails while a server for the prefix runs, such as one left behind by
  # an interrupted run: that one is ended first.
  if ! wineserver -p 2>/dev/null; then
    wineserver -k 2>/dev/null
    wineserver -w
    wineserver -p || return 1
  fi
  # The first program on a new server boots the prefix and leaves its
  # services running; started from here they hold no test's output pipe
  # open, which would keep a reader of that pipe waiting for its end.
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

wine_env_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
