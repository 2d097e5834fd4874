#!/usr/bin/env python3
"""Costs that must not grow with the size of what is around them.

Each row runs a macro at a small and a large size, each with two pass counts,
under callgrind; the difference of the two instruction counts divided by the
difference of the passes is the cost of one pass, free of start-up. The large
size may cost at most 3 times the small one. Instruction counts are exact and
repeatable, so the check does not depend on the machine's load.

  scaling.py BUILD/qz            every row
  QZ_SCALING=regex scaling.py    the rows whose name matches
"""
import os
import re
import subprocess
import sys
import tempfile

LIMIT = 3.0


def filler(size):
    # Statements, a string, a comment and a nested block: what a skip reads through.
    line = "..x := (..x + 1) $y := \"text\" ** a comment ** {..x > 3 SHOW 1}\r\n"
    return line * (size // len(line) + 1)


def many_labels(size):
    out, i = [], 0
    while sum(map(len, out)) < size:
        out.append(f":>x{i} ..x := (..x + 1) RETURN\r\n")
        i += 1
    return "".join(out)


NAMES = "(\"v\" +$ #(65 + (LCOUNT \\ 676)) +$ #(65 + ((LCOUNT \\ 26) MOD 26)) +$ #(65 + (LCOUNT MOD 26)))"


def before_all(sigil):
    def make(names, passes):
        # the names in order (each after all), then names each before all others
        return (f"/A{sigil} {names + passes + 10}\r\n"
                f"[{sigil}({NAMES}) {{LCOUNT<{names - 1}}}]\r\n"
                f"[{sigil}((\"A\" +$ #(90 - (LCOUNT \\ 26)) +$ #(90 - (LCOUNT MOD 26)))) {{LCOUNT<{passes - 1}}}]\r\n"
                f"SHOW LASTVAR \"{sigil}\"\r\n")
    return make


def made_and_forgotten(names, passes):
    return (f"/A.. {names + 10}\r\n[..({NAMES}) {{LCOUNT<{names - 1}}}]\r\n"
            f"[..a FORGET ..a {{LCOUNT<{passes - 1}}}]\r\nSHOW LASTVAR \"..\"\r\n")


def call_after_change(pad):
    def make(size, passes):
        return (f"[:OTHER := \"x\" CALL \"lbl\" {{LCOUNT<{passes - 1}}}]\r\nSHOW 1\r\nENDMAC\r\n"
                + pad(size) + ":>lbl RETURN\r\n")
    return make


def false_block(size, passes):
    return f"[..y := ({{LCOUNT<0 {filler(size)}}}) {{LCOUNT<{passes - 1}}}]\r\nSHOW ..y\r\n"


def left_by_tilde(size, passes):
    return f"[[{{LCOUNT=0}} ~ {filler(size)}] {{LCOUNT<{passes - 1}}}]\r\nSHOW 1\r\n"


def mid(size, passes):
    return f"$s := (\"x\" *$ {size})\r\n[$r := MID($s, 40, 10) {{LCOUNT<{passes - 1}}}]\r\nSHOW LEN($r)\r\n"


# name, macro maker, small size, large size, the two pass counts
ROWS = [
    ("a DOUBLE made before all others, 10 vs 10,000 names", before_all(".."), 10, 10000, 50, 150),
    ("a STRING made before all others, 10 vs 10,000 names", before_all("$"), 10, 10000, 50, 150),
    ("a DOUBLE made and forgotten before all, 10 vs 10,000", made_and_forgotten, 10, 10000, 50, 150),
    ("CALL after another text changed, 1 KB vs 30 KB", call_after_change(filler), 1000, 30000, 50, 150),
    ("CALL after another text changed, 1 KB vs 30 KB of labels", call_after_change(many_labels), 1000, 30000, 50, 150),
    ("a false block skipped, 1 KB vs 30 KB", false_block, 1000, 30000, 50, 150),
    ("a loop left by ~, 1 KB vs 30 KB", left_by_tilde, 1000, 30000, 50, 150),
    ("MID($s, 40, 10), 100 B vs 32 KB", mid, 100, 32000, 100, 300),
]


def instructions(qz, text, workdir):
    path = os.path.join(workdir, "SCALE.MAC")
    with open(path, "w", newline="") as f:
        f.write(text)
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", qz, path],
                       cwd=workdir, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300)
    m = re.search(r"Collected : (\d+)", r.stderr)
    if r.returncode != 0 or not m:
        raise RuntimeError("run failed (%d): %s %s" % (r.returncode, r.stdout[-300:], r.stderr[-300:]))
    return int(m.group(1))


def main():
    qz = os.path.abspath(sys.argv[1])
    only = os.environ.get("QZ_SCALING")
    base = os.environ.get("QZ_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    failed = 0
    with tempfile.TemporaryDirectory(dir=base) as workdir:
        for name, make, small, large, p1, p2 in ROWS:
            if only and not re.search(only, name):
                continue
            per = []
            for size in (small, large):
                a = instructions(qz, make(size, p1), workdir)
                b = instructions(qz, make(size, p2), workdir)
                per.append((b - a) / (p2 - p1))
            ratio = per[1] / per[0] if per[0] > 0 else float("inf")
            ok = ratio <= LIMIT
            failed += not ok
            print("%s %s: %.0f vs %.0f instructions a pass (%.2fx)" %
                  ("ok  " if ok else "FAIL", name, per[0], per[1], ratio), flush=True)
    if failed:
        print("%d of the costs grow more than %gx" % (failed, LIMIT))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
