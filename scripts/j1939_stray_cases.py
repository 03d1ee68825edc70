#!/usr/bin/python3
"""Stray data packets inside a two-packet J1939 broadcast, decoded by libkemsig
(through ctypes) and by a small reference model of the J1939-21 receive rules
written here; Debian's canmatrix decoder is shown beside them when it loads.

  j1939_stray_cases.py LIBKEMSIG.so

Each case: announce (BAM) 9 bytes of group 0xFECA in 2 packets from 0x21,
packet 1, then the case's frame, then packet 2. A line per case tells what
packet 2 gave: the group delivered (with its first and ninth byte) or not.
"""
import ctypes as C
import os
import sys

ANNOUNCE = (0x1CECFF21, [32, 9, 0, 2, 0xFF, 0xCA, 0xFE, 0x00])
FIRST = (0x1CEBFF21, [1, 0xA1, 2, 3, 4, 5, 6, 7])
SECOND = (0x1CEBFF21, [2, 8, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF])

CASES = [
    ("no stray (plain transfer)", None),
    ("stale packet 1, 3 bytes", (0x1CEBFF21, [1, 0x5A, 0x5A, 0x5A])),
    ("stale packet 1, 7 bytes", (0x1CEBFF21, [1] + [0x5A] * 7)),
    ("stale packet 1, no data byte", (0x1CEBFF21, [1])),
    ("packet 3 of a 2-packet transfer, 3 bytes", (0x1CEBFF21, [3, 0x5A, 0x5A, 0x5A])),
    ("packet 0, 3 bytes", (0x1CEBFF21, [0, 0x5A, 0x5A, 0x5A])),
    ("another sender's packet 2, 3 bytes", (0x1CEBFF22, [2, 0x5A, 0x5A, 0x5A])),
    ("empty data frame", (0x1CEBFF21, [])),
    # A frame record of length 0 whose data bytes still hold a 2 from an
    # earlier use of the record: the frame carries no sequence number.
    ("empty data frame, record's byte 0 left at 2", (0x1CEBFF21, [], [2])),
]


# The records as the peer checks declare them from their published layout.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers"))
from kemsig_ctypes import CanObj, DbcMessage  # noqa: E402


def kemsig_run(lib, stray):
    P = C.c_void_p
    lib.KDBC_Init.restype = P
    lib.KDBC_SetProtocol.argtypes = [P, C.c_int32]
    lib.KDBC_InsertMessage.argtypes = [P, C.POINTER(DbcMessage)]
    lib.KDBC_Decode.argtypes = [P, P, C.c_int32, C.POINTER(DbcMessage)]
    lib.KDBC_Decode.restype = C.c_int32
    lib.KDBC_Release.argtypes = [P]
    h = lib.KDBC_Init()
    lib.KDBC_SetProtocol(h, 0)
    m = DbcMessage()
    m.nID = 0x98FECA00
    m.nSize = 9
    m.nExtend = 1
    m.nSignalCount = 2
    for i, (start, name) in enumerate(((0, b"First"), (64, b"Ninth"))):
        m.sSignals[i].nStartBit = start
        m.sSignals[i].nLen = 8
        m.sSignals[i].nFactor = 1
        m.sSignals[i].strName = name
    lib.KDBC_InsertMessage(h, C.byref(m))
    out = DbcMessage()

    def feed(frame):
        f = CanObj(ID=frame[0], DataLen=len(frame[1]), ExternFlag=1)
        for i, b in enumerate(frame[1] if frame[1] or len(frame) < 3 else frame[2]):
            f.Data[i] = b
        return lib.KDBC_Decode(h, C.byref(f), 0, C.byref(out))

    results = [feed(ANNOUNCE), feed(FIRST)]
    if stray:
        results.append(feed(stray))
    last = feed(SECOND)
    lib.KDBC_Release(h)
    if last == 0:
        return "delivered First=%02X Ninth=%02X" % (out.sSignals[0].nRawValue, out.sSignals[1].nRawValue)
    return "not delivered (KDBC_Decode %d)" % last


def model_run(stray):
    """The J1939-21 broadcast receive rules: a transfer belongs to its sender
    and receiver (the identifier's low 16 bits); its data packets come in
    order 1..N, seven data bytes each; a packet that is not the next one of
    its own transfer is not part of the transfer and changes nothing."""
    sessions = {}

    def feed(frame):
        ident, data = frame[0], frame[1]
        pf = (ident >> 16) & 0xFF
        key = ident & 0xFFFF
        if pf == 0xEC and data and data[0] in (16, 32):
            sessions[key] = {"size": data[1] | data[2] << 8, "count": data[3], "next": 1, "bytes": []}
            return None
        if pf != 0xEB or not data:
            return None
        s = sessions.get(key)
        if not s or data[0] != s["next"]:
            return None  # not this transfer's awaited packet
        if len(data) < 8:
            del sessions[key]  # the awaited packet cut short: the transfer cannot be whole
            return None
        s["bytes"] += data[1:8]
        s["next"] += 1
        if data[0] == s["count"]:
            return bytes(s["bytes"][:s["size"]])
        return None

    feed(ANNOUNCE)
    feed(FIRST)
    if stray:
        feed(stray)
    got = feed(SECOND)
    if got is None:
        return "not delivered"
    return "delivered First=%02X Ninth=%02X" % (got[0], got[8])


def canmatrix_run(stray):
    try:
        import logging
        logging.disable(logging.CRITICAL)
        import canmatrix
        import canmatrix.j1939_decoder as j
    except Exception:  # pragma: no cover - optional peer
        return None
    m = canmatrix.CanMatrix()
    f = canmatrix.Frame("Big", arbitration_id=canmatrix.ArbitrationId(id=0x18FECA00, extended=True), size=9)
    f.is_j1939 = True
    f.add_signal(canmatrix.Signal("First", start_bit=0, size=8, is_little_endian=True, is_signed=False))
    f.add_signal(canmatrix.Signal("Ninth", start_bit=64, size=8, is_little_endian=True, is_signed=False))
    m.add_frame(f)
    d = j.j1939_decoder()
    frames = [ANNOUNCE, FIRST] + ([stray] if stray else []) + [SECOND]
    got = None
    for ident, data in (fr[:2] for fr in frames):
        try:
            got = d.decode(canmatrix.ArbitrationId(id=ident, extended=True), bytearray(data), m)
        except Exception as e:
            got = ("error " + type(e).__name__, {})
    kind, sigs = got[0].strip(), got[1]
    if sigs:
        return "delivered First=%02X Ninth=%02X" % (sigs["First"].raw_value & 0xFF, sigs["Ninth"].raw_value & 0xFF)
    return "not delivered (%s)" % kind


def main():
    lib = C.CDLL(sys.argv[1])
    print("| case | libkemsig | J1939-21 model | canmatrix |")
    print("|---|---|---|---|")
    for name, stray in CASES:
        cm = canmatrix_run(stray)
        print("| %s | %s | %s | %s |" % (name, kemsig_run(lib, stray), model_run(stray), cm or "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
