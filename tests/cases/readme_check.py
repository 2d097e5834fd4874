#!/usr/bin/env python3
"""Checks that the worked examples of README.md and the docs/ pages are those of
readme.cases, which the case runner checks against build/qz, so that the pages cannot drift
from the program. Every case is shown on some page, and every relative link of a page leads
to a file that exists and, with "#anchor", to a heading of that page.

In a page an example is a fenced block right after a line "<!-- case: NAME -->", NAME
being a case of readme.cases. A block whose first line is "->..." is the case's transcript
without the banner's two lines and the last prompt; "$ build/qz ITEMS" followed by lines is
a run with those items and its transcript; "$ printf '...' | build/qz" followed by lines is a
run with those keys; any other block is the case's first file. Trailing blanks of lines are
not compared (README cannot show them).
usage: readme_check.py PAGE.md... readme.cases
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


def anchor(heading):
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def link_problems(page, text):
    problems = []
    base = os.path.dirname(page)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, frag = target.partition("#")
        dest = os.path.normpath(os.path.join(base, path)) if path else page
        if not os.path.exists(dest):
            problems.append("%s links to %s, which does not exist" % (page, target))
        elif frag:
            heads = re.findall(r"^#+ (.+)$", open(dest, encoding="utf-8").read(), re.M)
            if frag not in {anchor(h) for h in heads}:
                problems.append("%s links to %s, a heading that page does not have" %
                                (page, target))
    return problems


def main():
    pages, cases_path = sys.argv[1:-1], sys.argv[-1]
    cases = {c["name"]: sections(c) for c in run_cases.parse(cases_path)}
    blocks = []
    problems = []
    for page in pages:
        text = open(page, encoding="utf-8").read()
        found = re.findall(r"<!-- case: (.+?) -->\n```\n(.*?)```\n", text, re.S)
        if len(re.findall(r"^<!-- case:", text, re.M)) != len(found):
            problems.append("%s: a case marker without a fenced block right after it" % page)
        blocks += [(page, name, block) for name, block in found]
        problems += link_problems(page, text)
    used = set()
    for page, name, block in blocks:
        if name not in cases:
            problems.append("%s names a case '%s' that readme.cases does not have" % (page, name))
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
                problems.append("%s: the page runs %s, the case %s" % (name, items, args))
            shown, want = shown[1:], lines(out)
        elif shown and shown[0].startswith("$ printf '"):
            m = re.match(r"\$ printf '(.*)' \| build/qz$", shown[0])
            keys = m.group(1).replace("\\n", "\n") if m else None
            if keys != case.get("stdin", ("stdin", ""))[1]:
                problems.append("%s: the page types %r, the case %r" % (name, keys, case.get("stdin")))
            shown, want = shown[1:], lines(out)
            if want and want[-1] == "->":
                want.pop()
        else:
            want = lines(case.get("file", ("file", ""))[1])
        if shown != want:
            problems.append("%s: %s shows\n%s\n  the case gives\n%s" %
                            (name, page, "\n".join(shown), "\n".join(want)))
    for name in cases:
        if name not in used:
            problems.append("readme.cases has a case '%s' that no page shows" % name)
    for p in problems:
        print("FAIL " + p)
    print("%d examples on %d pages, %d problems" % (len(blocks), len(pages), len(problems)))
    return 1 if problems or not blocks else 0


if __name__ == "__main__":
    sys.exit(main())
