#!/bin/bash
# make install PREFIX=... and DESTDIR=... into scratch directories: bin/qz runs,
# share/man/man1/qz.1 is the page of docs/, and the page reads cleanly and names
# every launcher flag, every environment variable Qz reads and every exit status.
# usage: install_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2
. "$src/tests/scratch_lib.sh" install

# The install must not write outside the scratch directory, whatever the
# environment says.
unset DESTDIR MAKEFLAGS MFLAGS MAKELEVEL

log=$work/make.log
if ! make -C "$src" install BUILD="$build" PREFIX="$work/prefix" >"$log" 2>&1; then
  fail "make install PREFIX=$work/prefix failed:"; cat "$log"
fi
bin=$work/prefix/bin/qz
page=$work/prefix/share/man/man1/qz.1
[ -x "$bin" ] || fail "no executable $bin"
[ -f "$page" ] || fail "no manual page $page"
cmp -s "$page" "$src/docs/qz.1" || fail "the installed page is not docs/qz.1"
if [ -x "$bin" ]; then
  [ "$("$bin" --version)" = "$("$build/qz" --version)" ] || fail "the installed qz gives another version"
  out=$(cd "$work" && printf 'SHOW (6*7)\n' | "$bin" | sed -n 4p)
  [ "$out" = " 42 " ] || fail "the installed qz does not run a line: '$out'"
fi

# DESTDIR stages the same tree under it; PREFIX stays the path inside. The
# prefix is a scratch path too, so an ignored DESTDIR writes nothing outside.
inner=$work/inner
if ! make -C "$src" install BUILD="$build" PREFIX="$inner" DESTDIR="$work/stage" >"$log" 2>&1; then
  fail "make install DESTDIR=$work/stage failed:"; cat "$log"
fi
[ -x "$work/stage$inner/bin/qz" ] || fail "DESTDIR: no bin/qz under the stage"
[ -f "$work/stage$inner/share/man/man1/qz.1" ] || fail "DESTDIR: no share/man/man1/qz.1 under the stage"
[ ! -e "$inner" ] || fail "DESTDIR was ignored: $inner was written"

# The page reads without warnings and has the sections a manual page has.
page=$src/docs/qz.1
if command -v groff >/dev/null; then
  warn=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warn" ] || fail "groff warns about the page: $warn"
fi
if command -v man >/dev/null; then
  text=$(MANWIDTH=200 man -l "$page" 2>"$work/man.err" | col -b 2>/dev/null)
  [ -s "$work/man.err" ] && fail "man -l: $(cat "$work/man.err")"
else
  # No man: the page's own text, with its font requests and escapes removed.
  text=$(sed -e 's/^\.[A-Z][A-Z]* *//' -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -q "^$section\$" <<<"$text" || fail "the page has no $section section"
done
grep -q "^ *qz - " <<<"$text" || fail "the NAME line is not 'qz - ...'"

# Every flag the program's usage names.
for flag in $("$build/qz" --help | grep -oE '(^|[ ,[])--?[a-z]*' | grep -oE -- '--?[a-z]*' | sort -u); do
  grep -qE -- "(^|[^-a-z])$flag([^-a-z]|\$)" <<<"$(sed -n '/^OPTIONS$/,/^ITEMS$/p' <<<"$text")" ||
    fail "OPTIONS does not name $flag"
done

# Every environment variable: those the sources read by name, and those of the
# Environment table of docs/linux.md; the page's list and the table agree.
envtext=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$text")
vars=$( (grep -rhoE 'getenv\("[A-Z_]+"\)' "$src/src" | grep -oE '[A-Z_]{2,}';
         sed -n '/^## Environment/,/^## /p' "$src/docs/linux.md" | grep '^| `' |
           cut -d'|' -f2 | grep -oE '[A-Z][A-Z_]+') | sort -u)
[ -n "$vars" ] || fail "no environment variables found in the sources"
for v in $vars QZ_DRIVE_X; do
  grep -qw "$v" <<<"$envtext" || fail "ENVIRONMENT does not name $v"
done
for v in $(grep -oE '^       [A-Z][A-Z_]+(, [A-Z][A-Z_]+)?' <<<"$envtext" | grep -oE '[A-Z][A-Z_]+'); do
  grep -qw "$v" <<<"$vars" || fail "the page names $v, which docs/linux.md's Environment table does not"
done
# Variables read through a name built at run time, which the scan above cannot see.
grep -q '"QZ_DRIVE_X"' "$src/src/platform/files.cpp" || fail "the drive variables are read otherwise now: check the page"
grep -q '"VISUAL", "EDITOR"' "$src/src/platform/shell.cpp" || fail "the editor variables are read otherwise now: check the page"

statustext=$(sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' <<<"$text")
for s in 0 1 2 "128 + N"; do
  grep -q "^       $s " <<<"$statustext$(printf '\n')" || grep -q "^       $s\$" <<<"$statustext" ||
    fail "EXIT STATUS does not give $s"
done
filestext=$(sed -n '/^FILES$/,/^EXAMPLES$/p' <<<"$text")
for f in .local/state/qz/history QZPRINT.TXT; do
  grep -qF "$f" <<<"$filestext" || fail "FILES does not name $f"
done

finish install
