# Sourced by the scripts that need a real X server (accessibility_test,
# package_test, screenshot).
#
# start_x_session SCREEN [OPENBOX_ARGUMENT ...]
#   Starts Xvfb with a screen of SCREEN (WIDTHxHEIGHTxDEPTH) on a display
#   number it picks itself among the free ones, and waits until it says, once
#   ready, which it took (-displayfd); exports DISPLAY; then starts the
#   openbox window manager on it with the arguments given. Each process's id
#   is added to the caller's array `pids`, for the caller to end them.
start_x_session() {
  local screen=$1 said number
  shift
  said=$(mktemp -u)
  mkfifo "$said"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$said" \
    >/dev/null 2>&1 &
  pids+=($!)
  if ! read -r -t 20 number <"$said"; then
    rm -f "$said"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$said"
  export DISPLAY=":$number"
  openbox "$@" >/dev/null 2>&1 &
  pids+=($!)
}
