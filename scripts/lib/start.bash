# Sourced by scripts/run and scripts/install-user: where a build tree put the
# `tessory` executable, and the start of it. The build writes the path into
# "tessory-executable" at the top of its tree when it is configured, so the
# scripts follow the executable wherever the build places it.

# Prints the executable of the build tree $1 (absolute); fails with a message
# when the tree names none or the file is missing.
tessory_executable() {
  local tree=$1 named executable
  named="$tree/tessory-executable"
  if [ ! -f "$named" ]; then
    echo "tessory: $tree names no executable (configure it with cmake first)" >&2
    return 1
  fi
  IFS= read -r executable <"$named" || true
  if [ -z "$executable" ] || [ ! -x "$executable" ]; then
    echo "tessory: ${executable:-the executable named in $named} is missing (build the target tessory)" >&2
    return 1
  fi
  printf '%s\n' "$executable"
}

# Replaces the shell with the application of the build tree $1. Needs an X11
# display (or XWayland under a Wayland session): DISPLAY must name one.
start_tessory() {
  local executable
  if [ -z "${DISPLAY:-}" ]; then
    echo "run: no X11 display (DISPLAY is not set); Tessory needs X11 or XWayland." >&2
    return 1
  fi
  executable=$(tessory_executable "$1") || return 1
  exec "$executable"
}
