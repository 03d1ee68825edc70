#!/usr/bin/env python3
"""Records what one build of kemsig makes of the Chinese encoding floor.

    KEMSIG_GBK_FLOOR_OUT=DIR test_kemsig --gtest_filter='KemsigEncodingFloor.Generated*'
    record_gbk_floor.py BUILD/bin/libkemsig.so DIR VERSION > gbk_floor_VERSION.txt

Each case is graded as the test grades it: 3 when every message comment and
every value text of signal S of message 256 reads as written, 2 when so with
an encoding doubt told, else 1 when the load report tells an encoding doubt
or bad bytes, else 0. The grades are written per block, run-length coded, in
the order of the manifest.
"""
import ctypes
import struct
import sys

MESSAGE_SIZE = 102768
COMMENT_AT = 102560
PAIR_SIZE = 144
REPORT_BAD_BYTES = 32
REPORT_DOUBT = 40


def main():
    lib = ctypes.CDLL(sys.argv[1])
    folder = sys.argv[2]
    version = sys.argv[3]
    lib.KDBC_Init.restype = ctypes.c_void_p
    lib.KDBC_SetProtocol.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.KDBC_LoadFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.KDBC_GetMessageCount.argtypes = [ctypes.c_void_p]
    lib.KDBC_GetMessageCount.restype = ctypes.c_uint32
    lib.KDBC_GetMessageByIndex.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
    lib.KDBC_GetValDescPair.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_void_p,
                                        ctypes.c_uint32]
    lib.KDBC_GetValDescPair.restype = ctypes.c_uint32
    lib.KDBC_GetLoadReportSized.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
    lib.KDBC_Release.argtypes = [ctypes.c_void_p]
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    pairs = ctypes.create_string_buffer(PAIR_SIZE * 64)
    report = ctypes.create_string_buffer(64)
    blocks = {}
    order = []
    with open(folder + "/manifest.tsv", "rb") as manifest:
        for line in manifest:
            fields = line.rstrip(b"\n").split(b"\t")
            index, block, ncomments = fields[0].decode(), fields[1].decode(), int(fields[2])
            texts = [bytes.fromhex(t.decode()) for t in fields[3:]]
            comments, values = texts[:ncomments], texts[ncomments:]
            db = lib.KDBC_Init()
            lib.KDBC_SetProtocol(db, 1)
            lib.KDBC_LoadFile(db, ("%s/%s.dbc" % (folder, index)).encode())
            ctypes.memset(report, 0, 64)
            lib.KDBC_GetLoadReportSized(db, report, 44)
            right = lib.KDBC_GetMessageCount(db) == len(comments)
            for k, text in enumerate(comments):
                if not right:
                    break
                lib.KDBC_GetMessageByIndex(db, k, message)
                right = message.raw[COMMENT_AT:COMMENT_AT + 201].split(b"\0")[0] == text
            if right and values:
                n = lib.KDBC_GetValDescPair(db, 256, b"S", pairs, 64)
                right = n == len(values)
                for k in range(n if right else 0):
                    raw = pairs.raw[k * PAIR_SIZE:(k + 1) * PAIR_SIZE]
                    value = struct.unpack("<d", raw[0:8])[0]
                    if value != k or raw[8:].split(b"\0")[0] != values[k]:
                        right = False
                        break
            lib.KDBC_Release(db)
            bad = int.from_bytes(report.raw[REPORT_BAD_BYTES:REPORT_BAD_BYTES + 4], "little")
            doubt = int.from_bytes(report.raw[REPORT_DOUBT:REPORT_DOUBT + 4], "little")
            grade = (2 if doubt else 3) if right else (1 if bad or doubt else 0)
            if block not in blocks:
                blocks[block] = []
                order.append(block)
            blocks[block].append(grade)
    print("# The Chinese encoding floor as %s reads it: per block, grades run-length coded" % version)
    print("# (3 read as written, 2 so with a doubt told, 1 misread with the doubt or bad bytes told,")
    print("# 0 misread untold).")
    for block in order:
        runs = []
        for g in blocks[block]:
            if runs and runs[-1][0] == g:
                runs[-1][1] += 1
            else:
                runs.append([g, 1])
        print("%s\t%s" % (block, ",".join("%dx%d" % (g, n) for g, n in runs)))


if __name__ == "__main__":
    main()
