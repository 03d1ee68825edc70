#!/usr/bin/python3
"""What python3-canmatrix reads of small DBC files, one summary line each.

  kemsig_grammar.py DBC...    prints "<file>\t<summary>" per file

The summary lists, by identifier (standard before extended), the message
canmatrix decodes frames of that identifier with (its first of that
identifier and kind), as the kemsig grammar test writes kemsig's view:
  Name(id){comment}[Signal'unit*factor+offset#values{comment},...] ...
with an "e" after the id of an extended one.
unit, factor (when not 1), offset (when not 0), value count and comments
only when present; line breaks in comments as \\n. Files are read as UTF-8.
"""
import contextlib
import io
import logging
import sys
import warnings

warnings.filterwarnings("ignore")
logging.disable(logging.CRITICAL)

import canmatrix  # noqa: E402
import canmatrix.formats  # noqa: E402


def text(s):
    return (s or "").replace("\r\n", "\n").replace("\n", "\\n")


def num(v):
    return "%.6g" % float(v)


def signal(s):
    out = s.name
    if s.unit:
        out += "'" + s.unit
    if float(s.factor) != 1:
        out += "*" + num(s.factor)
    if float(s.offset) != 0:
        out += "+" + num(s.offset)
    if s.values:
        out += "#%d" % len(s.values)
    if s.comment:
        out += "{" + text(s.comment) + "}"
    return out


def summary(path):
    with contextlib.redirect_stdout(io.StringIO()):  # it prints the lines it drops
        db = canmatrix.formats.loadp_flat(path, dbcImportEncoding="utf8", dbcCommentEncoding="utf8")
    ids = sorted({(f.arbitration_id.id, bool(f.arbitration_id.extended)) for f in db.frames})
    parts = []
    for i, ext in ids:
        f = next(f for f in db.frames
                 if (f.arbitration_id.id, bool(f.arbitration_id.extended)) == (i, ext))  # the one frame_by_id finds
        head = "%s(%d%s)" % (f.name, i, "e" if ext else "")
        if f.comment:
            head += "{" + text(f.comment) + "}"
        parts.append(head + "[" + ",".join(signal(s) for s in f.signals) + "]")
    return " ".join(parts)


for p in sys.argv[1:]:
    print(p + "\t" + summary(p))
