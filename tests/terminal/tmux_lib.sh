# Shared by the tmux tests: a private tmux server, a work directory, failure
# counting and waiting with a time limit. Sourced after `set -u`; sets $work.
if ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL: tmux is not installed, so this terminal test cannot run (Debian: apt-get install tmux)"
  exit 1
fi
. "$(dirname "${BASH_SOURCE[0]}")/../scratch_lib.sh" tmux
sock="qztmux-$$"
# What the programs in the panes print and the lines they keep stay in here.
export QZ_PRINTER="$work/printer.txt" QZ_HISTORY="$work/history"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

# Waits up to $2 seconds (default 10) for the command $1 to succeed.
wait_for() {
  local cond=$1 limit=${2:-10} i=0
  while ! eval "$cond" >/dev/null 2>&1; do
    sleep 0.05
    i=$((i + 1))
    if [ "$i" -ge $((limit * 20)) ]; then return 1; fi
  done
}
