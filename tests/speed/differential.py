#!/usr/bin/env python3
"""Differential test of the speed caches: random programs run through build/qz
with the caches on and with QZ_NOCACHE=1, and the two runs must agree byte for
byte: the transcript (abort reports with their line and column included), the
exit status, and a dump of the variables, macro texts and macro positions that
every program ends with.

The programs are macro files and typed lines made of the language's pieces,
with the shapes that test the caches' invalidation: macros that rewrite
themselves and each other, labels moved by reassignment, FORGET between a
reference and its use (the next GOSUB loads the file again), allocation options
inside loops, echo and the printer trace switched on and off (the printer's
file is compared too), the shapes the fused paths take (assignments of a
parenthesis, operands that are literals, variables or LCOUNT, one-comparison
loop conditions) with typed targets that overflow, division by zero, holds,
planes and apostrophes, labels of every form, streams written and read back
(two streams on one file, long lines, EOF loops; the files are compared too),
condition blocks on a word of one plain argument (EOF on streams open, not
yet opened, forgotten, at their end or missing, ABS and the like), strings and
comments that hold label marks, tabs, form feeds and CR, LF and CR LF line ends,
loops over variables by position (past the table's end, with positions shifted
by variables made or forgotten inside the loop), loops of string appends with
length conditions (up to and past the longest string, on shared strings), words
with argument lists of plain items and of others (wrong counts, argument errors,
long strings, nested words, levels at their bounds), loops whose fused assignments
run every pass beside a statement no compiled pass takes, and loops of many passes over
fused statements (variables by position among them), which the compiled loop passes
take over (the runs with the caches on count those passes through
QZ_COMPILED_STATS, and the test fails when none ran).

Usage: differential.py QZ_BINARY
  QZ_DIFF_SECONDS  how long to run (default 20)
  QZ_DIFF_SEED     first seed (default 1; "random" for a seed from the clock)
  QZ_DIFF_KEEP     a directory where a failing program is kept (default: the
                   failing program is printed)
  QZ_DIFF_REFERENCE  another build of qz: its runs (with its caches on) take the
                   place of the QZ_NOCACHE=1 runs, to compare two builds by hand
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

MACROS = ["M1.MAC", "M2.MAC", "M3.MAC"]
LABELS = ["a", "b", "c", "10", "top"]
GUARD = "_g := (_g + 1) {_g > 300 ABORT} "


class Gen:
    def __init__(self, rng):
        self.r = rng

    def sep(self):
        return self.r.choice([" ", " ", " ", "  ", "\t", "\r", "\n", "\r\n", "\f", " \t"])

    def number(self):
        return self.r.choice(["0", "1", "2", "3", "7", "-1", "2.5", "1,000", "10"])

    def term(self):
        r = self.r
        return r.choice([
            self.number(), "..a", "..b", ".c", "_i", "__l", "LCOUNT", "(..a + 1)",
            "(_i * 2 - 1)", "#$s", "(..a + ..b)", "@#", "CMACRO", "MPOS 1",
            "_s", "LCOUNT#", "LCOUNT(1)", "(..a+1)", "(LCOUNT + _s)", "('..b + 1)'",
            "((..a + 1) * (..b - 2))", "(..a + 1 % * 2)", "@#(0, 1)",
        ])

    def numeric_var(self):
        return self.r.choice(["..a", "..b", ".c", "_i", "__l", "_s"])

    def fused_shape(self):
        """The shapes the fused paths take, with their edge cases: typed
        targets that overflow, division by zero, holds, nesting, planes,
        apostrophes, FORGET, trace and echo."""
        r = self.r
        v, w = self.numeric_var(), self.numeric_var()
        op = r.choice([" + ", " - ", " * ", " + ", "+", " / ", " \\ "])
        operand = r.choice([w, "LCOUNT", "1", "300", "70000", "0", "2.5", w, "LCOUNT#", "(" + w + ")"])
        k = r.randrange(18)
        if k == 16:
            # terms that are parentheses: after '#', a prefix minus, a plane bar
            # and a position sigil
            return ("SHOW #(" + v + op + operand + "), -(" + w + " * 2)" +
                    r.choice(["", " %", "% + 1"]) + ", ..#(LCOUNT + 1)" +
                    r.choice(["", " |(1 - 1)", " |(" + v + " - " + v + ")"]))
        if k == 17:
            return ("[..#(LCOUNT + 1) := (..#(LCOUNT + 1) + " + operand + ") " +
                    r.choice(["{LCOUNT<2}", "{LCOUNT < " + v + "}", "FORGET ..#(1) {LCOUNT<1}"]) + "]")
        if k < 4:
            return v + " := (" + v + op + operand + ")"
        if k < 5:
            return v + " := (" + v + op + operand + r.choice([" + LCOUNT", " * 300", " - 1"]) + ")"
        if k < 6:
            return r.choice(["", "FORGET " + v + " "]) + v + " := (" + operand + op + v + ")"
        if k < 7:
            return v + " := (" + v + " + 1 % " + r.choice(["+ 2", "* 3", "- " + w]) + ")"
        if k < 8:
            return v + " := " + w + " := (" + w + op + operand + ")"
        if k < 9:
            return "' |" + r.choice(["1", "-1", "0"]) + " " + v + " := (" + v + op + operand + ") |'"
        if k < 10:
            return v + " := ('" + r.choice(["", "#", "$"]) + v + op + operand + ")'" + r.choice(["", "#"])
        if k < 11:
            body = v + " := (" + v + op + operand + ")"
            return "[" + body + " {LCOUNT" + r.choice(["<", " < ", "<=", " = ", ">"]) + str(r.randrange(0, 4)) + "}]"
        if k < 12:
            return "[" + v + " := (" + v + " + LCOUNT) " + r.choice(["{LCOUNT<3}", "{" + v + " < 40}", "{LCOUNT<_s}"]) + "]"
        if k < 13:
            return "SHOW (" + v + op + operand + "), @#(0, 1), @#(-1, 1), VARID 0"
        if k < 14:
            return r.choice(["/T ", "/MP ", "/T ", "/MP "]) + v + " := (" + v + op + operand + ")" + r.choice([" /T", " /MP", ""])
        if k < 15:
            return "{" + v + " < " + operand + " " + w + " := (" + w + op + "1)}"
        return "SHOW (" + v + " + (" + w + op + operand + ")), " + v

    def loop_shape(self):
        """Loops of many passes whose bodies are fused statements, run as
        compiled passes: they hand back at the last pass, at a typed
        variable out of range, around the break-key poll, and stand aside for
        the trace, FORGET and allocation options, and for a body that holds
        anything else."""
        r = self.r
        n = r.choice([3, 4, 5, 9, 40, 63, 64, 65, 200, 1000, 3000])

        def operand():
            return r.choice(["..a", "..b", ".c", "_i", "__l", "_s", "LCOUNT", "LCOUNT", "1", "2.5", "0",
                             "300", "-1", "70000", "32767", "1,000"])

        def stmt():
            v = self.numeric_var()
            terms = [operand() for _ in range(r.randrange(1, 5))]
            if r.random() < 0.6:
                terms[0] = v
            ops = [r.choice([" + ", " - ", " * ", " / ", "+", " + "]) for _ in terms[1:]]
            expr = terms[0] + "".join(o + t for o, t in zip(ops, terms[1:]))
            return v + r.choice([" := ", ":=", " :=  "]) + "(" + expr + ")"

        parts = [stmt() for _ in range(r.randrange(1, 4))]
        k = r.randrange(12)
        if k == 0:
            parts.insert(r.randrange(len(parts) + 1), r.choice(["SHOW LCOUNT", "_i", "** c **", "/T", "'"]))
        elif k == 1:
            parts.append(r.choice(["{LCOUNT = 7}", "{_i > 5}"]))
        sep = r.choice([" ", " ", "  ", "\t", "\r\n", "\n", " \r"])
        cond = r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}", "{%d > LCOUNT}", "{LCOUNT <= %d}", "{LCOUNT<>%d}"]) % n
        loop = "[" + sep.join(parts) + sep + cond + "]"
        if r.random() < 0.3:
            # the body, or a part of it, as a label called from the loop (the
            # labels of each loop their own, so that no JUMP goes back)
            self.loops = getattr(self, "loops", 0) + 1
            lp, lx = "lp%d" % self.loops, "lx%d" % self.loops
            called = sep.join(parts[:r.randrange(1, len(parts) + 1)])
            ret = r.choice(["RETURN", "RETURN", "RETURN ", "RETURN{_i < 9}", "RETURN(1)", "return"])
            call = r.choice(['CALL "%s"', 'CALL "%s"', "CALL `%s`", 'CALL  "%s"', 'CALL{1} "%s"', 'JUMP "%s"']) % lp
            inner = r.choice([call, call + sep + call, parts[0] + sep + call])
            loop = ("[" + inner + sep + cond + "] " + r.choice(['JUMP "%s" ' % lx, ""]) + ":>" + lp + " " + called +
                    sep + ret + " :>" + lx)
        if r.random() < 0.25:
            loop = "[" + loop + " _i := (_i + 1) {LCOUNT<" + str(r.randrange(1, 4)) + "}]"
        pre = r.choice(["", "", "", "_i := 0 ", "..a := 0 ", "_s := 0 ", "/T ", "FORGET ..a ", "/A.. 40 "])
        post = r.choice(["", "", " SHOW ..a, .c, _i, __l, _s, LCOUNT", " /T"])
        return pre + loop + post

    def quick_assignment_loop(self):
        """Loops whose body holds a statement no compiled pass takes, so that
        their fused assignments run every pass on the fused road (the quick
        road once a site has run): targets of every type that overflow,
        operands read and written in one statement, variables made or
        forgotten inside the loop (the tables' change counts), the trace and
        the monitor switched on, blanks of every kind after the ')', names
        and records of other lengths written between, cells left busy."""
        r = self.r
        n = r.choice([2, 3, 5, 40, 63, 64, 65, 130, 300])
        v = r.choice(["..a", "..b", ".c", "_i", "__l", "_s", "__n", "..longername"])
        w = r.choice(["..a", "..b", ".c", "_i", "__l", v, v])
        other = r.choice(["1", "LCOUNT", w, "300", "70000", "0.5", "-1", "2.5"])
        op = r.choice([" + ", " - ", " * ", "+", " + ", " / "])
        stmt = v + r.choice([" := ", ":=", " :=  "]) + "(" + r.choice([v, w, "LCOUNT", "2"]) + op + other
        if r.random() < 0.4:
            stmt += r.choice([" + LCOUNT", " * 300", " - " + w, " + 1", " / 3"])
        stmt += ")"
        plain = r.choice(['$s := "x"', '$longer := "ab"', "$s := :#2", "_z := 1", "SHOW 5", "** c **",
                          "$t := $s", '$s := "x" .c := 2', "VARID 0"])
        after = r.choice([" ", " ", "  ", "\t", "\r\n", " ", "\n"])
        body = r.choice([plain + " " + stmt, stmt + after + plain, plain + " " + stmt + after + plain])
        if r.random() < 0.3:
            body += " " + r.choice([w + " := (" + w + " + 1)", "_i := (LCOUNT * 2)", stmt])
        if r.random() < 0.25:
            # a block inside a parenthesis: a false one does not end the loop
            body += " _q := (" + r.choice(["{LCOUNT = 7 /T}", "{LCOUNT = 9 FORGET " + w + "}",
                                           "{LCOUNT = 5 _new := 1}", "{LCOUNT = 3 /MP}",
                                           "{LCOUNT = 4 FORGET " + v + "}", "{LCOUNT = 6 .new := 2}",
                                           "{LCOUNT = 8 @#(0, 1) := 1}", "{LCOUNT = 2 /A.. 50}"]) + " + 1)"
        cond = r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}", "{%d > LCOUNT}"]) % n
        loop = "[" + body + r.choice([" ", "\r", "  "]) + cond + "]"
        if r.random() < 0.25:
            loop = "[" + loop + " _i := (_i + 1) {LCOUNT<" + str(r.randrange(1, 4)) + "}]"
        pre = r.choice(["", "", v + " := 0 ", "_s := 0 ", "/T ", "FORGET " + v + " ", '$s := "" ', "__n := 0 "])
        post = r.choice(["", " SHOW VARID 0, LASTVAR 4", " SHOW ..a, .c, _i, __l, _s, __n", " /T", " SHOW " + v])
        return pre + loop + post

    def gosub_shape(self, me):
        """Loops that GOSUB a macro of fused statements, which the compiled
        passes follow into its text and back at its end or RETURN: the macro
        rewritten by itself or the caller, forgotten between calls (the next
        GOSUB loads a missing file), missing from the start, a typed variable
        overflowing in it, a nested GOSUB or CALL, chaining and echo on."""
        r = self.r
        n = r.choice([3, 5, 40, 64, 65, 300, 2000])

        def stmt():
            v = self.numeric_var()
            return (v + r.choice([" := ", ":="]) + "(" + v + r.choice([" + ", " - ", "+", " * "]) +
                    r.choice(["1", "2", "LCOUNT", "..b", "300", "1", "0.5"]) + ")")

        sep = r.choice(["\r", "\r", "\r\n", "\n", " ", "\t"])
        body = sep.join(stmt() for _ in range(r.randrange(0, 4)))
        k = r.randrange(14)
        if k == 0:
            body += sep + r.choice(["RETURN", "RETURN ", "RETURN{_i < 9}", "RETURN(1)"])
        elif k == 1:
            body = "#!qz" + sep + body
        elif k == 2:
            body += sep + "CALL `in` RETURN :>in " + stmt() + sep + "RETURN"
        elif k == 3:
            body += sep + r.choice(["GOSUB `G2.MAC`", "GOSUB `g2.mac` " + stmt()])
        elif k == 4:
            body += sep + r.choice([":G1.MAC := (:G1.MAC)", ":" + me + " := (:" + me + ")",
                                    "{LCOUNT = 7 :G1.MAC := (:G1.MAC)}"])
        elif k == 5:
            body += sep + r.choice(["{LCOUNT = 9 FORGET :G1.MAC}", "{LCOUNT = 4 FORGET :G2.MAC}"])
        elif k == 6:
            body += sep + r.choice(["_s := (_s + 300)", "__l := (__l * 3)", "_s := (_s - LCOUNT)"])
        elif k == 7:
            body += sep + r.choice(["SHOW LCOUNT", "ENDMAC", "** x **"])
        body += r.choice(["", "", sep, "  ", "\r\n"])
        g2 = sep.join(stmt() for _ in range(r.randrange(1, 3)))
        pre = ':G1.MAC := "' + body + '" '
        if r.random() < 0.5:
            pre += ':G2.MAC := "' + g2 + '" '
        switch = r.choice(["", "", "", "_i := 0 ", "_s := 0 ", "/T ", "CHAIN ", "FORGET :G1.MAC ",
                           "/A.. 40 "])
        pre += switch
        name = r.choice(["G1.MAC"] * 6 + ["g1.mac", "G2.MAC", "NOFILE.MAC"])
        call = r.choice(['GOSUB "%s"', 'GOSUB "%s"', 'GOSUB  "%s"', "GOSUB `%s`", 'GOSUB{1} "%s"',
                         'GOSUB{_i < 5} "%s"', 'GOSUB "%s"%%']) % name
        inner = r.choice([call, call, stmt() + " " + call, call + " " + call])
        cond = r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}", "{%d > LCOUNT}"]) % n
        loop = "[" + inner + r.choice([" ", "\r", "  "]) + cond + "]"
        post = r.choice(["", ' SHOW ..a, ..b, .c, _i, __l, _s, MPOS "G1.MAC", CMACRO', " /T", " ENDCHAIN"])
        if switch == "CHAIN ":
            post = " ENDCHAIN"
        return pre + loop + post

    def positional_loop(self):
        """Loops over variables by position (sigil, '#' and a parenthesis):
        positions past the table's end, typed kinds that overflow, indexes
        that round half to even, variables created or forgotten in the loop
        so that the positions shift, the trace and a second level taken."""
        r = self.r
        n = r.choice([2, 3, 5, 40, 63, 64, 65, 130, 300])
        sig = r.choice(["..", "..", "..", ".", "_", "__"])
        index = r.choice(["LCOUNT + 1", "LCOUNT+1", "LCOUNT + 1", "LCOUNT / 2 + 1", "_i + 1", "2", "LCOUNT * 2 + 1",
                          "LCOUNT + 1 - 1", "1 + LCOUNT", "LCOUNT / 2", "LCOUNT", "LCOUNT - 1", "__l", "(LCOUNT)"])
        ref = sig + "#(" + index + ")"
        other = r.choice(["LCOUNT", "1", "..a", "70000", "0.5", ref, sig + "#(1)", "..#(2)", "_#(LCOUNT)"])
        op = r.choice([" + ", " - ", " * ", "+", " + ", " / "])
        v = self.numeric_var()
        body = r.choice([
            ref + " := (" + ref + op + other + ")",
            ref + " := (" + other + op + ref + " + LCOUNT)",
            v + " := (" + v + op + ref + ")",
            v + " := (" + ref + ")",
            ref + " := (" + v + " + 1)",
            "SHOW " + ref + ", VARID " + ref,
        ])
        k = r.randrange(8)
        if k == 0:
            # a new name that sorts first moves every position up by one
            body += ' $k := ("' + sig + '0" +$ #(65 + LCOUNT)) ' + sig + "($k)"
        elif k == 1:
            body += " " + r.choice(["FORGET " + sig + "#(1)", "FORGET ..a", "_i := (_i + 1)", "/T", "'"])
        elif k == 2:
            body = "' |1 " + body + " |'"
        cond = r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}", "{LCOUNT <= %d}"]) % n
        pre = r.choice(["", "", "", "_i := 0 ", "/A" + sig + " 80 ", "/T ", "__l := 3 ", ""])
        if r.random() < 0.8:
            # enough variables of the kind that most positions are in the table
            pre += ('[$k := ("' + sig + 'v" +$ #(65 + LCOUNT)) ' + sig + "($k) {LCOUNT<" +
                    str(r.choice([4, 20, 40])) + "}] ")
        post = r.choice(["", " SHOW VARID 0, ..a, ..b", " /T"])
        return pre + "[" + body + " " + cond + "]" + post

    def positional_compiled_loop(self):
        """Loops of many passes over variables by position, which the
        compiled passes take over with a slot worked out each pass: positions
        that run past the table's end in the middle of the run, indexes that
        round half to even, typed targets that overflow, two references by
        position in a statement, a named variable after the last one (the
        resolved name then stays that variable's), variables made or
        forgotten, /A, the trace and the monitor switched on inside the loop,
        loops entered again, and what a loop leaves for VARID afterwards."""
        r = self.r
        sig = r.choice(["..", "..", "..", ".", "_", "__"])
        made = r.choice([5, 20, 40, 64, 70])
        n = r.choice([made - 1, made - 1, made - 2, made, made + 3, 2 * made, 130])
        idx = [r.choice(["LCOUNT+1", "LCOUNT + 1", "LCOUNT+1", "1 + LCOUNT", "LCOUNT / 2 + 1", "LCOUNT * 2 + 1",
                         "_i + 1", "LCOUNT / 2", "LCOUNT", "LCOUNT - 1", "2", "LCOUNT + __l"]) for _ in range(2)]
        ref = sig + "#(" + idx[0] + ")"
        ref2 = r.choice([ref, sig + "#(" + idx[1] + ")", sig + "#(1)", "..#(LCOUNT + 1)", "_#(LCOUNT+1)"])
        v = self.numeric_var()
        other = r.choice(["LCOUNT", "1", "..a", "70000", "300", "-1", "2.5", ref2, "_i"])
        op = r.choice([" + ", " - ", " * ", "+", " + ", " + "])
        forms = [
            ref + " := (" + ref + " + LCOUNT + 1)",
            ref + " := (" + ref + op + other + ")",
            v + " := (" + v + " + " + ref + ")",
            v + " := (" + ref + op + other + ")",
            ref + " := (" + other + op + ref + ")",
            ref + " := (" + v + " + 1)",
            ref + " := (" + ref2 + op + ref + ")",
            v + " := (" + v + " + " + ref + ") " + ref + " := (" + ref + " + 1)",
        ]
        body = r.choice(forms)
        if r.random() < 0.3:
            body += r.choice([" ", "\t", "\r\n"]) + r.choice(forms)
        k = r.randrange(14)
        if k == 0:
            body += " " + r.choice(["/A" + sig + " 90", "/T", "/MP", "FORGET " + sig + "#(1)", "SHOW VARID 0",
                                    "{LCOUNT = 7 /T}", "{LCOUNT = 9 FORGET ..a}"])
        elif k == 1:
            # a name that sorts first, made in the middle of the run
            body += ' {LCOUNT = 30 $k := ("' + sig + '0" +$ #(65 + LCOUNT)) ' + sig + "($k)}"
        cond = r.choice(["{LCOUNT<%d}" % n, "{LCOUNT < %d}" % n, "{LCOUNT < __n}", "{__n > LCOUNT}"])
        loop = "[" + body + " " + cond + "]"
        if r.random() < 0.3:
            # run again, with the table, the trace or the monitor changed
            # between two runs
            between = r.choice(["", "", '$k := ("' + sig + 'a" +$ #(65 + LCOUNT)) ' + sig + "($k) ",
                                "FORGET " + sig + "#(1) ", "/A" + sig + " 95 ", "/T ", "/MP ", "..a := (..a + 1) "])
            loop = "[" + loop + " " + between + "{LCOUNT<" + str(r.randrange(1, 4)) + "}]"
        pre = ('[$k := ("' + sig + 'v" +$ #(65 + (LCOUNT \\ 26)) +$ #(65 + (LCOUNT MOD 26))) ' + sig +
               "($k) {LCOUNT<" + str(made - 1) + "}] __n := " + str(n) + " ")
        pre = r.choice(["", "", "", "_i := 0 ", "/A" + sig + " 90 ", "/T ", "__l := 1 ", "_i := 3 "]) + pre
        post = r.choice(["", " SHOW VARID 0", " SHOW VARID 0, " + sig + "#(1), " + sig + "#(" + str(made) + ")",
                         " /T", " % + 1 SHOW VARID 0"])
        return pre + loop + post

    def string_loop(self):
        """Loops of string appends with length conditions, which the compiled
        passes take over: they hand back at the longest string (a loop past it
        ends in "String too long") and at the loop's last pass, and stand aside
        for the echo, FORGET and rewritten macros; the strings are
        shared (one assigned from another, then either appended to), and a
        numeric statement may use the same cell as an append."""
        r = self.r

        def sv():
            return r.choice(["$s", "$t", "$u", "$s", "$s"])

        def append():
            v = sv()
            src = v if r.random() < 0.7 else sv()
            added = r.choice(['"x"', '"ab"', '"x"', '""', '"q r"', "`z`", '":>a"']) if r.random() < 0.7 else sv()
            return (v + r.choice([" := ", ":=", " := "]) + "(" + src + r.choice([" + ", " +$ ", "+", " +$", " + "]) +
                    added + ")")

        n = r.choice([3, 40, 64, 65, 300, 1000, 32767, 32768, 32766, 300])
        bound = r.choice([str(n), str(n), str(n), "LCOUNT", "..a", "_i", "__l"])
        cond = "{" + sv() + r.choice([" <$ ", " <=$ ", " <>$ ", " =$ ", " >=$ ", " >$ ", "<$", " <$ "]) + bound + "}"
        parts = [append() for _ in range(r.randrange(1, 3))]
        # a guard that ends every loop (a false condition leaves it)
        parts.insert(r.choice([0, len(parts)]), r.choice(["{LCOUNT < 400}", "{LCOUNT<2000}", "{LCOUNT < 40}"]))
        k = r.randrange(10)
        if k == 0:
            parts.insert(r.randrange(len(parts) + 1), r.choice(["..a := (..a + 1)", "_i := (_i + 1000)",
                                                                 "{" + sv() + " <$ " + str(n) + "}"]))
        elif k == 1:
            parts.insert(r.randrange(len(parts) + 1), r.choice(["$t := $s", "SHOW LEN $s", "/T", "FORGET $t",
                                                                 ':M3.MAC := "SHOW 3"', "CALL " + self.label_arg()]))
        pre = r.choice(['$s := "" ', '$s := ("x" *$ 32700) ', "$t := $s ", '$s := "" $t := "" $u := "" ', "",
                        '$u := ("y" *$ 32760) ', '$s := "ab" $t := $s ', "/T "])
        post = r.choice(["", " SHOW LEN $s, LEN $t, LEN $u", ' $t := ($t + "w") SHOW RIGHT($s, 3), RIGHT($t, 3)', " /T",
                         " SHOW @$(0, 2), @$(-1, 1), @$(1, 2), @#(0, 2)"])
        return pre + "[" + r.choice([" ", "", "\r\n"]).join(parts) + " " + cond + "]" + post

    def label_mark(self):
        name = self.r.choice(LABELS)
        form = self.r.randrange(4)
        if form == 0:
            return ":>" + name
        if form == 1:
            return ':> "' + name + '"'
        if form == 2:
            return ":> " + str(self.r.randrange(1, 12))
        return ":>" + name + self.r.choice(["", "(", ","]) + " "

    def label_arg(self):
        if self.r.random() < 0.6:
            return '"' + self.r.choice(LABELS) + '"'
        return str(self.r.randrange(0, 8))

    def macro_text(self, depth):
        """A small macro text, as a string literal holds it (no double quotes)."""
        parts = []
        for _ in range(self.r.randrange(1, 5)):
            parts.append(self.r.choice([
                "SHOW " + self.term(), self.label_mark(), "RETURN", "..a := (..a + 1)",
                "SHOW `q:>a`", "CALL " + self.label_arg().replace('"', "`"),
            ]))
        return "\r".join(parts) + "\r"

    def statement(self, depth, me):
        r = self.r
        k = r.randrange(64)
        if r.random() < 0.05:
            return self.string_loop()
        if k >= 64 - 4 and r.random() < 0.5:
            return self.word_operand_shape() if r.random() < 0.4 else self.word_args_shape()
        if k < 4 and r.random() < 0.3:
            return self.string_target_shape()
        if k >= 61:
            return self.positional_loop()
        if k == 60 and r.random() < 0.5:
            return self.gosub_shape(me)
        if k == 60:
            return self.positional_compiled_loop()
        if k >= 57 and r.random() < 0.3:
            return self.quick_assignment_loop()
        if k >= 57:
            return self.loop_shape()
        if k >= 52:
            return self.stream_statement()
        if k >= 46:
            return self.fused_shape()
        if k < 4:
            return r.choice(["..a", "..b", ".c", "_i", "__l"]) + " := (" + self.term() + " + " + self.term() + ")"
        if k < 6:
            return '$s := ($s + "' + r.choice(["x", ":>a", "**", " "]) + '")'
        if k < 9:
            return "SHOW " + self.term() + ", " + self.term()
        if k < 11 and depth < 2:
            body = self.statements(depth + 1, me, r.randrange(1, 4))
            return "[" + body + " {LCOUNT<" + str(r.randrange(1, 4)) + "}]"
        if k < 13 and depth < 2:
            return "{" + self.term() + " < " + self.term() + " " + self.statements(depth + 1, me, 2) + "}"
        if k < 16:
            return GUARD + self.label_mark()
        if k < 18:
            return r.choice(["CALL ", "JUMP ", "CALL{..a < 3} "]) + self.label_arg()
        if k < 19:
            return "RETURN" + r.choice(["", "{_i > 2}", "(1)"])
        if k < 21:
            return 'GOSUB "' + r.choice(MACROS) + '"'
        if k < 22:
            return r.choice(["LONGCALL", "LONGJUMP"]) + '("' + r.choice(MACROS) + '", ' + self.label_arg() + ")"
        if k < 23:
            return 'GOTO{_g < 40} "' + r.choice(MACROS) + '"'
        if k < 25:
            # rewrite another macro, or this one (execution goes on at the same offset)
            target = r.choice(MACROS + [me, me])
            return ":" + target + ' := "' + GUARD + self.macro_text(depth) + '"'
        if k < 26:
            return ":" + me + ' := ("' + GUARD + 'SHOW 5 " + :' + me + ")"
        if k < 27:
            target = r.choice(MACROS)
            return "FORGET :" + target + ' GOSUB "' + target + '"'
        if k < 28:
            return r.choice(["/A.. 40 ", "/A$ 20 ", "/AV 60 ", "/A@ 1 16 ", "/AM 30 ", "/T ", "/T "])
        if k < 29:
            return r.choice(["** :>a " + self.label_arg() + " **", '"str :>a"', "`:>top`"])
        if k < 30:
            return r.choice(["NOSUCHWORD", "SHOW (1 \\ 0)", "CALL \"none\"", "RETURN(9)", ")"])
        if k < 31:
            return "SHOW :" + r.choice(MACROS)
        if k < 32:
            return "SHOW MPOS " + str(r.randrange(1, 4)) + ", LASTVAR 4"
        if k < 33:
            return "ENDMAC{_i > 1}"
        if k < 34:
            return "SHOW $s, VARID ..b"
        if k < 40:
            return self.call_shape(me)
        return self.string_statement()

    def word_args_shape(self):
        """Words with argument lists, in loops and alone: plain items (numbers,
        variables, LCOUNT, literals, '#' and a parenthesis) with blanks and
        control characters around them, wrong counts and argument errors,
        strings at and past the view length and the limit, nested words, holds,
        levels at their bounds, the trace, FORGET and the reads through the
        record a position word leaves."""
        r = self.r

        def item():
            return r.choice(["0", "1", "11", "20", "2.5", "1,2", "-1", "..a", "_i", ".c", "__l", "_s", "LCOUNT",
                             "$s", "$t", '"dozen"', '";"', '""', "`x`", "#(LCOUNT / 5)", "#(3 - LCOUNT)",
                             "#(_i * 300)", "#(..a + 1)", "#(LCOUNT)", "ABS(_i)", "#(1 / 0)", "LCOUNT%",
                             "(1 + 2)", "#(..a + _i - LCOUNT * 2)", "#( 1)", "_i := 3", "#(LCOUNT - 70000)"])

        def sp():
            return r.choice(["", "", " ", " ", "  ", "\t", "\r"])

        def args(n):
            return "(" + sp() + (sp() + "," + sp()).join(item() for _ in range(n)) + sp() + ")" + \
                r.choice(["", "", "", "'", "%", " %"])

        word = r.choice(["ROUND", "ROUND", "ABS", "ABS", "INT", "SIGN", "HAS", "HAS", "MID", "MID", "LEFT", "LEFT",
                         "RIGHT", "UCASE", "LEN", "ASC", "CHR", "TRUNC", "SQR", "LASTPOS", "STR", "VAL"])
        call = word + args(r.choice([0, 1, 1, 2, 2, 2, 3, 3, 4, 7]))
        k = r.randrange(10)
        if k == 0:
            call = r.choice(["ROUND(ABS(" + item() + "), 0)", "ABS(ROUND(" + item() + ", " + item() + "))",
                             "HAS(UCASE($s), MID($t, 1, 2))", "LEFT(MID($s, 2, 9), " + item() + ")"])
        stmt = r.choice([
            "..b := (..b + " + call + ")", "$u := " + call, "SHOW " + call, "_s := " + call,
            "{" + call + " > 2 ..b := (..b + 1)}", "..b := (" + call + " + " + call + ")",
            r.choice(["MID($s, 2, 3)", "LEFT($t, 1)", 'HAS($s, "x")']) + " := " + r.choice(['"Q"', '""', "66"]),
            "SHOW (((((" + call + ")))))", "[" + call + " {LCOUNT < 2}]",
        ])
        n = r.choice([2, 3, 40, 63, 64, 65, 130])
        cond = r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}"]) % n
        pre = r.choice(["", "", "", "_i := 2 ", '$s := "The quick; brown fox dozen" ', '$t := ("y" *$ 255) ',
                        '$t := ("y" *$ 256) ', '$s := ("x" *$ 32767) ', "/T ", "/A@ 1 3 ", "FORGET ..a ",
                        '$t := ";" '])
        extra = r.choice(["", "", "", " FORGET ..a", " /T", " $s := ($s + LEFT($t, 1))", " _i := (_i + 1)",
                          " SHOW @#(-2, 0), @#(-2, 1), @#(-2, 2), @$(-2, 1), VARID 0, FPLANE, FLEVEL",
                          " {LCOUNT = 3 FORGET _i}"])
        post = r.choice(["", " SHOW ..b, $u, _s, VARID 0, @#(-2, 1), @$(-2, 1), @#(-2, 2), @#(-2, 0)", " /T"])
        if r.random() < 0.25:
            return pre + stmt + post
        return pre + "[" + stmt + extra + " " + cond + "]" + post

    def word_operand_shape(self):
        """Words with one-step lists as operands of fused parentheses and
        assignments: faults of the word (too few items, decimals out of range,
        strings), typed targets that overflow, nested words, trace and echo,
        holds, argument levels at their bounds and dumps of the cells and
        records the words leave."""
        r = self.r

        def item():
            if r.random() < 0.9:
                return r.choice(["0", "1", "3", "..a", "_i", ".c", "__l", "LCOUNT", "#(LCOUNT / 5)", "#(3 - LCOUNT)",
                                 "#(_i * 300)", "#(1 / 0)", "#(LCOUNT * 9000)"])
            return r.choice(["40000", "$s", '"x"', "ABS(_i)", "-2", "1.5", "_i := 4"])

        def word():
            w = r.choice(["ROUND", "ROUND", "ABS", "ABS", "INT", "SIGN", "TRUNC", "FRAC", "COS", "ROUND", "SQR"])
            n = 2 if w == "ROUND" else 1
            n = r.choice([n, n, n, n, 0, 1, 2, 3])
            sp = r.choice(["", "", "", " ", " ", "  "])
            return w + "(" + sp + (r.choice([",", ", ", " , "])).join(item() for _ in range(n)) + ")" + \
                (r.choice(["%", "'", " %"]) if r.random() < 0.1 else "")

        v = self.numeric_var()
        op = r.choice([" + ", " - ", " * ", " / ", "+"])
        terms = [r.choice([v, word(), "LCOUNT", "1", "70000"]) for _ in range(r.randrange(1, 4))]
        terms.insert(r.randrange(len(terms) + 1), word())
        paren = "(" + op.join(terms) + ")"
        stmt = r.choice([v + " := " + paren, v + ":=" + paren, "SHOW " + paren, "SHOW #" + paren,
                         "{" + paren + " > 2 " + v + " := (" + v + " + 1)}", v + " := " + v + " := " + paren])
        n = r.choice([2, 3, 40, 63, 64, 65, 130])
        extra = r.choice(["", "", "", "", "", " /T", " /MP", " FORGET " + v, " _i := (_i + 1)",
                          " SHOW @#(-2, 0), @#(-2, 1), @#(-2, 2), @#(0, 1), @#(1, 1), VARID 0, FLEVEL"])
        pre = r.choice(["", "", "", "", "_i := 2 ", "_s := 32000 ", "/T ", "/MP ", "/A@ 1 3 ", "/A@ 1 2 ",
                        "/A@ 1 1 ", "FORGET ..a ", '$s := "7" ', "/A@ 1 16 "])
        post = r.choice(["", "", " SHOW " + v + ", @#(-2, 1), @#(-2, 2), @#(0, 1), @#(1, 1), VARID 0"])
        if "/T" in pre + extra or "/MP" in pre + extra:
            post += r.choice([" /T", " /MP"]) if "/T" not in pre + extra else " /T"
        if r.random() < 0.1:
            return pre + stmt + post
        return pre + "[" + stmt + extra + " {LCOUNT<" + str(n) + "}]" + post

    def string_target_shape(self):
        """String assignments "$v := ..." in loops, whose target is read in one
        step: words, variables, literals and numbers as values; targets made
        by the first pass, forgotten in a pass or typed into an argument list;
        one, two or a tab of blanks before the mark; strings at the limit; more
        targets in one list; the trace and echo switched on in the loop."""
        r = self.r
        tv = lambda: r.choice(["$m", "$t", "$u", "$m", "$n" + str(r.randrange(3)), "$s"])
        value = lambda: r.choice(["MID($s, 11, 20)", 'LEFT($s, ";")', "UCASE($s)", 'HAS($s, "dozen")', "$s", "$t",
                                  '"lit"', '""', "12", "LCOUNT", "RIGHT($s, 4)", "MID($s, 32766, 2)", "LEN $s",
                                  "($s)", '"x" %', "TRIM($t)", "UCASE($m)", "$s := \"q\"", "ABS(-2)"])
        mark = lambda: r.choice([" := ", " := ", ":=", "  := ", "\t:= ", " :=\r", " :="])
        parts = [tv() + mark() + value() for _ in range(r.randrange(1, 5))]
        k = r.randrange(12)
        if k == 0:
            parts.insert(r.randrange(len(parts) + 1), "FORGET " + tv())
        elif k == 1:
            parts.insert(r.randrange(len(parts) + 1), r.choice(["/T", "/T /T", "{LCOUNT = 2 /T}"]))
        elif k == 2:
            parts.insert(r.randrange(len(parts) + 1), "SHOW LEN(" + tv() + " := $s), " + r.choice(["$m", "VARID 0"]))
        elif k == 3:
            parts.insert(r.randrange(len(parts) + 1), tv() + " := " + tv() + " := " + value())
        elif k == 4:
            parts.insert(r.randrange(len(parts) + 1), "FORGET " + tv() + " " + tv() + " := " + value())
        elif k == 5:
            parts.insert(r.randrange(len(parts) + 1), "SHOW LASTVAR 6, VARID 0, " + tv())
        n = r.choice([2, 3, 40, 64, 65, 130])
        pre = r.choice(["", '$s := "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs ok" ',
                        '$s := ("x" *$ 32767) ', '$t := ("y" *$ 32766) $s := "a;b" ', "/T ", "FORGET $m ",
                        '$s := "ab dozen;" $m := "" '])
        post = r.choice(["", " SHOW $m, LEN $t, LEN $u, $n0, $n1, VARID 0, LASTVAR 6", " /T"])
        sep = r.choice([" ", " ", "\r\n", "  "])
        return pre + "[" + sep.join(parts) + sep + r.choice(["{LCOUNT<%d}", "{LCOUNT < %d}"]) % n + "]" + post

    def call_shape(self, me):
        """Calls and returns in the shapes their fast roads read, and the
        neighbours that must leave them: literal arguments with blanks, control
        characters, holds and quotes around them, names in any case, the return
        stack and the nesting at their limits, macros renamed, forgotten or
        rewritten between calls."""
        r = self.r
        k = r.randrange(15)
        if k > 9:
            k = r.randrange(2)  # the literal shapes, most often
        label = r.choice(LABELS)
        if k == 0:
            q = r.choice(['"', "`"])
            return (r.choice(["CALL", "JUMP", "CALL{_i < 3}", "RETURN{_i > 9} CALL"]) +
                    r.choice(["", " ", "  ", "\t", "\r"]) + q + label + r.choice(["", "", "\t"]) + q +
                    r.choice(["", " ", "%", " %", "\t", "  ", "\r", " 5"]))
        if k == 1:
            name = r.choice(MACROS + [m.lower() for m in MACROS] + ["m1.Mac", me])
            return ("GOSUB" + r.choice([" ", "  ", "", "\t"]) + '"' + name + '"' +
                    r.choice(["", " ", "%", "\t", " 3"]))
        if k == 2:
            # a hold pending when the argument is read
            return r.choice(['SHOW (1 % CALL "' + label + '")', '..a := 2 % GOSUB "' + r.choice(MACROS) + '"'])
        if k == 3:
            # recursion up to the return stack's limit and back
            return ('_d := 0 :>deep _d := (_d + 1) CALL{_d < ' + str(r.choice([4093, 4094, 4095, 4096, 5000])) +
                    '} "deep" _d := (_d - 1) RETURN{_d > 0}')
        if k == 4:
            t = r.choice(MACROS)
            return (":" + t + ' := "' + GUARD + self.macro_text(1) + '" LONGCALL("' + t + '", ' +
                    self.label_arg() + ")")
        if k == 5:
            t = r.choice(MACROS)
            return "FORGET :" + t + ' SHOW MACID "' + t.lower() + '", MACID "' + t + '", MPOS "' + t + '"'
        if k == 6:
            return (':NEW.MAC := "' + GUARD + self.macro_text(1) + '" GOSUB "new.mac" ' +
                    r.choice(["FORGET :NEW.MAC ", ""]) + 'SHOW MACID "NEW.MAC", MACID 4')
        if k == 7:
            # the running macro rewritten, then entered again from its top
            return ":" + me + ' := "' + GUARD + 'SHOW 7 ' + r.choice(["RETURN", "CALL `a` :>a RETURN", ""]) + '" GOSUB "' + me + '"'
        if k == 8:
            # the token loop's nesting about its limit when the argument is read
            return "SHOW " + "ABS " * r.randrange(994, 1000) + 'CALL "' + label + '" 5'
        # a loop end with no loop of this macro: it goes back to the start of
        # a loop open in another macro (or ends the line when there is none)
        return GUARD + "{LCOUNT<2}]"

    def svar(self):
        return self.r.choice(["$s", "$t", "$u", "$s", "@$(0, 1)", "@$(-1, 0)", "@$(0, 0)"])

    def sterm(self):
        r = self.r
        return r.choice([
            self.svar(), self.svar(), '"' + r.choice(["x", "ab", "", "Zz q"]) + '"',
            "(" + self.svar() + " + " + self.svar() + ")", "UCASE " + self.svar(),
            "LCASE(" + self.svar() + ")", "MID(" + self.svar() + ", 2, 3)",
            "LEFT(" + self.svar() + ", 2)", "RIGHT(" + self.svar() + ', "b")',
            "(" + self.svar() + " *$ " + r.choice(["2", "3", "0.5", "20000"]) + ")",
            "(" + self.svar() + ' - "x")', "EXCEPT(" + self.svar() + ', "a")',
            'POP "$P"', 'SLIP "$P"', "TRIM " + self.svar(), "@$(-1, 1)",
        ])

    def string_statement(self):
        """Strings passed on, shared and then changed in place by appends,
        words, reference assignments and the stack words."""
        r = self.r
        k = r.randrange(14)
        v = r.choice(["$s", "$t", "$u", "@$(0, 1)", "@$(0, 2)"])
        if k < 3:
            return v + " := (" + v + " + " + r.choice(['"x"', '"ab"', self.sterm()]) + ")"
        if k < 5:
            return v + " := " + self.sterm()
        if k < 7:
            w = r.choice(["LEFT(%s, 2)", "MID(%s, 2, 2)", "RIGHT(%s, 1)", 'HAS(%s, "x")',
                          'LEFT(%s, "b")', "ASC(%s, 1)"]) % r.choice(["$s", "$t", "$u"])
            return w + " := " + r.choice(['"ab"', '"Q"', '""', "66", self.sterm()])
        if k < 8:
            return r.choice(["PUSH", "SLIDE"]) + ' "$P" ' + self.sterm() + ", " + self.number()
        if k < 9:
            n = str(r.randrange(2, 12))
            return "[" + v + " := (" + v + ' + "y") {' + v + " <$ " + n + "}]"
        if k < 10:
            return "{" + self.svar() + " =$ " + self.sterm() + " " + v + " := " + self.sterm() + "}"
        if k < 11:
            return "SHOW " + self.sterm() + ", " + self.sterm() + ", @$(-1, 0)"
        if k < 12:
            return '$s := ("x" *$ ' + r.choice(["32766", "32767", "5"]) + ') $s := ($s + ' + \
                r.choice(['"y"', '""', "$t"]) + ")"
        if k < 13:
            return "$t := $s $u := $t " + r.choice(['$s := ($s + "1")', 'LEFT($t, 1) := "w"',
                                                    '$u := ($u + $u)', "@$(0, 1) := $t"])
        return "FORGET " + r.choice(["$s", "$t", '"$P"'])

    def stream(self):
        return self.r.choice(["1", "2", "3", "2", "1", '"d1.txt"', "_i", "(_i + 1)"])

    def stream_statement(self):
        """Streams: lines written and read back, EOF loops, two streams on one
        file (under two names), counted and data-item variants, long lines,
        positions, lengths, reads that fail and streams closed between uses."""
        r = self.r
        k = r.randrange(34)
        if k >= 22:
            return self.word_condition_shape()
        if k >= 18:
            return self.stream_site_shape()
        n = self.stream()
        if k < 3:
            name = r.choice(['"d1.txt"', '"d1.txt"', '"D2.TXT"', '"./d1.txt"', '"d2.txt"'])
            mode = r.choice(['"O"', '"I"', '"A"', '"I"', '"O"', '"i"', '"X"'])
            variant = r.choice(["", "", "", ', "L"', ', "D"'])
            return "FILE(" + name + ", " + r.choice(["1", "2", "3", "0"]) + ", " + mode + variant + ")"
        if k < 6:
            value = r.choice(['"a line"', '""', "_i", "$s", '("x" *$ 40)', "(..a + 1)", '"q, r"',
                              '"7 up"', '"-2.5e"', "2.5", "$t", '"1,000 x"'])
            return ":#" + n + r.choice(["", "", ";"]) + " := " + value
        if k < 7:
            return "[:#" + n + r.choice([' := "line ', '; := "line ']) + r.choice(["a", "1", "", "+"]) +                 '" {LCOUNT<' + str(r.randrange(1, 6)) + "}]"
        if k < 10:
            return r.choice(["$s", "_i", "..a", "$t", "@$(0, 1)", "SHOW", ".c"]) +                 (" := " if r.random() < 0.85 else " ") + ":#" + n
        if k < 12:
            v = r.choice(["$s", "$u", "..b"])
            return "[" + v + " := :#" + n + " _i := (_i + 1) " + r.choice(["{EOF ", "{EOF(", "{_i < 9 EOF "]) +                 n + r.choice([" = 0}]", ") = 0}]", " = 0}]"])
        if k < 13:
            return "SHOW EOF " + n + ", FPOS " + n + ", LOF " + n
        if k < 14:
            return "SEEK(" + n + ", " + r.choice(["1", "3", "9", "0", "100"]) + ")"
        if k < 15:
            return "FORGET :#" + n
        if k < 16:
            return r.choice(["READ " + n + " $t, _i, ..a", "WRITE " + n + ' "one", 2, (3+4)',
                             "WRITE; " + n + ' "a", "b"'])
        if k < 17:
            # a line at the length limit, one past it, and reading it back
            return ":#" + n + ' := ("y" *$ ' + r.choice(["32767", "32766", "100"]) + ") " +                 ":#" + n + '; := "z" ' + r.choice(["", ":#" + n + ' := "w"'])
        return "$s := :#" + n + " :#" + self.stream() + " := $s"

    def stream_site_shape(self):
        """The shapes the stream sites take: `:#1 := "literal"` and
        `$s := :#2` in loops, with blanks, control characters, ';' and holds
        around them, literals shared and then changed, the trace and echo
        switched on, two streams on one file, streams forgotten, redefined or
        out of a shrunk table between passes, and files that fail to open."""
        r = self.r
        n = r.choice(["1", "2", "3", "1"])
        m = r.choice(["1", "2", "3", "2"])
        blank = r.choice([" ", " ", "", "  ", "\t", "\r\n", " \r"])
        lit = r.choice(['"a line"', '"a line"', '""', '"x\ty"', "`q`", '"7 up"', '"a\rb"', '"1,5"'])
        write = ":#" + n + r.choice(["", "", ";"]) + blank + ":=" + r.choice([" ", "", "\t"]) + lit
        read = r.choice(["$s", "$t", "$s", "@$(0, 1)", "_i", "..a"]) + " := :#" + m
        k = r.randrange(12)
        if k < 3:
            body = write + r.choice(["", "", " " + write, " FORGET :#" + n, " /AF 2", " " + read, " %"])
            return (r.choice(["", "", "/T ", "/MP "]) + "[" + body + " {LCOUNT<" + str(r.choice([2, 3, 70, 200])) +
                    "}]" + r.choice(["", " /T", " /MP"]))
        if k < 6:
            cond = r.choice(["{EOF " + m + " = 0}", "{EOF(" + m + ") = 0}", "{_i < 9}", "{EOF " + m + "=0}"])
            return (r.choice(["", "", "/T ", "/MP "]) + "_i := 0 [" + read + r.choice(["", " ", "%", " %"]) +
                    " _i := (_i + 1) " + cond + "]" + r.choice(["", " /T", " /MP"]) + " SHOW _i, $s")
        if k < 7:
            # two streams on one file: an output and an append stream, or a
            # reader and a writer
            return ('FILE("d1.txt", 1, "O") FILE("' + r.choice(["d1.txt", "D1.TXT"]) + '", 3, "' +
                    r.choice(["A", "I"]) + '") [:#1 := "one" ' + r.choice([':#3 := "three"', "$s := :#3", "SHOW EOF 3"]) +
                    " {LCOUNT<" + str(r.choice([2, 5, 400])) + "}] SHOW FPOS 1, FPOS 3, LOF 3")
        if k < 8:
            # a literal shared by the value register and variables, then changed
            return ('[$s := "abc" $t := $s ' + r.choice(['$s := ($s + "d")', 'LEFT($s, 1) := "Z"', '$t := ($t + $t)']) +
                    " {LCOUNT<3}] SHOW $s, $t")
        if k < 9:
            # files that cannot be opened, and a stream redefined between uses
            return r.choice(['FILE("nodir/x.txt", ' + n + ', "A") :#' + n + ' := "x"',
                             'FILE("missing.txt", ' + m + ', "I") $s := :#' + m,
                             'FORGET :#' + n + ' FILE("d2.txt", ' + n + ', "O") ' + write + " FORGET :#" + n +
                             ' FILE("d2.txt", ' + n + ', "I") ' + read])
        if k < 10:
            # the write of a number or of a value of both types (not a plain run)
            return "[:#" + n + " := " + r.choice(["LCOUNT", "(LCOUNT + 1)", '("a" + "b")', "$s", "_i"]) + " {LCOUNT<3}]"
        if k < 11:
            return "SHOW :#" + m + r.choice(["", " ", ", :#" + m])
        # a reference that ends the text (the scanner steps back onto it)
        return read

    def word_condition_shape(self):
        """Condition blocks that compare a word of one plain argument (EOF,
        ABS, INT, FRAC, SIGN, TRUNC), mostly in a loop that reads a stream
        to its end: the stream open, not yet opened, read to its end, on a
        missing file, writing, or shared with another stream; forgotten,
        repositioned or redefined inside the loop; arguments that are
        variables (holding no stream number at times, or forgotten); words
        on either side or both; the neighbours the plain road takes; the
        break-key poll about its due count, the trace and echo, planes and
        the nesting limit."""
        r = self.r
        n = r.choice(["1", "2", "3"])
        setup = ('FORGET :#1 FORGET :#' + n + ' FORGET :#4 FILE("d2.txt", 1, "O") [:#1 := "x" {LCOUNT<' +
                 str(r.choice([3, 63, 64, 70, 900])) + '}] FORGET :#1 FILE("d2.txt", ' + n + ', "I") ')
        state = r.choice(["open", "open", "open", "open", "unopened", "unopened", "atend", "missing", "output", "shared"])
        if state == "open":
            pre = setup + "$s := :#" + n + " "
        elif state == "unopened":
            pre = setup
        elif state == "atend":
            pre = setup + "[$s := :#" + n + " {EOF " + n + " = 0}] "
        elif state == "missing":
            pre = "FORGET :#" + n + ' FILE("missing.txt", ' + n + ', "I") '
        elif state == "output":
            pre = ("FORGET :#" + n + ' FILE("d2.txt", ' + n + ', "' + r.choice(["O", "A"]) + '") ' +
                   r.choice(["", ":#" + n + ' := "y" ']))
        else:
            pre = setup + 'FILE("' + r.choice(["d2.txt", "D2.TXT"]) + '", 4, "I") $s := :#' + n + " "
        arg = n
        if r.random() < 0.4:
            arg = r.choice(["..a", "_s", ".c", "__l"])
            pre += arg + " := " + (n if r.random() < 0.8 else r.choice(["0", "99", "2.5", "-1", "1", "4"])) + " "
        word = "EOF" if r.random() < 0.7 else r.choice(["ABS", "INT", "FRAC", "SIGN", "TRUNC", "eof", "Abs"])
        w = word + " " + arg
        if r.random() < 0.12:
            # a neighbour: a suffix, an argument list, other blanks
            w = word + r.choice(["", "  ", "(", "# ", "\t", " ("]) + arg
            if w.endswith("(" + arg):
                w += ")"
        other = r.choice(["0", "0", "0", "0", "-1", "1", "LCOUNT", "_i", "EOF " + n, "ABS _s", "2.5"])
        cmp = r.choice([" = ", " = ", " = ", "=", " < ", " <> ", " >= ", " > "])
        tail = ""
        if r.random() < 0.1:
            cmp, tail = r.choice([(" =# ", ""), (" =$ ", ""), (" = ", " %"), (" = ", " + 0"), (" = ", "  ")])
        if r.random() < 0.25:
            cond = "{" + other + cmp + w + tail + "}"
        else:
            cond = "{" + w + cmp + other + tail + "}"
        guard = "{LCOUNT < " + str(r.choice([2, 3, 9, 63, 64, 65, 130, 400, 1000])) + "} "
        body = r.choice(["$s := :#" + n + " _i := (_i + 1) ", "$s := :#" + n + " ", "..b := :#" + n + " ",
                         "_i := (_i + 1) "])
        if r.random() < 0.25:
            body += r.choice(["FORGET :#" + n + " ", "SEEK(" + n + ", 1) ", arg + " := 99 ", "FORGET " + arg + " ",
                              'FORGET :#' + n + ' FILE("d2.txt", ' + n + ', "I") ', "..a := 70000 ",
                              ":#" + n + ' := "w" ', "SHOW " + cond + " "])
        k = r.randrange(10)
        if k < 7:
            loop = "_i := 0 [" + body + guard + cond + "] SHOW _i, $s, LCOUNT"
        elif k < 8:
            loop = "_i := 0 [" + body + cond + " " + guard + "] SHOW _i, $s, LCOUNT"
        else:
            # as an operand of a block in another plane, nested in a block,
            # and with the token loops' nesting about its limit
            loop = r.choice(["' |1 " + cond + " |'", "{1 " + cond + "}", "SHOW " + "ABS " * r.randrange(995, 999) + cond,
                             "SHOW " + cond + ", " + cond, "[" + body + " {" + cond + " = -1} " + guard + "]"])
        # the echo or the trace on over the loop (and off again)
        switch = r.choice(["", "", "", "", "/T ", "/MP "])
        post = r.choice(["", "", " SHOW EOF " + n + ", FPOS " + n])
        return pre + switch + loop + " " + switch + post

    def statements(self, depth, me, n):
        return self.sep().join(self.statement(depth, me) for _ in range(n))

    def macro_file(self, name):
        lines = [GUARD]
        for _ in range(self.r.randrange(2, 9)):
            lines.append(self.statements(0, name, self.r.randrange(1, 4)))
        text = self.r.choice(["\r\n", "\r", "\n"]).join(lines)
        return text + self.r.choice(["\r\n", "", " ", "\n"])

    def stream_setup(self):
        """Streams defined before the macros run: an output and an input
        stream on one file under two names, at times an append stream too."""
        r = self.r
        lines = ['FILE("d1.txt", 1, "O")' + r.choice(["", ' :#1 := "first"', " :#1 := 12", ' :#1; := "x"'])]
        lines.append('FILE("' + r.choice(["D1.TXT", "./d1.txt", "d2.txt"]) + '", 2, "I"' +
                     r.choice(["", "", "", ', "L"', ', "D"']) + ")")
        k = r.randrange(8)
        if k == 0:
            # past the read-ahead buffer: lines across its end, a CR LF split by it
            lines.append('[:#1 := "line ' + r.choice(["", "x", "xy"]) + '" {LCOUNT<' + str(r.choice([3000, 3276, 3277, 4000])) + "}]")
        elif k == 1:
            lines.append(':#1 := "short" :#1 := ("y" *$ ' + r.choice(["32766", "32767", "32768"]) + ') :#1 := "after"')
        if r.random() < 0.4:
            lines.append('FILE("' + r.choice(["d1.txt", "d2.txt"]) + '", 3, "A"' + r.choice(["", ', "L"', ', "D"']) + ")")
        return lines

    def typed_lines(self):
        lines = ["_g := 0"]
        if self.r.random() < 0.5:
            lines += self.stream_setup()
        if self.r.random() < 0.3:
            # before the macros have run (they may leave a plane or level
            # that every later block fails on)
            lines.append(self.word_condition_shape())
        for _ in range(self.r.randrange(3, 9)):
            k = self.r.randrange(7)
            if k == 6:
                lines.append(self.stream_statement())
            elif k < 3:
                lines.append('GOSUB "' + self.r.choice(MACROS) + '"')
            elif k < 4:
                lines.append('LONGCALL("' + self.r.choice(MACROS) + '", ' + self.label_arg() + ")")
            else:
                lines.append(self.statements(0, "M1.MAC", 2).replace("\r", " ").replace("\n", " ").replace("\f", " "))
            lines.append("_g := 0")
        return lines


DUMP = [
    "SHOW ..a, ..b, .c, _i, __l, _s, $s",
    "SHOW $t, $u, $P, @$(0, 0), @$(0, 1), @$(0, 2), @$(-1, 0), @$(-1, 1)",
    "SHOW @#(0, 1), @#(0, 2), @#(-1, 1), @#(-1, 2), @#(1, 1), @#(-2, 1), VARID 0",
    "SHOW LASTVAR 4, LASTVAR 6, FREEMACROS, CMACRO",
    "SHOW FPOS 1, FPOS 2, FPOS 3",
    "SHOW MPOS 1, MPOS 2, MPOS 3, MPOS 4, MACID 1, MACID 2, MACID 3",
    "SHOW :M1.MAC",
    "SHOW :M2.MAC",
    "SHOW :M3.MAC",
]


def compiled_passes(stats):
    """The count of compiled loop passes a run left in its statistics file."""
    try:
        with open(stats) as f:
            return int(f.read().strip() or "0")
    except (OSError, ValueError):
        return 0


def run(qz, work, stdin, nocache, timeout=3):
    """Runs one program: (exit status, output), and the compiled passes counted."""
    env = dict(os.environ)
    env.pop("QZ_NOCACHE", None)
    if nocache:
        env["QZ_NOCACHE"] = "1"
    stats = work + ".stats"
    if os.path.exists(stats):
        os.remove(stats)
    env["QZ_COMPILED_STATS"] = stats
    try:
        p = subprocess.run([qz], cwd=work, input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, timeout=timeout)
        out = p.stdout
        # the printer's file holds the trace and the printer echo
        for name, label in (("QZPRINT.TXT", b"printer"), ("D1.TXT", b"D1.TXT"), ("D2.TXT", b"D2.TXT")):
            path = os.path.join(work, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    out += b"\n=== " + label + b"\n" + f.read()
        return p.returncode, out, compiled_passes(stats)
    except subprocess.TimeoutExpired:
        return None, b"", 0


def one_program(qz, seed, base, reference=None):
    rng = random.Random(seed)
    g = Gen(rng)
    files = {name: g.macro_file(name) for name in MACROS}
    stdin = ("\n".join(g.typed_lines() + DUMP) + "\n").encode("latin-1")
    outcomes = run_pair(qz, files, stdin, base, reference, 3)
    # One run out of time and the other not may be a busy machine: once more
    # with room to spare before it counts as a difference.
    if (outcomes[0][0] is None) != (outcomes[1][0] is None):
        outcomes = run_pair(qz, files, stdin, base, reference, 60)
    return files, stdin, outcomes


def run_pair(qz, files, stdin, base, reference, timeout):
    outcomes = []
    for nocache in (False, True):
        work = os.path.join(base, "run%d" % nocache)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        for name, text in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(text.encode("latin-1"))
        if nocache and reference:
            outcomes.append(run(reference, work, stdin, False, timeout))
        else:
            outcomes.append(run(qz, work, stdin, nocache, timeout))
    return outcomes


def show_failure(seed, files, stdin, outcomes, reference):
    keep = os.environ.get("QZ_DIFF_KEEP")
    print("differential: seed %d gives different runs %s" % (seed, "with " + reference if reference else "with and without the caches"))
    if keep:
        d = os.path.join(keep, "seed%d" % seed)
        os.makedirs(d, exist_ok=True)
        for name, text in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(text.encode("latin-1"))
        with open(os.path.join(d, "stdin"), "wb") as f:
            f.write(stdin)
        print("program kept in", d)
    else:
        for name, text in files.items():
            print("--- %s: %r" % (name, text))
        print("--- stdin: %r" % stdin)
    for label, (rc, out, _) in zip(("this build", "the other run"), outcomes):
        print("=== %s: exit %s" % (label, rc))
        sys.stdout.write(out.decode("latin-1")[-3000:])
        print()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    qz = os.path.abspath(sys.argv[1])
    reference = os.environ.get("QZ_DIFF_REFERENCE")
    if reference:
        reference = os.path.abspath(reference)
    seconds = float(os.environ.get("QZ_DIFF_SECONDS", "20"))
    seed_text = os.environ.get("QZ_DIFF_SEED", "1")
    seed = int(time.time()) if seed_text == "random" else int(seed_text)
    first = seed
    deadline = time.monotonic() + seconds
    programs = timeouts = compiled = 0
    with tempfile.TemporaryDirectory() as base:
        while time.monotonic() < deadline:
            files, stdin, outcomes = one_program(qz, seed, base, reference)
            (rc0, out0, passes0), (rc1, out1, passes1) = outcomes
            if passes1 and not reference:
                print("differential: seed %d ran compiled passes with QZ_NOCACHE=1" % seed)
                return 1
            compiled += passes0
            if rc0 is None and rc1 is None:
                timeouts += 1
            elif rc0 != rc1 or out0 != out1:
                show_failure(seed, files, stdin, outcomes, reference)
                return 1
            programs += 1
            seed += 1
    other = "with " + reference if reference else "with and without the caches"
    print("differential: %d programs (seeds %d to %d) agree %s; "
          "%d ran out of time both ways; %d loop passes ran compiled" %
          (programs, first, seed - 1, other, timeouts, compiled))
    if programs == 0:
        print("differential: no program was run")
        return 1
    if compiled == 0:
        print("differential: no loop pass ran compiled")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
