#!/usr/bin/python3
"""The table of small DBC files that kemsig once read wrong or dropped
without a word, held across build trees and against the peers.

  bench/dbc/dbc_cases.py [--dir FOLDER] BUILD_DIR [BUILD_DIR ...]

writes the files into FOLDER (a fresh temporary folder by default), runs
BUILD_DIR/bin/dbc_case_table of each build tree on them (an older tree
builds it with this tree's bench/dbc/cases/ copied in and
`add_subdirectory(cases)` added to its bench/dbc/CMakeLists.txt), reads
each with cantools (where $CANTOOLS_PATH names a folder holding it, a
development check only) and python3-canmatrix, and prints a Markdown table:
per case, for each tree what kemsig read, what its load report counted
(lines/read/damaged/cut/first damaged line; "cut" is a field older trees
did not have, and read there as 0; then "enc" and the encoding, KDBC_ENCODING_*,
and where the tree counts them "bad" and the bytes the encoding could not
decode @ the line of the first) and what the DBC analysis window said,
then what cantools and canmatrix read. The summaries are written
Name(id){comment}[Signal~page'unit*factor+offset#values{comment},...]
(see bench/dbc/cases/DbcCaseTable.cpp); the peers' in the same form.
"""
import argparse
import os
import subprocess
import sys
import tempfile

M = "BO_ 256 M: 8 ECU\n"
N = "BO_ 512 N: 8 ECU\n"
S = ' SG_ S : 0|8@1+ (1,0) [0|255] "" ECU\n'
T = ' SG_ T : 8|8@1+ (1,0) [0|255] "" ECU\n'


def bad_signal(fields):
    return M + ' SG_ S : ' + fields + ' "" ECU\n' + T


def bad_message(line):
    return line + "\n" + S + N + T


def pairs(n):
    return M + S + "VAL_ 256 S" + "".join(' %d "v%d"' % (i, i) for i in range(n)) + " ;\n"


# 70 hanzi of a real comment's kind. A file that is well-formed UTF-8 reads
# as UTF-8 whatever its characters (older trees weighed the texts, and read
# a text of one character repeated, or of few characters of the water
# radical such as "\u6c34\u6e29", as GBK).
HANZI70 = ("\u53d1\u52a8\u673a\u8f6c\u901f\u4fe1\u53f7\u5355\u4f4d\u4e3a\u6bcf\u5206\u949f\u8f6c\u6570\u7531"
           "\u53d1\u52a8\u673a\u63a7\u5236\u5355\u5143\u6bcf\u5341\u6beb\u79d2\u53d1\u9001\u4e00\u6b21\u5f53"
           "\u8f6c\u901f\u8d85\u8fc7\u9650\u503c\u65f6\u4eea\u8868\u76d8\u70b9\u4eae\u8b66\u544a\u706f\u5e76"
           "\u8bb0\u5f55\u6545\u969c\u7801\u4ee5\u4fbf\u7ef4\u4fee\u4eba\u5458\u8bfb\u53d6\u8bca\u65ad\u4fe1"
           "\u606f\u548c\u5386\u53f2\u6570\u636e")
assert len(HANZI70) == 70

# (label, text, encoding of the file)
CASES = [
    ("signal and message comments over several lines",
     M + S + 'CM_ SG_ 256 S "first line\nsecond line";\nCM_ BO_ 256 "m one\nm two\nm three";\n', "utf-8"),
    ("BO_ 0x100 M: 8 ECU (an identifier in hex)", bad_message("BO_ 0x100 M: 8 ECU"), "utf-8"),
    ("BO_ 99999999999 (an identifier beyond 32 bits)", bad_message("BO_ 99999999999 M: 8 ECU"), "utf-8"),
    ("factor (0x10,0)", bad_signal("0|8@1+ (0x10,0) [0|255]"), "utf-8"),
    ("factor (abc,0)", bad_signal("0|8@1+ (abc,0) [0|255]"), "utf-8"),
    ("start bit 1a|8", bad_signal("1a|8@1+ (1,0) [0|255]"), "utf-8"),
    ("length 256abc", bad_signal("0|256abc@1+ (1,0) [0|255]"), "utf-8"),
    ("length 8.5", bad_signal("0|8.5@1+ (1,0) [0|255]"), "utf-8"),
    ("range [0|255|9]", bad_signal("0|8@1+ (1,0) [0|255|9]"), "utf-8"),
    ("multiplexer mark m1a", M + ' SG_ Sel M : 16|4@1+ (1,0) [0|15] "" ECU\n SG_ S m1a : 0|8@1+ (1,0) [0|255] "" ECU\n' + T,
     "utf-8"),
    ("VAL_ of 20 pairs", pairs(20), "utf-8"),
    ("VAL_ of 32 pairs", pairs(32), "utf-8"),
    ("a second BO_ of one identifier", M + S + "BO_ 256 Second: 8 ECU\n" + T + N + T, "utf-8"),
    ("a 70-hanzi signal comment (UTF-8)", M + S + 'CM_ SG_ 256 S "' + HANZI70 + '";\n', "utf-8"),
    ('unit "Ventil ge\u00f6ffnet" (UTF-8)', M + ' SG_ S : 0|8@1+ (1,0) [0|255] "Ventil ge\u00f6ffnet" ECU\n', "utf-8"),
    ("a German comment (UTF-8)", M + S + 'CM_ BO_ 256 "Motorsteuerger\u00e4t";\n', "utf-8"),
    ('a comment "\u6c34\u6e29" (UTF-8)', M + S + 'CM_ SG_ 256 S "\u6c34\u6e29";\n', "utf-8"),
    ("a comment of 5 hanzi (GBK)", M + S + 'CM_ SG_ 256 S "\u53d1\u52a8\u673a\u63a7\u5236";\n', "gbk"),
    ("a unit of 4 hanzi (GBK)", M + ' SG_ S : 0|8@1+ (1,0) [0|255] "\u6c34\u6c34\u6c34\u6c34" ECU\n', "gbk"),
    ("a node list over several lines", "VERSION \"\"\n\nBU_:\n ECU\n GW\n Dash\n\n" + M + S, "utf-8"),
    ('a stray quote in a unit ("deg"C")', M + ' SG_ S : 0|8@1+ (1,0) [0|255] "deg"C" ECU\n' + T, "utf-8"),
    ("a stray quote in a value text", M + S + 'VAL_ 256 S 1 "a"b" 2 "c" ;\n', "utf-8"),
    ("a comment whose lines begin BO_ 512 X: 8 ECU, CAN_ bus, VERSION 2",
     M + S + 'CM_ SG_ 256 S "first\nBO_ 512 X: 8 ECU\nCAN_ bus\nVERSION 2\nend";\n', "utf-8"),
    ("a switch marked with a bare m and named by SG_MUL_VAL_",
     M + ' SG_ Sel m : 0|4@1+ (1,0) [0|15] "" ECU\n SG_ A m0 : 8|8@1+ (1,0) [0|255] "" ECU\n'
     ' SG_ B m1 : 8|8@1+ (1,0) [0|255] "" ECU\nSG_MUL_VAL_ 256 A Sel 0-0;\nSG_MUL_VAL_ 256 B Sel 1-1;\n', "utf-8"),
    ('VAL_ 256 S 5 "five" 6 ; after a table', M + S + 'VAL_ 256 S 1 "one" 2 "two" ;\nVAL_ 256 S 5 "five" 6 ;\n', "utf-8"),
    ("the pseudo message of signals of no frame beside BO_ 0",
     "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n" + S + "BO_ 0 Z: 8 ECU\n" + T, "utf-8"),
    ("standard and extended 0x100", M + S + "BO_ 2147483904 E: 8 ECU\n" + T, "utf-8"),
    ("a signal past its frame (16|8 in 2 bytes)", "BO_ 256 M: 2 ECU\n SG_ S : 16|8@1+ (1,0) [0|255] \"\" ECU\n" + T,
     "utf-8"),
    ("a signal without a name", M + ' SG_  : 0|8@1+ (1,0) [0|255] "" ECU\n' + T, "utf-8"),
    ("a value table without its semicolon", M + S + 'VAL_ 256 S 1 "one" 2 "two"\n', "utf-8"),
]

CANTOOLS = r'''
import sys, warnings
warnings.filterwarnings("ignore")
import cantools
def text(s): return (s or "").replace("\r\n", "\n").replace("\n", "\\n")
for p, enc in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        db = cantools.database.load_file(p, strict=False, encoding=enc)
    except Exception as e:
        print("refused (%s)" % type(e).__name__)
        continue
    out = []
    for m in sorted(db.messages, key=lambda m: m.frame_id):
        sig = []
        for s in m.signals:
            t = s.name
            if s.is_multiplexer: t += "~M"
            elif s.multiplexer_ids: t += "~m%d" % s.multiplexer_ids[0]
            if s.unit: t += "'" + s.unit
            if s.scale != 1: t += "*%g" % s.scale
            if s.offset: t += "+%g" % s.offset
            if s.choices: t += "#%d" % len(s.choices)
            if s.comment: t += "{" + text(s.comment) + "}"
            sig.append(t)
        out.append("%s(%d)%s[%s]" % (m.name, m.frame_id, "{" + text(m.comment) + "}" if m.comment else "", ",".join(sig)))
    print(" ".join(out))
'''

CANMATRIX = r'''
import contextlib, io, logging, sys, warnings
warnings.filterwarnings("ignore")
logging.disable(logging.CRITICAL)
import canmatrix.formats
def text(s): return (s or "").replace("\r\n", "\n").replace("\n", "\\n")
for p, enc in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            db = canmatrix.formats.loadp_flat(p, dbcImportEncoding=enc, dbcCommentEncoding=enc)
    except Exception as e:
        print("refused (%s)" % type(e).__name__)
        continue
    out = []
    for f in sorted(db.frames, key=lambda f: f.arbitration_id.id):
        sig = []
        for s in f.signals:
            t = s.name
            if s.is_multiplexer: t += "~M"
            elif s.mux_val is not None: t += "~m%d" % s.mux_val
            if s.unit: t += "'" + s.unit
            if float(s.factor) != 1: t += "*%g" % float(s.factor)
            if float(s.offset) != 0: t += "+%g" % float(s.offset)
            if s.values: t += "#%d" % len(s.values)
            if s.comment: t += "{" + text(s.comment) + "}"
            sig.append(t)
        out.append("%s(%d)%s[%s]" % (f.name, f.arbitration_id.id, "{" + text(f.comment) + "}" if f.comment else "", ",".join(sig)))
    print(" ".join(out))
'''


def peer(script, files, env=None):
    args = []
    for path, enc in files:
        args += [path, enc]
    r = subprocess.run(["/usr/bin/python3", "-c", script] + args, capture_output=True, text=True, env=env)
    lines = r.stdout.splitlines()
    if len(lines) != len(files):
        return ["(peer failed: %s)" % r.stderr.strip().splitlines()[-1:]] * len(files)
    return lines


def md(s):
    return s.replace("|", "\\|")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    folder = a.dir or tempfile.mkdtemp(prefix="dbc-cases-")
    os.makedirs(folder, exist_ok=True)
    files = []
    for i, (label, text, enc) in enumerate(CASES):
        path = os.path.join(folder, "case%02d.dbc" % i)
        with open(path, "wb") as f:
            f.write(text.encode(enc))
        files.append((path, "cp936" if enc == "gbk" else enc))
    rows = {}
    for b in a.builds:
        tool = os.path.join(os.path.abspath(b), "bin", "dbc_case_table")
        # Bytes that are no UTF-8 (a text cut inside a character) shown as \\xNN.
        r = subprocess.run([tool] + [p for p, _ in files], capture_output=True, encoding="utf-8",
                           errors="backslashreplace", cwd=folder,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if r.returncode != 0:
            sys.exit("%s: %s" % (tool, r.stderr[-2000:]))
        got = r.stdout.splitlines()
        if len(got) != len(files):
            sys.exit("%s gave %d lines for %d files" % (tool, len(got), len(files)))
        rows[b] = [line.split("\t")[1:] for line in got]
    peers = []
    cantools = os.environ.get("CANTOOLS_PATH")
    if cantools:
        peers.append(("cantools", peer(CANTOOLS, files, dict(os.environ, PYTHONPATH=cantools))))
    peers.append(("canmatrix", peer(CANMATRIX, files)))

    print("| case | reader | read | counted (lines/read/damaged/cut/first) | window said |")
    print("|---|---|---|---|---|")
    for i, (label, _, _) in enumerate(CASES):
        first = True
        for b in a.builds:
            read, counted, said = rows[b][i]
            print("| %s | kemsig %s | %s | %s | %s |" % (md(label) if first else "", md(b), md(read), counted, md(said)))
            first = False
        for name, got in peers:
            print("| | %s | %s | | |" % (name, md(got[i])))
    print("\nFiles in %s" % folder, file=sys.stderr)


if __name__ == "__main__":
    main()
