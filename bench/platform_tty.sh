#!/usr/bin/env bash
# Teletype output speed: 100,000 lines of 60 characters written through
# ConWriteText/ConWriteLineEnd, in stream mode (transcript to a file) and in
# terminal mode (drawn to a pseudo-terminal by differences).
# Usage: bench/platform_tty.sh [BUILD_DIR]   (builds the bench program first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
make -C "$root" BUILD="$build" >/dev/null
bin=$build/qz_platform_tty_bench
[ -x "$bin" ] || { echo "missing $bin"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "stream mode (transcript to a file):"
"$bin" stream < /dev/null > "$work/transcript"
echo "  transcript bytes: $(wc -c < "$work/transcript")"

echo "terminal mode (to a pseudo-terminal):"
"$bin" pty
