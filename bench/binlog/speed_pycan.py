"""python-can's side of blf_speed (bench/binlog/speed/BlfSpeed.cpp). Each
call is one step, run as a process of its own so that blf_speed can take the
processor time of the whole process:

  speed_pycan.py write OUT FRAMES
      writes FRAMES frames with python-can's BLF writer (zlib level 6, its
      default) to OUT; prints the frames written.
  speed_pycan.py read PATH
      reads PATH with python-can's BLF reader; prints the frames read.
  speed_pycan.py check PATH FRAMES
      reads a file blf_speed wrote and compares every frame with the one
      written: prints the frames read and those that differ.

Frame i is pattern i % 1000 at i // 10 ms after the first frame (ten frames a
millisecond), the frames BlfSpeed.cpp's frameOf makes: half classic frames of
8 bytes (standard identifiers), half CAN FD frames of 64 bytes with bit-rate
switch (extended identifiers), two channels, every third pattern sent."""
import sys

import can

DISTINCT = 1000
T0 = 1700000000.0


def pattern(m):
    fd = m % 2 == 1
    return can.Message(arbitration_id=(0x18DA0000 + m) if fd else 0x100 + m, is_extended_id=fd, is_fd=fd,
                       bitrate_switch=fd, data=bytes((m * 7 + k) & 0xFF for k in range(64 if fd else 8)),
                       channel=m % 2, is_rx=m % 3 != 0)


def write(out, frames):
    msgs = [pattern(m) for m in range(DISTINCT)]
    writer = can.BLFWriter(out, compression_level=6)
    for i in range(frames):
        msg = msgs[i % DISTINCT]
        msg.timestamp = T0 + (i // 10) / 1000
        writer.on_message_received(msg)
    writer.stop()
    print(frames)


def read(path):
    count = 0
    for _ in can.BLFReader(path):
        count += 1
    print(count)


def check(path, frames):
    msgs = [pattern(m) for m in range(DISTINCT)]
    count = differ = 0
    first = None
    for i, got in enumerate(can.BLFReader(path)):
        count += 1
        want = msgs[i % DISTINCT]
        if first is None:
            first = got.timestamp
        # Channels are numbered from 1 in the file; python-can gives them
        # back from 0.
        same = (got.arbitration_id == want.arbitration_id and got.is_extended_id == want.is_extended_id
                and got.is_fd == want.is_fd and got.bitrate_switch == want.bitrate_switch
                and bytes(got.data) == bytes(want.data) and got.channel == want.channel
                and got.is_rx == want.is_rx and abs((got.timestamp - first) - (i // 10) / 1000) < 1e-6)
        if not same:
            differ += 1
            if differ <= 3:
                print("frame %d differs: %s, written %s" % (i, got, want))
    print("%d frames read of %d, %d differ" % (count, frames, differ + max(0, frames - count)))


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "write":
        write(sys.argv[2], int(sys.argv[3]))
    elif what == "read":
        read(sys.argv[2])
    else:
        check(sys.argv[2], int(sys.argv[3]))
