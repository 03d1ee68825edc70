"""Reads the file blf_frontend fdlengths wrote (one CAN FD frame of each
length 0..64, byte k of the frame of length n being (n * 5 + k) & 0xFF) with
python-can and prints, per length asked, the bytes python-can got back and
whether they are the bytes written, as JSON."""
import json
import sys

import can


def main(path):
    got = {}
    for m in can.BLFReader(path):
        n = m.arbitration_id - 0x200
        want = bytes((n * 5 + k) & 0xFF for k in range(n))
        got[n] = {"length": len(m.data), "kept": bytes(m.data) == want}
    print(json.dumps({"version": can.__version__, "frames": got}))


if __name__ == "__main__":
    main(sys.argv[1])
