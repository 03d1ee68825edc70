#!/usr/bin/python3
"""Differential check of the kemsig DBC reader against python3-canmatrix and,
where it can be imported, cantools.

  kemsig_differential.py [--known LIST] LIBRARY SEED PER_KIND OUTDIR FILE...

(a PER_KIND below 0 reads the files as they are, without mutations)

(a FILE "canmatrix:NAME" is the file NAME that python3-canmatrix ships,
such as canmatrix:j1939.dbc)

Each FILE is read as it is, and PER_KIND seeded mutations of it are made of
every kind below (written to OUTDIR), each read too:
  comment-keyword  a signal or message comment over several lines whose
                   inner lines begin with a DBC keyword, put before a
                   message of the file (every keyword of KEYWORDS in turn)
  number-field     one number field of a BO_, SG_, VAL_ or SIG_VALTYPE_
                   line written otherwise (hex, letters, a fraction, a sign,
                   too large, empty)
  statement        a statement the peers read otherwise: a value without its
                   text, a value table without its semicolon, a signal
                   without a name or past its frame, the extended twin of a
                   message, the pseudo message of signals of no frame, a
                   switch marked with a bare m and named by SG_MUL_VAL_
  line-ends        the whole file with CR LF or CR line ends
and every mutated file also gets LF, CR LF or CR line ends at random.

For every file kemsig (LIBRARY, through ctypes) and each peer read it; their
messages are matched by identifier and kind, their signals by name, and
every signal's fields, comments and value tables are compared; then random
frames of every message both hold are decoded by both and every physical
value a peer gives is compared. Every difference must be one of:
  counted   kemsig's load report counts more damaged or cut lines than it
            does for the file the mutation was made of (the line the
            difference comes from is told);
  a rule    one of RULES: what kemsig reads otherwise by a stated rule;
  known     in a file as it is (not a mutation), an entry of LIST:
            "FILE | PATTERN | COUNT | REASON" lines, PATTERN an fnmatch
            pattern over the difference as printed after "FILE: PEER ",
            matched at exactly COUNT places of the file (whichever peer
            differs there; an entry matched at another number of places is
            unexplained, so that the list stays what the readers do). With
            a LIST, a file as it is must have every difference kemsig
            counts on the list as well;
and anything else is unexplained. Prints the counts (files, mutations,
frames, values, differences by cause) and exits 1 when any difference is
unexplained, listing them.
"""
import contextlib
import copy
import ctypes as C
import io
import logging
import math
import os
import random
import sys
import warnings

warnings.filterwarnings("ignore")
logging.disable(logging.CRITICAL)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kemsig_ctypes import CanFdObj, DbcMessage, DbcSignal, DbcValDescPair, bind  # noqa: E402

import canmatrix  # noqa: E402
import canmatrix.formats  # noqa: E402

try:
    import cantools  # noqa: E402
except ImportError:
    cantools = None


class LoadReport(C.Structure):
    _fields_ = [(n, C.c_uint32) for n in ("nLines", "nReadLines", "nDamagedLines", "nFirstDamagedLine",
                                          "nExtMuxLines", "nFirstExtMuxLine", "nEncoding", "nCutLines",
                                          "nBadBytes", "nFirstBadByteLine", "nEncodingDoubtLine")]


KEYWORDS = ["BO_ 1234 Ghost: 8 ECU", "SG_ Ghost : 0|8@1+ (1,0) [0|255] ECU", "VAL_ 1234 Ghost 1 one ;",
            "CM_ BO_ 1234 inner;", "BA_ GenMsgCycleTime BO_ 1234 10;", "BA_DEF_ BO_ GenMsgCycleTime INT 0 100;",
            "BU_: A B", "VERSION 2", "NS_ :", "BS_:", "CAN_ bus", "SIG_VALTYPE_ 1234 Ghost : 1;",
            "SG_MUL_VAL_ 1234 Ghost Sel 0-0;", "VAL_TABLE_ T 1 one ;", "EV_ E: 0 [0|1] unit 0 0 DUMMY X;",
            "BO_TX_BU_ 1234 : A;", "SIG_GROUP_ 1234 G 1 : Ghost;"]

PSEUDO = 0xC0000000
PSEUDO_NAME = "VECTOR__INDEPENDENT_SIG_MSG"

# What kemsig reads otherwise by a stated rule, by the name a difference is
# filed under.
RULES = {
    "pseudo message listed": "the pseudo message of signals of no frame is listed (it decodes no frame); "
                             "cantools leaves it out",
    "bare m switch": "a bare m that SG_MUL_VAL_ names is the switch; canmatrix drops its line",
    "text limit": "names keep 127 bytes, units 10, comments 200, value texts 128, cut before a character",
    "peer refuses the file": "the peer reads nothing of a file with a line of no DBC syntax",
    "comment blanks": "a comment line's leading blanks are its text; canmatrix drops them",
    "canmatrix: CR line ends": "canmatrix ends lines at LF only, and reads nothing of a file of CR line ends",
}


def key_of(ident, ext):
    # the pseudo message is written with bit 30, with bit 31 or without it
    return ("pseudo",) if (ident & 0x7FFFFFFF) == (PSEUDO & 0x7FFFFFFF) else (ident & 0x1FFFFFFF, bool(ext))


class View:
    """One reader's view: messages by key, each {name, size, comment,
    signals: {name: dict}}."""

    def __init__(self):
        self.messages = {}
        self.refused = None


def kemsig_view(lib, h, path):
    v = View()
    lib.KDBC_LoadFile(h, path.encode())
    rep = LoadReport()
    lib.KDBC_GetLoadReportSized(h, C.byref(rep), C.sizeof(rep))
    msg = DbcMessage()
    pairs = (DbcValDescPair * 16)()
    for i in range(lib.KDBC_GetMessageCount(h)):
        lib.KDBC_GetMessageByIndex(h, i, C.byref(msg))
        sigs = {}
        for k in range(msg.nSignalCount):
            s = msg.sSignals[k]
            name = s.strName.decode("utf-8", "replace")
            if name in sigs:
                continue  # a name repeated in a message: the first, as comments and value tables find it
            n = lib.KDBC_GetValDescPair(h, msg.nID, s.strName, pairs, 16)
            sigs[name] = dict(start=s.nStartBit, len=s.nLen, motorola=bool(s.isMotorola), signed=bool(s.isSigned),
                              factor=s.nFactor, offset=s.nOffset, min=s.nMin, max=s.nMax,
                              unit=s.unit.decode("utf-8", "replace"), comment=s.strComment.decode("utf-8", "replace"),
                              mux=("M" if s.multiplexerType == 2 else s.multiplexerValue if s.multiplexerType == 1
                                   else None),
                              values={float(pairs[p].value): pairs[p].text.decode("utf-8", "replace")
                                      for p in range(n)})
        v.messages[key_of(msg.nID, msg.nID >> 31)] = dict(
            id=msg.nID, name=msg.strName.decode("utf-8", "replace"), size=msg.nSize,
            comment=msg.strComment.decode("utf-8", "replace"), signals=sigs)
    return v, rep


def text(s):
    return (s or "").replace("\r\n", "\n")


def long_names(path):
    """{(message id, long name): name} of the SystemSignalLongSymbol
    attributes of a file, which canmatrix shows for the signal's name."""
    import re
    out = {}
    with open(path, "rb") as fh:
        data = fh.read().decode("utf-8", "replace")
    for m in re.finditer(r'BA_ +"SystemSignalLongSymbol" +SG_ +(\d+) +(\S+) +"([^"]*)"', data):
        out[(int(m.group(1)), m.group(3))] = m.group(2)
    return out


def canmatrix_view(path):
    v = View()
    longs = long_names(path)
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            db = canmatrix.formats.loadp_flat(path, dbcImportEncoding="utf8", dbcCommentEncoding="utf8")
    except Exception as e:  # noqa: BLE001 - any failure is the peer refusing the file
        v.refused = type(e).__name__
        return v, None
    for f in db.frames:
        k = ("pseudo",) if f.name == PSEUDO_NAME else (f.arbitration_id.id, bool(f.arbitration_id.extended))
        if k in v.messages:
            continue  # the first of an identifier, as frame_by_id finds it
        sigs = {}
        ident = f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)
        for s in f.signals:
            # The name of the SG_ line, where canmatrix shows the long name
            # an attribute gives (kemsig reads no attributes).
            name = longs.get((ident, s.name), longs.get((PSEUDO, s.name), s.name))
            if name in sigs:
                continue
            sigs[name] = dict(start=s.get_startbit(bit_numbering=1, start_little=False), len=s.size,
                                motorola=not s.is_little_endian, signed=bool(s.is_signed), factor=float(s.factor),
                                offset=float(s.offset), min=float(s.min), max=float(s.max), unit=s.unit or "",
                                comment=text(s.comment),
                                mux=("M" if s.is_multiplexer else s.mux_val),
                                values={float(a): b for a, b in s.values.items()})
        v.messages[k] = dict(name=f.name, size=f.size, comment=text(f.comment), signals=sigs, frame=f)
    return v, db


def cantools_view(path):
    v = View()
    longs = long_names(path)
    try:
        db = cantools.database.load_file(path, strict=False, encoding="utf-8")
    except Exception as e:  # noqa: BLE001
        v.refused = type(e).__name__
        return v, None
    for m in db.messages:
        k = (m.frame_id, bool(m.is_extended_frame))
        if k in v.messages:
            continue
        sigs = {}
        ident = m.frame_id | (0x80000000 if m.is_extended_frame else 0)
        for s in m.signals:
            if longs.get((ident, s.name), s.name) in sigs:
                continue
            sigs[longs.get((ident, s.name), s.name)] = dict(start=s.start, len=s.length, motorola=s.byte_order == "big_endian",
                                signed=bool(s.is_signed), factor=float(s.scale), offset=float(s.offset),
                                min=float(s.minimum) if s.minimum is not None else None,
                                max=float(s.maximum) if s.maximum is not None else None, unit=s.unit or "",
                                comment=text(s.comment),
                                mux=("M" if s.is_multiplexer else (s.multiplexer_ids[0] if s.multiplexer_ids else None)),
                                values={float(a): str(b) for a, b in (s.choices or {}).items()})
        v.messages[k] = dict(name=m.name, size=m.length, comment=text(m.comment), signals=sigs, frame=m)
    return v, db


def close(a, b):
    if a is None or b is None:
        return True  # a peer that keeps no value for the field
    a, b = float(a), float(b)
    if math.isnan(a) and math.isnan(b):
        return True
    if math.isinf(a) or math.isinf(b):
        return a == b
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)


def cut_of(a, b, limit):
    """a is b cut to `limit` bytes before a character."""
    bb = b.encode("utf-8")
    return len(bb) > limit and bb.startswith(a.encode("utf-8")) and len(a.encode("utf-8")) <= limit


class Tally:
    def __init__(self):
        self.by_cause = {}
        self.unexplained = []
        self.frames = self.values = self.files = self.mutations = 0
        self.samples = {}

    def add(self, cause, what):
        self.by_cause[cause] = self.by_cause.get(cause, 0) + 1
        bucket = self.samples.setdefault(cause, [])
        if len(bucket) < 6 or random.random() < 0.002:
            bucket[len(bucket) % 6 if len(bucket) >= 6 else len(bucket):] = [what]
        if cause == "unexplained":
            self.unexplained.append(what)


def blanks_cut(a, b):
    """a and b are one comment but for the blanks that lead b's lines."""
    return "\n".join(x.lstrip() for x in a.split("\n")).strip() == b.strip()


def compare(peer, ours, theirs, where, tally, lib, h, rng, cr_only=False):
    """The differences between kemsig's view and a peer's, as
    {key: (what, rule or None)}; the key names the place and field, the
    same for either peer."""
    found = {}

    # canmatrix splits lines at LF only: a file of CR line ends is one line
    # to it, and it reads nothing.
    blind = peer == "canmatrix" and cr_only and not theirs.messages

    def differ(key, what, rule=None):
        found[key] = ("%s: %s %s" % (where, peer, what), "canmatrix: CR line ends" if blind else rule)

    if theirs.refused:
        differ(("refused", peer), "refuses the file (%s)" % theirs.refused, "peer refuses the file")
        return found
    for k, m in ours.messages.items():
        w = "message %s %s" % (m["name"], k)
        t = theirs.messages.get(k)
        if t is None:
            differ((k,), w + " only in kemsig",
                   "pseudo message listed" if k == ("pseudo",) and peer == "cantools" else None)
            continue
        if m["name"] != t["name"]:
            differ((k, "name"), w + " name %r" % t["name"], "text limit" if cut_of(m["name"], t["name"], 127) else None)
        if m["size"] != t["size"]:
            differ((k, "size"), w + " size %r %r" % (m["size"], t["size"]))
        if m["comment"] != t["comment"]:
            differ((k, "comment"), w + " comment %r %r" % (m["comment"], t["comment"]),
                   "text limit" if cut_of(m["comment"], t["comment"], 200) else
                   "comment blanks" if peer == "canmatrix" and blanks_cut(m["comment"], t["comment"]) else None)
        for sn, s in m["signals"].items():
            ts = t["signals"].get(sn)
            sw = w + " signal " + sn
            if ts is None:
                differ((k, sn), sw + " only in kemsig",
                       "bare m switch" if s["mux"] == "M" and peer == "canmatrix" else None)
                continue
            for f in ("start", "len", "motorola", "signed", "mux"):
                if s[f] != ts[f]:
                    differ((k, sn, f), sw + " %s %r %r" % (f, s[f], ts[f]))
            for f in ("factor", "offset", "min", "max"):
                if not close(s[f], ts[f]):
                    differ((k, sn, f), sw + " %s %r %r" % (f, s[f], ts[f]))
            if s["unit"] != ts["unit"]:
                differ((k, sn, "unit"), sw + " unit %r %r" % (s["unit"], ts["unit"]),
                       "text limit" if cut_of(s["unit"], ts["unit"], 10) else None)
            if s["comment"] != ts["comment"]:
                differ((k, sn, "comment"), sw + " comment %r %r" % (s["comment"], ts["comment"]),
                       "text limit" if cut_of(s["comment"], ts["comment"], 200) else
                       "comment blanks" if peer == "canmatrix" and blanks_cut(s["comment"], ts["comment"]) else None)
            tv = ts["values"]
            if len(tv) > 16 and len(s["values"]) == 16:
                tv = dict(list(tv.items())[:16])  # the cut is counted
            if s["values"] != tv:
                same_keys = set(s["values"]) == set(tv)
                differ((k, sn, "values"), sw + " values %r %r" % (s["values"], ts["values"]),
                       "text limit" if same_keys and all(cut_of(s["values"][x], tv[x], 128) or s["values"][x] == tv[x]
                                                         for x in tv) else None)
        for sn in t["signals"]:
            if sn not in m["signals"]:
                differ((k, sn), w + " signal %s only in %s" % (sn, peer))
        decode(peer, k, m, t, tally, lib, h, rng, differ)
    for k, t in theirs.messages.items():
        if k not in ours.messages:
            differ((k,), "message %s %s only in %s" % (t["name"], k, peer))
    return found


def classify(per_peer, rep, base_rep, base_causes, tally, as_base=None, listed=False):
    """Files every difference under its cause: a stated rule; the cause it
    had in the file the mutation was made of; the other peer reading as
    kemsig does; counted by kemsig; or unexplained. With `listed` (a file
    as it is, checked against a list of known differences) a difference
    kemsig counts must be on the list too: the count tells there is one,
    not which. Returns the causes by peer and key."""
    counted = (rep.nDamagedLines > base_rep.nDamagedLines or rep.nCutLines > base_rep.nCutLines
               or rep.nBadBytes > base_rep.nBadBytes) and not listed
    usable = {p for p, d in per_peer.items() if ("refused", p) not in d}
    causes = {}
    for peer, diffs in per_peer.items():
        others = [o for o in per_peer if o != peer and o in usable]
        mine = causes.setdefault(peer, {})
        for key, (what, rule) in diffs.items():
            if rule:
                cause = rule
            elif key in base_causes.get(peer, {}):
                cause = base_causes[peer][key]
            elif others and all(key not in per_peer[o] for o in others):
                cause = "as " + others[0]
            elif as_base:
                # kemsig read the mutated file as the file it was made of
                # (with the comment put in): the peer misreads it.
                cause = "%s misreads %s" % (peer, as_base)
            elif counted:
                cause = "counted"
                what += " (first damaged line %d)" % rep.nFirstDamagedLine
            else:
                cause = "unexplained"
            mine[key] = cause
            tally.add(cause, what)
    return causes


def decode(peer, k, m, t, tally, lib, h, rng, differ):
    if k == ("pseudo",) or not (0 < m["size"] <= 64):
        return
    out = DbcMessage()
    for _ in range(4):
        data = bytes(rng.randrange(256) for _ in range(m["size"]))
        f = CanFdObj(ID=k[0], ExternFlag=1 if k[1] else 0, DataLen=m["size"])
        for i, b in enumerate(data):
            f.Data[i] = b
        if lib.KDBC_Decode(h, C.byref(f), 1 if m["size"] > 8 else 0, C.byref(out)) != 0:
            differ((k, "decode"), "message %s does not decode in kemsig" % m["name"])
            return
        tally.frames += 1
        try:
            if peer == "canmatrix":
                got = {n: float(d.phys_value) for n, d in t["frame"].decode(data).items()}
            else:
                got = {n: float(x) for n, x in t["frame"].decode(data, decode_choices=False).items()}
        except Exception:  # noqa: BLE001 - a peer that cannot decode the frame says nothing of it
            continue
        ours = {}
        for i in range(out.nSignalCount):
            s = out.sSignals[i]
            ours[s.strName.decode("utf-8", "replace")] = lib.KDBC_CalcPhysicalValue(C.byref(s), s.nRawValue)
        for n, v in got.items():
            if n not in ours:
                continue
            tally.values += 1
            if not close(ours[n], v) and not (math.isnan(ours[n]) and math.isnan(v)):
                differ((k, n, "value"), "message %s signal %s decodes %r, kemsig %r for %s"
                       % (m["name"], n, v, ours[n], data.hex()))
                return


# ------------------------------------------------------ known differences

def read_known(path):
    """The entries of a list of known differences (see the head comment)."""
    out = []
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = [x.strip() for x in line.split(" | ")]
            if len(parts) != 4 or not parts[2].isdigit():
                raise SystemExit("%s:%d: not FILE | PATTERN | COUNT | REASON" % (path, n))
            out.append(dict(file=parts[0], pattern=parts[1], count=int(parts[2]), reason=parts[3], seen=set()))
    return out


def file_known(diffs, name, peer, known):
    """Files the differences of a file as it is that an entry of the list
    matches (the first that does) under "known"; an entry counts the places
    it matches, whichever peer differs there."""
    import fnmatch
    mine = [e for e in known if e["file"] == name]
    head = "%s: %s " % (name, peer)
    for key, (what, rule) in list(diffs.items()):
        if rule:
            continue
        text = what[len(head):] if what.startswith(head) else what
        for e in mine:
            if fnmatch.fnmatchcase(text, e["pattern"]):
                e["seen"].add(key)
                diffs[key] = (what, "known")
                break


# ------------------------------------------------------------ mutations

def lines_of(raw):
    return raw.replace("\r\n", "\n").replace("\r", "\n").split("\n")


def with_ends(lines, eol):
    return eol.join(lines)


def messages_of(lines):
    """(index of the BO_ line, id, size, [(index, signal name, SG_ line)])"""
    out = []
    for i, ln in enumerate(lines):
        s = ln.strip()
        if s.startswith("BO_ "):
            parts = s.split()
            try:
                ident = int(parts[1])
                size = int(parts[3]) if parts[2].endswith(":") else int(parts[2].split(":")[1] or parts[3])
            except (ValueError, IndexError):
                continue
            out.append([i, ident, size, []])
        elif s.startswith("SG_ ") and out:
            out[-1][3].append((i, s.split()[1], s))
    return out


def mutate_comment_keyword(lines, rng, n):
    msgs = [m for m in messages_of(lines) if m[3] and m[1] != PSEUDO]
    if not msgs:
        return None
    m = rng.choice(msgs)
    kw = KEYWORDS[n % len(KEYWORDS)]
    at = rng.choice(messages_of(lines))[0]
    sig = rng.choice(m[3])[1] if rng.random() < 0.5 else None
    if sig:
        stmt = ['CM_ SG_ %d %s "first' % (m[1], sig), kw, 'last";']
    else:
        stmt = ['CM_ BO_ %d "first' % m[1], kw, 'last";']
    return lines[:at] + stmt + lines[at:], (key_of(m[1], m[1] >> 31), sig, "first\n" + kw + "\nlast")


NUMBER_VARIANTS = ["0x10", "1a", "8.5", "99999999999", "-1", "+5", "", "1e3", "abc", "7 7"]


def mutate_number(lines, rng, n):
    cands = [i for i, ln in enumerate(lines)
             if ln.strip().split(" ", 1)[0] in ("BO_", "SG_", "VAL_", "SIG_VALTYPE_")]
    if not cands:
        return None
    i = rng.choice(cands)
    ln = lines[i]
    # Number fields: runs of digits (with a sign, point and exponent) outside
    # quoted texts.
    spans, quoted, j = [], False, 0
    while j < len(ln):
        c = ln[j]
        if c == '"':
            quoted = not quoted
        elif not quoted and (c.isdigit() or (c in "+-." and j + 1 < len(ln) and ln[j + 1].isdigit())):
            e = j + 1
            while e < len(ln) and (ln[e].isdigit() or ln[e] in ".eE+-"):
                e += 1
            if j > 0 and (ln[j - 1].isalnum() or ln[j - 1] == "_"):
                j = e
                continue  # part of a name
            spans.append((j, e))
            j = e
            continue
        j += 1
    if not spans:
        return None
    a, b = rng.choice(spans)
    out = list(lines)
    out[i] = ln[:a] + NUMBER_VARIANTS[n % len(NUMBER_VARIANTS)] + ln[b:]
    return out


def mutate_statement(lines, rng, n):
    msgs = [m for m in messages_of(lines) if m[3] and m[1] != PSEUDO and m[2] > 0]
    if not msgs:
        return None
    m = rng.choice(msgs)
    out = list(lines)
    kind = n % 8
    sig_i, sig, sg = rng.choice(m[3])
    if kind == 0:
        out.append('VAL_ %d %s 1 "one" 2 ;' % (m[1], sig))
    elif kind == 1:
        out.append('VAL_ %d %s 1 "one" 2 "two"' % (m[1], sig))
    elif kind == 2:
        out[sig_i] = out[sig_i].replace(" " + sig + " ", "  ", 1)
    elif kind == 3:
        head, rest = sg.split(":", 1)
        field = rest.strip().split("|", 1)
        out[sig_i] = " " + head + ": " + str(m[2] * 8 + 3) + "|" + field[1]
    elif kind == 4:
        twin = ["BO_ %d Twin%d: %d ECU" % ((m[1] & 0x1FFFFFFF) | 0x80000000, n, m[2])]
        twin += [" SG_ TwinSig : 0|8@1+ (2,1) [0|0] \"\" ECU"] if m[2] else []
        if m[1] & 0x80000000:
            twin = ["BO_ %d Twin%d: %d ECU" % (m[1] & 0x7FF, n, m[2]), " SG_ TwinSig : 0|8@1+ (2,1) [0|0] \"\" ECU"]
        out = out[:m[0]] + twin + [""] + out[m[0]:]
    elif kind == 5:
        if any(ln.startswith("BO_ %d " % PSEUDO) for ln in lines):
            return None
        out = out[:m[0]] + ["BO_ %d %s: 0 Vector__XXX" % (PSEUDO, PSEUDO_NAME),
                            " SG_ Free%d : 0|8@1+ (1,0) [0|255] \"\" ECU" % n,
                            " SG_ Free%d_2 : 70|16@1+ (1,0) [0|255] \"\" ECU" % n, ""] + out[m[0]:]
    elif kind == 6:
        if m[2] < 2 or any(" M " in s or " m" in s.split(":")[0] for _, _, s in m[3]):
            return None
        body = [" SG_ Sel m : 0|4@1+ (1,0) [0|15] \"\" ECU", " SG_ PageA m0 : 8|8@1+ (1,0) [0|255] \"\" ECU",
                " SG_ PageB m1 : 8|8@1+ (2,0) [0|255] \"\" ECU"]
        out = out[:m[0]] + ["BO_ %d MuxBare%d: %d ECU" % (1999 + n, n, m[2])] + body + [""] + out[m[0]:]
        out += ["SG_MUL_VAL_ %d PageA Sel 0-0;" % (1999 + n), "SG_MUL_VAL_ %d PageB Sel 1-1;" % (1999 + n)]
    else:
        out.append('CM_ SG_ %d %s "a comment' % (m[1], sig))
        out.append('  with blanks before its second line";')
    return out


MUTATIONS = [("comment-keyword", mutate_comment_keyword, len(KEYWORDS)), ("number-field", mutate_number, 0),
             ("statement", mutate_statement, 8), ("line-ends", None, 2)]


def main():
    args = sys.argv[1:]
    known = []
    if args[:1] == ["--known"]:
        known = read_known(args[1])
        args = args[2:]
    lib = bind(C.CDLL(args[0]))
    lib.KDBC_GetLoadReportSized.restype = C.c_uint8
    lib.KDBC_GetLoadReportSized.argtypes = [C.c_void_p, C.POINTER(LoadReport), C.c_uint32]
    seed, per_kind, outdir = int(args[1]), int(args[2]), args[3]
    # "canmatrix:NAME" names a DBC file python3-canmatrix ships.
    files = [os.path.join(os.path.dirname(canmatrix.__file__), f.split(":", 1)[1]) if f.startswith("canmatrix:") else f
             for f in args[4:]]
    tally = Tally()
    h = lib.KDBC_Init()
    peers = [("canmatrix", canmatrix_view)] + ([("cantools", cantools_view)] if cantools else [])
    per_kind_tally = {}
    for fi, path in enumerate(files):
        with open(path, "rb") as fh:
            raw = fh.read().decode("utf-8", "replace")
        rng = random.Random(seed * 1000 + fi)
        base_view, base_rep = kemsig_view(lib, h, path)
        zero = LoadReport()
        work = [(path, "real", zero, None)]
        lines = lines_of(raw)
        for kind, fn, cycle in MUTATIONS if per_kind >= 0 else []:
            count = max(per_kind, cycle) if cycle else per_kind
            for n in range(count):
                if fn is None:
                    mutated = lines
                    eol = "\r\n" if n % 2 == 0 else "\r"
                else:
                    mutated = fn(lines, rng, n)
                    eol = rng.choice(["\n", "\n", "\r\n", "\r\n", "\r"])
                if mutated is None:
                    continue
                # What kemsig must read of the mutated file: what it read of
                # the file it was made of, the comment put in too.
                expect = None
                if kind == "line-ends":
                    expect = base_view
                elif isinstance(mutated, tuple):
                    mutated, (mk, sig, comment) = mutated
                    expect = copy.deepcopy(base_view)
                    if mk in expect.messages:
                        target = expect.messages[mk]["signals"].get(sig) if sig else expect.messages[mk]
                        # A comment of its own later in the file holds.
                        if target is not None and not target["comment"]:
                            target["comment"] = comment
                out = os.path.join(outdir, "%s.%s.%d.dbc" % (os.path.basename(path), kind, n))
                with open(out, "wb") as fh:
                    fh.write(with_ends(mutated, eol).encode("utf-8"))
                work.append((out, kind, base_rep, expect))
        base_causes = {}
        for p, kind, base, expect in work:
            if kind == "real":
                tally.files += 1
            else:
                tally.mutations += 1
            ours, rep = kemsig_view(lib, h, p)
            before = dict(tally.by_cause)
            per_peer = {}
            for name, view in peers:
                theirs, _ = view(p)
                with open(p, "rb") as fh:
                    data = fh.read()
                cr_only = b"\r" in data and b"\n" not in data
                per_peer[name] = compare(name, ours, theirs, os.path.basename(p), tally, lib, h, random.Random(seed),
                                         cr_only)
                if kind == "real":
                    file_known(per_peer[name], os.path.basename(p), name, known)
            same = None
            if expect is not None:
                same = ours.messages == expect.messages
                if not same:
                    tally.add("unexplained", "%s: kemsig reads otherwise than the file it was made of" %
                              os.path.basename(p))
            causes = classify(per_peer, rep, base, base_causes, tally, kind if same else None,
                              listed=bool(known) and kind == "real")
            if kind == "real":
                base_causes = causes
            k = per_kind_tally.setdefault(kind, {})
            for c, v in tally.by_cause.items():
                if v != before.get(c, 0):
                    k[c] = k.get(c, 0) + v - before.get(c, 0)
            k["files"] = k.get("files", 0) + 1
            if kind == "real" and rep.nDamagedLines:
                print("real file %s: %d damaged lines, first %d, %d cut" % (
                    os.path.basename(p), rep.nDamagedLines, rep.nFirstDamagedLine, rep.nCutLines))
    lib.KDBC_Release(h)
    for e in known:
        if len(e["seen"]) != e["count"]:
            tally.add("unexplained", "%s: known difference %r (%s) seen %d times, listed %d" %
                      (e["file"], e["pattern"], e["reason"], len(e["seen"]), e["count"]))
    print("differential: peers %s; files %d, mutations %d, frames %d, values %d" % (
        "+".join(n for n, _ in peers), tally.files, tally.mutations, tally.frames, tally.values))
    print("differences by cause: " + (", ".join("%s %d" % kv for kv in sorted(tally.by_cause.items())) or "none"))
    for kind, k in per_kind_tally.items():
        print("  %s: %s" % (kind, ", ".join("%s %d" % kv for kv in sorted(k.items()))))
    print("unexplained %d" % len(tally.unexplained))
    for u in tally.unexplained[:int(os.environ.get("DIFFERENTIAL_SHOW", "40"))]:
        print("  " + u)
    if os.environ.get("DIFFERENTIAL_SAMPLES"):
        for c, items in tally.samples.items():
            print("sample of %s:" % c)
            for u in items:
                print("  " + u)
    return 1 if tally.unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
