# Sourced by the test steps that cannot run everywhere (most need root).
#
# skip_step STEP WHY
#   Says that STEP was skipped and why, notes it in the file named by
#   QUORBEL_SKIPPED where scripts/test set it (it counts them there, and
#   fails under CI), and ends the step with 0.
skip_step() {
  echo "$1: skipped ($2)"
  if [ -n "${QUORBEL_SKIPPED:-}" ]; then
    echo "$1 ($2)" >>"$QUORBEL_SKIPPED"
  fi
  exit 0
}
