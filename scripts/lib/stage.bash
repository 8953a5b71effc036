# Sourced by the scripts: `stage <name> <command>...` runs one stage and reports
# its wall time. With TESSORY_STAGE_LOG set, each stage also appends
# "<name> <seconds> <status>" there, so .ci/run can print the whole table at the end.
# TESSORY_STAGE_MARK, when set, is appended to each stage's name (.ci/run marks
# the stages it runs beside others so).
stage() {
  local name=$1${TESSORY_STAGE_MARK:-}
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
# paths below the checkout hashed relative to the build folder, so two clones
# at any paths (a session's worktree and CI's checkout) share hits for trees of
# the same name (build, build-asan, build-tsan, build-fuzz). The sanitizer
# trees' unity batches include their files by relative paths for the same
# reason (cmake/TessoryUnity.cmake). The cache is ccache's own
# per-user folder ($CCACHE_DIR, else ~/.cache/ccache), which a session's
# builds fill too; it is made large enough to hold every tree at once, since
# ccache's default 5 GB holds barely one sanitizer tree and CI would evict the
# session's objects for one tree while building the next.
tessory_ccache_size_gb=24
use_ccache() {
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$1}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  command -v ccache >/dev/null || return 0
  local size
  size=$(ccache --get-config max_size 2>/dev/null || echo 0)
  # "5.0G" style; anything smaller than our size (or unreadable) is raised.
  case "$size" in
    *G) size=${size%G}; size=${size%.*} ;;
    *M|*K|*k|"") size=0 ;;
    *T) size=1024 ;;
  esac
  if [ "${size:-0}" -lt "$tessory_ccache_size_gb" ] 2>/dev/null; then
    ccache --max-size "${tessory_ccache_size_gb}G" >/dev/null
  fi
}

# Seeds ctest's cost data in a fresh build folder from .ci/test-costs (each
# test's measured time), so that ctest --parallel starts the longest tests
# first and the tail does not run alone. ctest then keeps its own data there.
seed_test_costs() {
  local build=$1 costs
  costs="$(dirname "${BASH_SOURCE[0]}")/../../.ci/test-costs"
  mkdir -p "$build/Testing/Temporary"
  [ -f "$build/Testing/Temporary/CTestCostData.txt" ] || [ ! -f "$costs" ] ||
    cp "$costs" "$build/Testing/Temporary/CTestCostData.txt"
}

# A command with its standard output dropped (its errors still show). Used as
# `stage <name> quietly <command>...`: redirecting the whole stage would drop
# the stage's own timing line too.
quietly() { "$@" >/dev/null; }
