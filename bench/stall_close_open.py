#!/usr/bin/python3
"""The GUI stalls of closing a DBC window holding the 50 MB file and of
opening the CANopen window under bus load, for one or more build trees, side
by side.

  bench/stall_close_open.py [--rounds N] BUILD_DIR [BUILD_DIR ...]

Each BUILD_DIR is a build folder with bench_dbc, bench_canopen,
libkemsig.so and libcanopen_simkemusb.so in its bin/ (an older tree builds
with this tree's bench/dbc/BenchDbcStall.cpp, bench/canopen/
BenchCanopenWindow.cpp and bench/support/BenchHeartbeat.h copied in). The
trees take turns, round by round, so that a machine whose load changes
treats them alike. Every round runs, in each tree:
  bench_dbc --benchmark_filter='StallIdle|Close50MB'
  bench_canopen --benchmark_filter=StallOpen
and the table gives, per benchmark and tree, the longest stall of every
round (each itself the worst of the benchmark's iterations) in wall time and
in the GUI thread's CPU time (where the tree's benchmark reports it), and
the idle loop's floor of the same rounds.
"""
import argparse
import json
import os
import subprocess
import sys


def run(binary, flt):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([binary, "--benchmark_filter=" + flt, "--benchmark_format=json"],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("%s failed: %s" % (binary, r.stderr[-2000:]))
    out = {}
    for b in json.loads(r.stdout)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        name = b["name"].split("/iterations")[0].replace("BM_", "")
        out[name] = (b.get("longest_stall_ms"), b.get("longest_stall_cpu_ms"))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    figures = {}  # (tree, bench) -> [(wall, cpu)]
    for rnd in range(a.rounds):
        for tree in a.builds:
            bindir = os.path.join(tree, "bin")
            for binary, flt in (("bench_dbc", "StallIdle|Close50MB"), ("bench_canopen", "StallOpen")):
                for name, fig in run(os.path.join(bindir, binary), flt).items():
                    figures.setdefault((tree, name), []).append(fig)
            print("round %d of %d: %s done" % (rnd + 1, a.rounds, tree), file=sys.stderr)
    names = sorted({n for _, n in figures}, key=lambda n: (not n.startswith("StallIdle"), n))

    def cell(v):
        return "-" if v is None else "%.0f" % v

    print("| benchmark | tree | longest stall, each round (ms) | GUI thread CPU, each round (ms) |")
    print("|---|---|---|---|")
    for n in names:
        for tree in a.builds:
            figs = figures.get((tree, n), [])
            print("| %s | %s | %s | %s |" % (n, tree, " / ".join(cell(w) for w, _ in figs),
                                             " / ".join(cell(c) for _, c in figs)))


if __name__ == "__main__":
    main()
