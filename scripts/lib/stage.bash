# Sourced by the scripts: `stage <name> <command>...` runs one stage and reports
# its wall time. With TESSORY_STAGE_LOG set, each stage also appends
# "<name> <seconds> <status>" there, so .ci/run can print the whole table at the end.
stage() {
  local name=$1
  shift
  local start=$SECONDS status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  printf '== stage %-16s %4ds%s\n' "$name" "$took" "$([ "$status" -eq 0 ] || echo " (failed: $status)")"
  if [ -n "${TESSORY_STAGE_LOG:-}" ]; then
    echo "$name $took $status" >>"$TESSORY_STAGE_LOG"
  fi
  return "$status"
}

# ccache for every build: a cache folder kept apart from the build folders, and
# paths below the checkout hashed relative to it, so two clones share hits.
use_ccache() {
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$1}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
}

# A command with its standard output dropped (its errors still show). Used as
# `stage <name> quietly <command>...`: redirecting the whole stage would drop
# the stage's own timing line too.
quietly() { "$@" >/dev/null; }
