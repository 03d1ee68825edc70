#!/usr/bin/env python3
"""Records what one build of kemsig makes of the encoding floor's cases.

    KEMSIG_ENCODING_FLOOR_OUT=DIR test_kemsig --gtest_filter='KemsigEncodingFloor.*'
    record_encoding_floor.py BUILD/bin/libkemsig.so DIR VERSION > floor_VERSION.txt

Each case is graded as the test grades it: 2 when every message comment
reads as written, else 1 when the load report tells an encoding doubt or bad
bytes, else 0. The grades are written per block, run-length coded, in the
order of the manifest. Builds whose report has no doubt field (40 bytes) are
read through KDBC_GetLoadReport.
"""
import ctypes
import sys

MESSAGE_SIZE = 102768
COMMENT_AT = 102560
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
    lib.KDBC_GetLoadReport.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.KDBC_Release.argtypes = [ctypes.c_void_p]
    sized = getattr(lib, "KDBC_GetLoadReportSized", None)
    if sized is not None:
        sized.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    report = ctypes.create_string_buffer(64)
    blocks = {}
    order = []
    with open(folder + "/manifest.tsv", "rb") as manifest:
        for line in manifest:
            fields = line.rstrip(b"\n").split(b"\t")
            index, block = fields[0].decode(), fields[1].decode()
            texts = [bytes.fromhex(t.decode()) for t in fields[2:]]
            db = lib.KDBC_Init()
            lib.KDBC_SetProtocol(db, 1)
            lib.KDBC_LoadFile(db, ("%s/%s.dbc" % (folder, index)).encode())
            ctypes.memset(report, 0, 64)
            if sized is not None:
                sized(db, report, 44)
            else:
                lib.KDBC_GetLoadReport(db, report)
            right = lib.KDBC_GetMessageCount(db) == len(texts)
            for k, text in enumerate(texts):
                if not right:
                    break
                lib.KDBC_GetMessageByIndex(db, k, message)
                comment = message.raw[COMMENT_AT:COMMENT_AT + 201].split(b"\0")[0]
                right = comment == text
            lib.KDBC_Release(db)
            bad = int.from_bytes(report.raw[REPORT_BAD_BYTES:REPORT_BAD_BYTES + 4], "little")
            doubt = int.from_bytes(report.raw[REPORT_DOUBT:REPORT_DOUBT + 4], "little")
            grade = 2 if right else (1 if bad or doubt else 0)
            if block not in blocks:
                blocks[block] = []
                order.append(block)
            blocks[block].append(grade)
    print("# The encoding floor as %s reads it: per block, grades run-length coded" % version)
    print("# (2 read as written, 1 misread with the doubt or bad bytes told, 0 misread untold).")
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
