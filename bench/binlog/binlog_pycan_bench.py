"""python-can's side of binlog's benchmark: reads the BLF file bench_binlog
wrote through the trace front end, writes the same frames back with its own
writer, and prints frames per second of each step as JSON."""
import json
import os
import sys
import tempfile
import time

import can


def main(path):
    start = time.perf_counter()
    msgs = list(can.BLFReader(path))
    read = time.perf_counter() - start
    with tempfile.TemporaryDirectory() as tmp:
        start = time.perf_counter()
        writer = can.BLFWriter(os.path.join(tmp, "w.blf"))
        for m in msgs:
            writer.on_message_received(m)
        writer.stop()
        write = time.perf_counter() - start
    print(json.dumps({"frames": len(msgs), "read": len(msgs) / read, "write": len(msgs) / write}))


if __name__ == "__main__":
    main(sys.argv[1])
