"""python-can's side of blf_speed (bench/binlog/speed/BlfSpeed.cpp).

  speed_pycan.py speed OUT FRAMES DISTINCT
      writes FRAMES frames with python-can's BLF writer to OUT and reads the
      file back; prints processor (time.process_time) and wall times of each
      step, the frames read and the file's size, as JSON.
  speed_pycan.py check PATH FRAMES DISTINCT
      reads a file blf_speed wrote through binlog's C interface and compares
      every frame with the one written: prints the frames read and those
      that differ.

Frame n is frame n % DISTINCT of the pattern bench/binlog/BlfMaterial.h's
frameObjects makes (a third CAN FD of 64 bytes, a fifth extended, two
channels), at frameObjects' time of n."""
import json
import sys
import time

import can


def frame_time_ns(n):
    return 1000000 + n * 370000


def pattern(m):
    fd = m % 3 == 2
    ext = m % 5 == 1
    ident = (0x18DA0000 + (m * 2654435761 % 0x10000)) if ext else 0x100 + m % 0x700
    if fd:
        data = bytes((m * 13 + i * 7) & 0xFF for i in range(64))
    else:
        data = bytes((m * 7 + i) & 0xFF for i in range(8))
    return can.Message(arbitration_id=ident, is_extended_id=ext, is_fd=fd, bitrate_switch=fd and m % 2 == 1,
                       data=data, channel=m % 2)


def speed(out, frames, distinct):
    msgs = [pattern(m) for m in range(distinct)]
    c0, w0 = time.process_time(), time.perf_counter()
    writer = can.BLFWriter(out)
    for n in range(frames):
        msg = msgs[n % distinct]
        msg.timestamp = frame_time_ns(n) / 1e9
        writer.on_message_received(msg)
    writer.stop()
    write_cpu, write_wall = time.process_time() - c0, time.perf_counter() - w0
    c0, w0 = time.process_time(), time.perf_counter()
    count = 0
    for _ in can.BLFReader(out):
        count += 1
    read_cpu, read_wall = time.process_time() - c0, time.perf_counter() - w0
    with open(out, "rb") as f:
        size = len(f.read())
    print(json.dumps({"version": can.__version__, "frames": frames, "read_frames": count, "bytes": size,
                      "write_cpu": write_cpu, "write_wall": write_wall, "read_cpu": read_cpu,
                      "read_wall": read_wall}))


def check(path, frames, distinct):
    msgs = [pattern(m) for m in range(distinct)]
    count = differ = 0
    first = None
    for n, got in enumerate(can.BLFReader(path)):
        count += 1
        want = msgs[n % distinct]
        if first is None:
            first = got.timestamp
        same = (got.arbitration_id == want.arbitration_id and got.is_extended_id == want.is_extended_id
                and got.is_fd == want.is_fd and got.bitrate_switch == want.bitrate_switch
                and bytes(got.data) == bytes(want.data) and got.channel == want.channel
                and abs((got.timestamp - first) - (frame_time_ns(n) - frame_time_ns(0)) / 1e9) < 1e-6)
        if not same:
            differ += 1
            if differ <= 3:
                print("frame %d differs: %s, written %s" % (n, got, want))
    print("%d frames read of %d, %d differ" % (count, frames, differ + max(0, frames - count)))


if __name__ == "__main__":
    what, path, frames, distinct = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    (speed if what == "speed" else check)(path, frames, distinct)
