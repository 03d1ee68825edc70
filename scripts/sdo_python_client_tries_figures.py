# The python CANopen client, as a peer, against a drive on a python-can
# virtual bus that answers in order, each answer a constant (or scripted)
# time after it takes the request up (it queues what comes meanwhile); the
# cases of the request thread's floor where a drive answers within the
# three tries, is absent, or is slower than them. The client sends one
# request at a time and waits for its answer (no repeated tries):
#
#   PYTHONPATH=<the python canopen library> /usr/bin/python3 scripts/sdo_python_client_tries_figures.py
#
# prints, per case and client time-out (0.3 s, its default, and 0.6 s, the
# three tries of our client), each action's failed requests, the client's
# aborts the drive saw, what the drive holds where it matters, and the time
# the action took.
import sys, time, threading, struct, queue
import can, canopen

NODE = 6

class Drive(threading.Thread):
    def __init__(self, gaps, present=True):
        super().__init__(daemon=True)
        self.bus = can.Bus(interface='virtual', channel='i98', receive_own_messages=False)
        self.gaps = gaps
        self.present = present
        self.held = {(0x6041, 0): 0x0637, (0x6061, 0): 3, (0x60FF, 0): 500}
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
            if self.present:
                self.q.put((time.monotonic(), m))

aborts = []

def run(name, gaps, actions, timeout, present=True, show=None):
    global aborts
    aborts = []
    drive = Drive(gaps, present); drive.start()
    net = canopen.Network(); net.connect(interface='virtual', channel='i98', receive_own_messages=False)
    node = canopen.RemoteNode(NODE, canopen.ObjectDictionary())
    net.add_node(node)
    node.sdo.RESPONSE_TIMEOUT = timeout
    parts = []
    for aname, steps in actions:
        t0 = time.monotonic()
        fails = 0
        before = len(aborts)
        for idx, sub, val in steps:
            try:
                if val is None:
                    node.sdo.upload(idx, sub)
                else:
                    node.sdo.download(idx, sub, struct.pack('<I', val)[:4])
            except Exception:
                fails += 1
        parts.append(f"{aname}: {fails} failed of {len(steps)}, {time.monotonic() - t0:.2f} s")
    time.sleep(0.8)
    drive.stop = True
    net.disconnect()
    held = f", drive holds {show} = {drive.held.get((show, 0), 0):#x}" if show else ""
    print(f"{name}, time-out {timeout} s: " + "; ".join(parts) + f"; {len(aborts)} aborts sent{held}", flush=True)

VEL = [(0x6040, 0, 6), (0x6040, 0, 7), (0x6040, 0, 0x10F), (0x6060, 0, 3), (0x6083, 0, 8000), (0x6084, 0, 8000),
       (0x60FF, 0, 500), (0x6040, 0, 15)]
POS = [(0x6041, 0, None), (0x6061, 0, None)]
POSLIST = [(0x6040, 0, 6), (0x6040, 0, 7), (0x6040, 0, 15), (0x6060, 0, 1), (0x6081, 0, 2000), (0x6083, 0, 8000),
           (0x6084, 0, 8000), (0x607A, 0, 100000), (0x6040, 0, 0x1F)]
LISTEN = [(0x6040, 0, None), (0x6041, 0, None), (0x60FF, 0, None)]
which = sys.argv[1:] or ['position', 'listen', 'absent', 'slow', 'rewrite']
for to in (0.3, 0.6):
    if 'position' in which:
        for g in (350, 400):
            run(f"position start at {g} ms per answer", lambda k, g=g: g,
                [("state read", POS), ("move list", POSLIST)], to, show=0x6060)
    if 'listen' in which:
        for g in range(150, 591, 40):
            run(f"listen read of 3 objects at {g} ms per answer", lambda k, g=g: g, [("listen read", LISTEN)], to)
    if 'absent' in which:
        run("absent drive, velocity start then listen read", lambda k: 20,
            [("velocity start", VEL), ("listen read", LISTEN)], to, present=False)
        run("absent drive, store, velocity start then listen read", lambda k: 20,
            [("store", [(0x1010, 1, 0x65766173)]), ("velocity start", VEL), ("listen read", LISTEN)], to,
            present=False)
    if 'slow' in which:
        run("read slower than the time-out (700 ms), then reads at 20 ms", lambda k: 700 if k == 0 else 20,
            [("slow read", [(0x6041, 0, None)]), ("next read", [(0x6041, 0, None), (0x6040, 0, None)])], to)
    if 'rewrite' in which:
        run("write 0x1111 answered at 700 ms, then 0x7777 answered 20 ms after it", lambda k: 700 if k == 0 else 20,
            [("write 0x1111", [(0x2002, 0, 0x1111)]), ("write 0x7777", [(0x2002, 0, 0x7777)])], to, show=0x2002)
