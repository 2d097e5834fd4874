#!/usr/bin/env python3
"""Runs the transcript and screen cases through build/qz exactly as a user runs it.

Cases come in two forms. A case file (*.cases) holds many small cases as text; a case
directory (a directory of directories, such as cases/streams) holds one case per
directory where fixtures are binary or a case needs several runs:
  runs          command lines, one per run (an empty line: no items); default "RUN.MAC"
  *.MAC, files/ copied into the work directory before the first run
  stdin         keys for every run (default: none)
  expected.out  the transcripts of the runs, each followed by "exit N" (standard error may
                hold only copies of transcript lines, as in a case file without "--- stderr")
  expected/     files that must exist afterwards with exactly these bytes
  absent        names that must not exist afterwards, one per line

A case file (*.cases) holds cases separated by lines "=== NAME". Within a case:
  --- file NAME        the following lines are written to NAME (in a fresh temporary
                       directory; NAME may hold directories, made as needed) before the
                       run; line ends are CR LF unless the section is "--- file NAME lf"
  --- env              lines NAME=VALUE set for the run; "{tmp}" in VALUE is the case's
                       temporary directory
  --- args             one line of command-line items given to build/qz
  --- stdin            the keys typed on standard input (stream mode)
  --- keys             a key script given with --keys (and --screen when "--- screen" follows)
  --- out              the exact transcript expected on standard output; "{...}" in it
                       matches any run of characters within a line (paths, free bytes)
  --- status N         the expected exit status (default 0)
  --- stderr           the exact text expected on standard error; without it, standard error
                       may hold only copies of transcript lines (the error lines), so a
                       crash, a sanitizer report or a stray message still fails the case
  --- expect NAME      the expected content of file NAME after the run (LF shown as LF,
                       CR LF written as the two characters "\\r" before the line end)
  --- absent NAME      file NAME must not exist after the run
  --- snapshots        the expected screen snapshots (--- screen N --- lines included;
                       trailing empty rows at the end may be left out)
  --- realtime S       the run uses the real clock and must take at least S seconds
                       of wall-clock time (every other case runs on the test clock,
                       QZ_TEST_CLOCK=1, where pauses and sleeps pass at once)
In every section "\\r" stands for a carriage return, "\\0" for a zero byte and "\\t" for a tab,
a line ending in "$" has the "$" removed (so "abc $" is "abc "), and a last line ending in
"\\c" ends the text without a line end.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

QZ = None
KEYWORDS = {"file", "env", "args", "stdin", "keys", "out", "status", "stderr", "expect", "absent",
            "snapshots", "realtime"}


def unescape(text):
    text = "\n".join(l[:-1] if l.endswith("$") else l for l in text.split("\n"))
    return text.replace("\\r", "\r").replace("\\0", "\0").replace("\\t", "\t")


def parse(path):
    cases = []
    current = None
    section = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines:
        if line.startswith("=== "):
            current = {"name": line[4:].strip(), "sections": []}
            cases.append(current)
            section = None
            continue
        if current is None:
            continue
        if line.startswith("--- ") and line[4:].split()[0] in KEYWORDS:
            section = [line[4:].strip(), []]
            current["sections"].append(section)
            continue
        if section is not None:
            section[1].append(line)
    for case in cases:
        for section in case["sections"]:
            body = section[1]
            while body and body[-1] == "":
                body.pop()
            text = "\n".join(body) + ("\n" if body else "")
            if text.endswith("\\c\n"):
                text = text[:-3]
            section[1] = text
    return cases


def stray_stderr(stdout, stderr):
    """The lines of stderr that are no copy of a transcript line."""
    lines = set(stdout.split("\n"))
    return [l for l in stderr.split("\n")[:-1 if stderr.endswith("\n") else None]
            if l not in lines]


def run_case(case):
    with tempfile.TemporaryDirectory() as tmp:
        args, stdin, keys, screen = [], "", None, None
        out, status, expects, absent, err = None, 0, [], [], None
        realtime = None
        extra_env = {}
        for head, body in case["sections"]:
            words = head.split()
            kind = words[0]
            if kind == "file":
                content = unescape(body)
                if not (len(words) > 2 and words[2] == "lf"):
                    content = content.replace("\n", "\r\n")
                target = os.path.join(tmp, words[1])
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(content.encode("latin-1"))
            elif kind == "env":
                for line in body.split("\n"):
                    if "=" in line:
                        name, value = line.split("=", 1)
                        extra_env[name] = value.replace("{tmp}", tmp)
            elif kind == "args":
                args = body.split()
            elif kind == "stdin":
                stdin = unescape(body)
            elif kind == "keys":
                keys = unescape(body)
            elif kind == "out":
                out = unescape(body)
            elif kind == "status":
                status = int(words[1])
            elif kind == "stderr":
                err = unescape(body)
            elif kind == "expect":
                expects.append((words[1], unescape(body)))
            elif kind == "absent":
                absent.append(words[1])
            elif kind == "snapshots":
                screen = unescape(body)
            elif kind == "realtime":
                realtime = float(words[1])
        cmd = [QZ]
        if keys is not None:
            with open(os.path.join(tmp, "case.keys"), "w", encoding="utf-8") as f:
                f.write(keys)
            cmd += ["--keys", "case.keys"]
        if screen is not None:
            cmd += ["--screen", "case.screen"]
        env = dict(os.environ)
        env["QZ_PRINTER"] = os.path.join(tmp, "printer.txt")
        env["QZ_HISTORY"] = os.path.join(tmp, ".history")
        env.pop("QZ_DRIVE_D", None)
        if realtime is None:
            env["QZ_TEST_CLOCK"] = "1"
        else:
            env.pop("QZ_TEST_CLOCK", None)
        env.update(extra_env)
        began = time.monotonic()
        try:
            p = subprocess.run(cmd + ["--"] + args, cwd=tmp, input=stdin.encode("utf-8"),
                               capture_output=True, timeout=60, env=env)
        except subprocess.TimeoutExpired:
            return ["timed out"]
        took = time.monotonic() - began
        problems = []
        if realtime is not None and took < realtime:
            problems.append("took %.2f s of real time, expected at least %g" % (took, realtime))
        got = p.stdout.decode("utf-8", errors="replace")
        if out is not None and "{...}" in out:
            pattern = "".join("[^\n]*" if i % 2 else re.escape(part)
                              for i, part in enumerate(re.split(r"(\{\.\.\.\})", out)))
            if not re.fullmatch(pattern, got):
                problems.append("transcript differs\n--- expected\n%s--- got\n%s" % (out, got))
        elif out is not None and got != out:
            problems.append("transcript differs\n--- expected\n%s--- got\n%s" % (out, got))
        got_err = p.stderr.decode("utf-8", errors="replace")
        if err is not None and got_err != err:
            problems.append("stderr differs\n--- expected\n%s--- got\n%s" % (err, got_err))
        elif err is None and stray_stderr(got, got_err):
            problems.append("unexpected stderr\n%s" % got_err)
        if p.returncode != status:
            problems.append("exit status %d, expected %d (stderr: %s)" %
                            (p.returncode, status, p.stderr.decode(errors="replace")))
        for name, want in expects:
            try:
                with open(os.path.join(tmp, name), "rb") as f:
                    have = f.read().decode("latin-1").replace("\r\n", "\\r\n")
            except OSError:
                have = None
            want = want.replace("\r\n", "\\r\n")
            if have != want:
                problems.append("file %s differs\n--- expected\n%s--- got\n%s" % (name, want, have))
        for name in absent:
            folder, base = os.path.split(os.path.join(tmp, name))
            if os.path.isdir(folder) and any(f.lower() == base.lower() for f in os.listdir(folder)):
                problems.append("file %s exists" % name)
        if screen is not None:
            try:
                with open(os.path.join(tmp, "case.screen"), encoding="utf-8") as f:
                    have = f.read()
            except OSError:
                have = None
            if have is not None:
                have = have.rstrip("\n") + "\n"
            if have != screen.rstrip("\n") + "\n":
                problems.append("screen differs\n--- expected\n%s--- got\n%s" % (screen, have))
        return problems


def run_directory_case(case_dir):
    import glob
    import shutil
    with tempfile.TemporaryDirectory() as tmp:
        for f in glob.glob(os.path.join(case_dir, "*.MAC")):
            shutil.copy(f, tmp)
        if os.path.isdir(os.path.join(case_dir, "files")):
            shutil.copytree(os.path.join(case_dir, "files"), tmp, dirs_exist_ok=True)
        stdin = b""
        if os.path.exists(os.path.join(case_dir, "stdin")):
            with open(os.path.join(case_dir, "stdin"), "rb") as f:
                stdin = f.read()
        runs = ["RUN.MAC"]
        if os.path.exists(os.path.join(case_dir, "runs")):
            with open(os.path.join(case_dir, "runs"), encoding="utf-8") as f:
                runs = f.read().split("\n")
                if runs and runs[-1] == "":
                    runs.pop()
        env = dict(os.environ)
        env["QZ_PRINTER"] = os.path.join(tmp, ".printer")
        env["QZ_HISTORY"] = os.path.join(tmp, ".history")
        env["QZ_TEST_CLOCK"] = "1"
        transcript = b""
        for line in runs:
            try:
                p = subprocess.run([QZ, "--stream"] + line.split(), cwd=tmp, input=stdin,
                                   capture_output=True, timeout=60, env=env)
            except subprocess.TimeoutExpired:
                return ["timed out"]
            transcript += p.stdout + ("exit %d\n" % p.returncode).encode()
            stray = stray_stderr(p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace"))
            if stray:
                return ["run %r: unexpected stderr\n%s" % (line, "\n".join(stray))]
        problems = []
        with open(os.path.join(case_dir, "expected.out"), "rb") as f:
            want = f.read()
        if transcript != want:
            problems.append("transcript differs\n--- expected\n%s--- got\n%s" %
                            (want.decode(errors="replace"), transcript.decode(errors="replace")))
        expected_dir = os.path.join(case_dir, "expected")
        if os.path.isdir(expected_dir):
            for name in sorted(os.listdir(expected_dir)):
                with open(os.path.join(expected_dir, name), "rb") as f:
                    want = f.read()
                try:
                    with open(os.path.join(tmp, name), "rb") as f:
                        have = f.read()
                except OSError:
                    have = None
                if have != want:
                    problems.append("file %s differs: expected %r, got %r" % (name, want[:200], have and have[:200]))
        if os.path.exists(os.path.join(case_dir, "absent")):
            with open(os.path.join(case_dir, "absent"), encoding="utf-8") as f:
                for name in f.read().split():
                    if os.path.exists(os.path.join(tmp, name)):
                        problems.append("file %s exists" % name)
        return problems


def main():
    global QZ
    QZ = os.path.abspath(sys.argv[1])
    files = sys.argv[2:]
    only = os.environ.get("QZ_CASE")
    failed = total = 0
    for path in files:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if only and not re.search(only, name):
                    continue
                total += 1
                problems = run_directory_case(os.path.join(path, name))
                if problems:
                    failed += 1
                    print("FAIL %s: %s" % (os.path.basename(path), name))
                    for p in problems:
                        print("  " + p.replace("\n", "\n  "))
            continue
        for case in parse(path):
            if only and not re.search(only, case["name"]):
                continue
            total += 1
            problems = run_case(case)
            if problems:
                failed += 1
                print("FAIL %s: %s" % (os.path.basename(path), case["name"]))
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
    print("%d cases, %d failed" % (total, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
