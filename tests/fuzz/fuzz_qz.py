#!/usr/bin/env python3
"""Random sessions through the program itself, as a hostile user would type them.

Each session is a key script of random lines built from pieces of the language (file and
directory words, string words, the editors, the browser, the monitor and step menu options)
with random function and cursor keys between and inside them. It runs through the program in
stream mode (--keys, --screen) in a scratch directory of its own, with PATH, HOME and the
printer pointed into that directory, and must end on its own: no signal, no sanitizer report,
no exit status other than 0 or 1, within the time limit.

  fuzz_qz.py QZ [SESSIONS] [SEED]
SESSIONS defaults to $QZ_FUZZ_SESSIONS or 40 (a few seconds); a long run by hand:
  QZ_FUZZ_SESSIONS=5000 tests/fuzz/fuzz_qz.py build-sanitize/qz
A failing session's key script is kept in $QZ_FUZZ_KEEP (default: the system's temp directory)
and named in the output, so it can be run again by hand.
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

# Pieces of typed lines. Loops and jumps are left out: a line that loops for ever
# without reading a key is the user's to stop, not a fault. No piece names a place
# outside the scratch directory (no "..", no drive C root, no lone quote that could
# spell one).
PIECES = [
    "(", ")", "((", "))", "{", "}", "~", "|", "'", "%", ";", ",", ", ", "+", "-", "*", "/",
    "\\", "^", "<", "=", ">", "#", "$", "!", "+$", "&H", "&B", "1", "0", "-1", "2.5", "40000",
    "1e300", "-1e300", "65536", "32767", "-32768", "0/0", ".", "\"\"", "\"ab\"", "\"a b\"",
    "`c`", "_a", "__b", ".c", "..d", "$e", "@", "@#", "@$", "@#(0, 1)", "@$(9, 9)", ":=",
    " := ", "SHOW ", "SHOW$ ", "PRINT ", "ABS", "INT", "ROUND(1, 2)", "NOT", "SHORT", "LONG$",
    "FORM", "GOSUB ", "RETURN", "ENDMAC", "FORGET", "CLS", "AT(3, 4)", "VCHAR", "KEYCHK",
    # file and directory words, on names inside the scratch directory
    "CD ", "MD ", "RD ", "CDIR", "CDIR(0)", "CDIR(\"D\")", "CDRIVE", "CDRIVE#", "CDRIVE := ",
    "DIR ", "DIR \"\"", "FREEDISK", "DEL ", "REN", "MOVE", "COPY", "APPEND", "FINDFILE ",
    "FINDFILE(\"*\", 16)", "NEXTFILE", "FATTR ", "FDATE ", "FTIME ", "TOUCH ", "TEMPFILE ",
    "SPOOL", "BREAK", "VERIFY", "FILES", "FREEFILES", "BREAK := 0 ", "VERIFY := 1 ",
    "(\"a.txt\", \"b.txt\")", "(\"b.txt\", \"sub\\c.txt\")", "(\"sub\", \"sub2\")",
    "\"a.txt\"", "\"A.TXT\"", "\":a.txt\"", "\"sub\"", "\"sub\\\"", "\"*.*\"",
    "\"*.txt\"", "\"ro\\x\"", "\"ro\"", "\"nothere\"", "\"Q:\"", "\"sub\\*\"",
    "\"02-29-2024\"", "\"13-01-2000\"", "\"23:59:59\"", "\"24:00\"", "FILE(\"s.txt\", 1, \"O\")",
    "FILE(\"s.txt\", 2, \"I\")", "WRITE 1, ", "READ 2, $e", "EOF 2", "LOF 1", "FPOS 1", "SEEK(1, 0)",
    # string words
    "LEN", "LEFT$", "RIGHT$", "MID$", "INSTR", "CHR$", "ASC", "STR$", "VAL", "UCASE$", "LCASE$",
    "STRING$", "SPACE$", "LTRIM$", "RTRIM$", "TRIM$", "REPLACE$", "WORD", "REVERSE$",
    "(\"abc\", 2)", "(\"abc\", 0)", "(\"abc\", -1)", "(\"abc\", 1e300)", "(\"\", 1, 1)",
    "(\"abc\", 2, 70000)", "(32767, \"x\")", "(40000, 65)", "(\"abcabc\", \"b\", \"xyz\")",
    # the editors, the browser, the monitor and the step menu
    "EDIT ", "ENTER ", "EDIT $e", "ENTER _a", "EDIT @#", "ENTER @$", "BROWSE ", "BROWSE",
    "/M ", "/MP ", "/D ", "/DP ", "/H 0.0001 ", "/B ", "/T ", "/AV 2 ", "/AM 3 ",
    "/A@ 1 2 ", "/I ", "/C ", "/C cap.txt ",
]

# Keys between and inside lines; F10 at the prompt ends the session, so it is rare.
KEYS = ["<F1>", "<F2>", "<F3>", "<F4>", "<F5>", "<F6>", "<F7>", "<F8>", "<F9>", "<F10>",
        "<Up>", "<Down>", "<Left>", "<Right>", "<PgUp>", "<PgDn>", "<Home>", "<End>", "<Ins>",
        "<Del>", "<Esc>", "<Tab>", "<Bksp>", "<Enter>", "<C-C>", "<C-Left>", "<C-Right>",
        "<C-End>", "<C-Home>", "<C-PgDn>", "<C-D>", "<C-L>", "<C-U>", "<C-P>", "<C-T>", "<C-Z>",
        "<S-F1>", "<S-F4>", "<S-F8>", "<S-F10>", "<A-X>", "<F11>", "<F12>", "<code 0>", "<code 255>", "<code 13>", "<snap>",
        "\n", "\n", "\n", "x", "1", "-", "+", ".", "e", " ", "9", "<<"]


# Words and the arguments they may meet, for lines that get past the first token.
WORDS = ["SHOW ", "SHOW$ ", "CD ", "MD ", "RD ", "CDIR", "DIR ", "FREEDISK", "DEL ", "REN",
         "MOVE", "COPY", "APPEND", "FINDFILE ", "FINDFILE", "NEXTFILE", "FATTR ", "FDATE ",
         "FTIME ", "TOUCH ", "TEMPFILE ", "SPOOL", "LEN", "LEFT$", "RIGHT$", "MID$", "INSTR",
         "CHR$", "ASC", "STR$", "VAL", "UCASE$", "STRING$", "SPACE$", "EDIT ", "ENTER ",
         "BROWSE ", "FATTR \"a.txt\" := ", "FDATE \"a.txt\" := ", "FTIME 1 := ", "$e := ",
         "_a := ", "@$ := ", "CDRIVE := ", "BREAK := ", "SHOW FILEID ", "EDIT MID($e, 2, 3) ",
         "ENTER LEFT($e, 2) ", "EDIT RIGHT(:M, 4) ", "EDIT #_a ", "ENTER ..d ", "EDIT .c ",
         "_a := 123 EDIT _a ", "$e := \"hello world\" EDIT $e ", ":M := \"SHOW 1 \" "]
ARGS = ["", "\"\"", "\"a.txt\"", "\"sub\"", "\"ro\\x\"", "\"ro\\new\"", "\"*\"", "\"?.txt\"",
        "\"nothere\"", "\"sub\\.\\a.txt\"", "\"d:\\\"", "\"q:x\"", "1", "0", "-1", "1.5", "32767",
        "40000", "-40000", "(0/0)", "(\"a.txt\", \"b.txt\")", "(\"a.txt\", \"sub\")",
        "(\"a.txt\", \"a.txt\")", "(\"sub\", \"a.txt\")", "(\"a.txt\", \"ro\\y\")", "(\"\", \"\")",
        "(\"abc\", 2)", "(\"abc\", 2, 1)", "(\"abc\", -5, 70000)", "(32767, \"x\")", "(65, 2)",
        "(\"*\", 16)", "(\"*\", 255)", "(1, \"x\")", "(\"x\", 1)", "((((1))))", "$e", "@$", "_a",
        "\"02-29-2023\"", "\"12-31-2107\"", "\"01-01-1979\"", "\"00:00:00\"", "\"23:60:00\""]


def statement(rng):
    return rng.choice(WORDS) + rng.choice(ARGS)


def session(rng):
    # The monitor's timed pause stays short (0 would be a second per token).
    keys = ["/H 0.0005\n"]
    for _ in range(rng.randint(1, 12)):
        if rng.random() < 0.3:
            for _ in range(rng.randint(1, 10)):
                key = rng.choice(KEYS)
                keys.append(rng.choice(KEYS[:9]) if key == "<F10>" and rng.random() < 0.8 else key)
        if rng.random() < 0.5:
            line = "".join(rng.choice(PIECES) + rng.choice(["", " ", " ", " "])
                           for _ in range(rng.randint(1, 10)))
        else:
            line = " ".join(statement(rng) for _ in range(rng.randint(1, 4)))
        # A long string now and then.
        if rng.random() < 0.05:
            line += "SHOW LEN(STRING$(32767, \"x\") + \"y\")"
        keys.append(line.replace("<", "<<") + "\n")
    return "".join(keys)


def scratch(base):
    os.makedirs(os.path.join(base, "sub"))
    os.makedirs(os.path.join(base, "ro"))
    os.makedirs(os.path.join(base, "bin"))
    os.makedirs(os.path.join(base, "ddrive"))
    with open(os.path.join(base, "a.txt"), "w") as f:
        f.write("alpha\r\nbeta\r\n")
    with open(os.path.join(base, "ro", "x"), "w") as f:
        f.write("x")
    with open(os.path.join(base, "M.MAC"), "w") as f:
        f.write("SHOW \"m\" RETURN ")
    os.chmod(os.path.join(base, "ro"), 0o555)


def libraries(qz):
    """The shared libraries the program loads, for a jail of its own."""
    out = subprocess.run(["ldd", qz], capture_output=True, text=True).stdout
    return [w for line in out.splitlines() for w in line.split() if w.startswith("/")]


def jail_possible():
    # Only root can make the jail; without it the pieces alone keep the file words
    # inside the scratch directory.
    return (os.geteuid() == 0 and shutil.which("unshare") and shutil.which("chroot")
            and shutil.which("ldd") and os.path.exists("/bin/mount")
            and os.environ.get("QZ_FUZZ_JAIL", "1") != "0")


def run(qz, script, limit, jail):
    base = tempfile.mkdtemp(prefix="qzfuzz-")
    try:
        scratch(base)
        inside = "/" if jail else base + "/"
        keys = os.path.join(base, "keys.txt")
        with open(keys, "w", encoding="utf-8") as f:
            f.write(script)
        env = {"PATH": inside + "bin", "HOME": inside, "QZ_HISTORY": "",
               "QZ_PRINTER": inside + "printer.txt", "SHELL": "/bin/true",
               "VISUAL": "/bin/true", "QZ_DRIVE_D": inside + "ddrive", "TZ": "UTC",
               "ASAN_OPTIONS": "detect_leaks=0", "UBSAN_OPTIONS": "print_stacktrace=1"}
        args = ["--keys", inside + "keys.txt", "--screen", inside + "screen.txt"]
        if jail:
            # The program sees only the scratch directory (as C:\) and a read-only /proc,
            # which the sanitizer needs; a drive or ".." cannot reach the machine's files.
            shutil.copy(qz, os.path.join(base, "bin", "qz"))
            for lib in jail:
                os.makedirs(base + os.path.dirname(lib), exist_ok=True)
                shutil.copy(lib, base + lib)
            os.makedirs(os.path.join(base, "proc"))
            command = [shutil.which("unshare"), "-m", "--propagation", "private", "/bin/sh", "-c",
                       'b="$1"; shift; /bin/mount --bind /proc "$b/proc" && '
                       '/bin/mount -o remount,bind,ro "$b/proc" && exec "$0" "$b" /bin/qz "$@"',
                       shutil.which("chroot"), base] + args
        else:
            command = [qz] + args
        try:
            p = subprocess.run(command, cwd=base, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=limit)
        except subprocess.TimeoutExpired:
            return "no end within %d seconds" % limit
        err = p.stderr.decode("utf-8", "replace")
        if "Sanitizer" in err or "runtime error" in err:
            return "sanitizer report:\n" + err[-4000:]
        if p.returncode not in (0, 1):
            return "exit status %d\n%s" % (p.returncode, err[-2000:])
        return None
    finally:
        os.chmod(os.path.join(base, "ro"), 0o755)
        shutil.rmtree(base, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print("usage: fuzz_qz.py QZ [SESSIONS] [SEED]")
        return 2
    qz = os.path.abspath(sys.argv[1])
    sessions = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("QZ_FUZZ_SESSIONS", "40"))
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else int(os.environ.get("QZ_FUZZ_SEED", "1"))
    keep = os.environ.get("QZ_FUZZ_KEEP", tempfile.gettempdir())
    limit = 20 if "sanitize" in qz else 10
    jail = libraries(qz) if jail_possible() else None
    jobs = int(os.environ.get("QZ_FUZZ_JOBS", str(min(8, os.cpu_count() or 1))))
    scripts = [session(random.Random(seed * 1000003 + i)) for i in range(sessions)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        problems = list(pool.map(lambda s: run(qz, s, limit, jail), scripts))
    failures = 0
    for i, (script, problem) in enumerate(zip(scripts, problems)):
        if problem:
            failures += 1
            kept = os.path.join(keep, "qzfuzz-failed-%d-%d.keys" % (seed, i))
            with open(kept, "w", encoding="utf-8") as f:
                f.write(script)
            print("FAIL session %d (seed %d): %s\n  keys: %s" % (i, seed, problem, kept))
    print("%d sessions, %d failed" % (sessions, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
