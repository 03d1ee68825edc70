# The python CANopen client, as a peer, against a drive on a python-can
# virtual bus that answers in order, each answer gap(k) ms after the one
# before (the cases of bench/canopen/cases/SdoDriveFigures.cpp, in real
# time; the client sends one request at a time and waits for its answer):
#
#   PYTHONPATH=<the python canopen library> /usr/bin/python3 scripts/sdo_python_client_figures.py
#
# prints, per case and client time-out (0.3 s, its default, and 2 s), the
# requests that failed and the client's aborts the drive saw.
import sys, time, threading, struct, queue
import can, canopen

NODE = 6

class Drive(threading.Thread):
    def __init__(self, gaps):
        super().__init__(daemon=True)
        self.bus = can.Bus(interface='virtual', channel='i87', receive_own_messages=False)
        self.gaps = gaps
        self.held = {}
        self.k = 0
        self.q = queue.Queue()
        self.stop = False
    def run(self):
        threading.Thread(target=self.rx, daemon=True).start()
        free_at = time.monotonic()
        while not self.stop:
            try:
                t, m = self.q.get(timeout=0.05)
            except queue.Empty:
                continue
            start = max(t, free_at)
            due = start + self.gaps(self.k) / 1000.0
            time.sleep(max(0, due - time.monotonic()))
            d = m.data
            cmd, idx, sub = d[0], d[1] | (d[2] << 8), d[3]
            if cmd == 0x40:
                v = self.held.get((idx, sub), 0)
                out = bytes([0x43, d[1], d[2], sub]) + struct.pack('<I', v)
            else:
                self.held[(idx, sub)] = struct.unpack('<I', bytes(d[4:8]))[0]
                out = bytes([0x60, d[1], d[2], sub, 0, 0, 0, 0])
            self.bus.send(can.Message(arbitration_id=0x580 + NODE, data=out, is_extended_id=False))
            self.k += 1
            free_at = time.monotonic()
    def rx(self):
        while not self.stop:
            m = self.bus.recv(0.05)
            if m is None or m.arbitration_id != 0x600 + NODE:
                continue
            if m.data[0] == 0x80:
                aborts.append(bytes(m.data).hex())
                continue
            self.q.put((time.monotonic(), m))

aborts = []

def run(name, gaps, steps, timeout):
    global aborts
    aborts = []
    drive = Drive(gaps); drive.start()
    net = canopen.Network(); net.connect(interface='virtual', channel='i87', receive_own_messages=False)
    node = canopen.RemoteNode(NODE, canopen.ObjectDictionary())
    net.add_node(node)
    node.sdo.RESPONSE_TIMEOUT = timeout
    fails = 0
    for idx, sub, val in steps:
        try:
            if val is None:
                node.sdo.upload(idx, sub)
            else:
                node.sdo.download(idx, sub, struct.pack('<I', val)[:4])
        except Exception:
            fails += 1
    time.sleep(0.3)
    drive.stop = True
    net.disconnect()
    print(f"{name}, time-out {timeout} s: {fails} failed, {len(aborts)} aborts sent")

VEL = [(0x6040, 0, 6), (0x6040, 0, 7), (0x6040, 0, 15), (0x6083, 0, 8000), (0x6084, 0, 8000), (0x6060, 0, 3), (0x60FF, 0, 500), (0x6040, 0, 15)]
for to in (0.3, 2.0):
    for at in (0, 3, 7):
        run(f"slow answer (900 ms) at {at} of 8 writes (others 20 ms)", lambda k, at=at: 900 if k == at else 20, VEL, to)
    run("save after 1500 ms, then 8 writes 20 ms apart", lambda k: 1500 if k == 0 else 20, [(0x1010, 1, 0x65766173)] + VEL, to)
    for g in (100, 250, 300):
        run(f"position start (2 reads, 9 writes) at {g} ms per answer", lambda k, g=g: g, [(0x6041, 0, None), (0x6061, 0, None)] + VEL + [(0x607A, 0, 1000)], to)
    for g in (70, 300):
        run(f"read of 2 objects after 8 writes at {g} ms per answer", lambda k, g=g: g, VEL + [(0x6040, 0, None), (0x60FF, 0, None)], to)
