# Shared by the test scripts: a scratch directory, failure counting and the
# end of a test. Sourced after `set -u` with the directory's name part
# (`. scratch_lib.sh limits`); sets $work under $QZ_TEST_TMP or $TMPDIR,
# removed at the exit unless KEEP is set.
base=${QZ_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
work=$(mktemp -d "$base/qz${1:-test}-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The end of a test: its checks counted, status 1 when any failed.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "$1 test passed"
}
