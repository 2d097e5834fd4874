#!/usr/bin/env python3
"""Checks that the worked examples of README.md are those of readme.cases, which the case
runner checks against build/qz, so that README cannot drift from the program.

In README.md an example is a fenced block right after a line "<!-- case: NAME -->", NAME
being a case of readme.cases. A block whose first line is "->..." is the case's transcript
without the banner's two lines and the last prompt; "$ build/qz ITEMS" followed by lines is
a run with those items and its transcript; "$ printf '...' | build/qz" followed by lines is a
run with those keys; any other block is the case's first file. Trailing blanks of lines are
not compared (README cannot show them).
usage: readme_check.py README.md readme.cases
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_cases  # noqa: E402


def lines(text):
    return [l.rstrip() for l in text.rstrip("\n").split("\n")] if text.strip("\n") else []


def sections(case):
    found = {}
    for head, body in case["sections"]:
        found.setdefault(head.split()[0], (head, run_cases.unescape(body)))
    return found


def main():
    readme, cases_path = sys.argv[1], sys.argv[2]
    cases = {c["name"]: sections(c) for c in run_cases.parse(cases_path)}
    text = open(readme, encoding="utf-8").read()
    blocks = re.findall(r"<!-- case: (.+?) -->\n```\n(.*?)```\n", text, re.S)
    problems = []
    used = set()
    for name, block in blocks:
        if name not in cases:
            problems.append("README names a case '%s' that readme.cases does not have" % name)
            continue
        used.add(name)
        case = cases[name]
        shown = lines(block)
        out = case.get("out", ("out", ""))[1]
        if shown and shown[0].startswith("->"):
            want = lines(out)[2:]
            if want and want[-1] == "->":
                want.pop()
        elif shown and shown[0].startswith("$ build/qz"):
            items = shown[0][len("$ build/qz"):].split()
            args = case.get("args", ("args", ""))[1].split()
            if items != args:
                problems.append("%s: README runs %s, the case %s" % (name, items, args))
            shown, want = shown[1:], lines(out)
        elif shown and shown[0].startswith("$ printf '"):
            m = re.match(r"\$ printf '(.*)' \| build/qz$", shown[0])
            keys = m.group(1).replace("\\n", "\n") if m else None
            if keys != case.get("stdin", ("stdin", ""))[1]:
                problems.append("%s: README types %r, the case %r" % (name, keys, case.get("stdin")))
            shown, want = shown[1:], lines(out)
            if want and want[-1] == "->":
                want.pop()
        else:
            want = lines(case.get("file", ("file", ""))[1])
        if shown != want:
            problems.append("%s: README shows\n%s\n  the case gives\n%s" %
                            (name, "\n".join(shown), "\n".join(want)))
    for name in cases:
        if name not in used:
            problems.append("readme.cases has a case '%s' that README does not show" % name)
    for p in problems:
        print("FAIL " + p)
    print("%d README examples, %d problems" % (len(blocks), len(problems)))
    return 1 if problems or not blocks else 0


if __name__ == "__main__":
    sys.exit(main())
