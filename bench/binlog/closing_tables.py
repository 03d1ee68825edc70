"""Sets the figures closing_figures.sh gathered in its work folder side by
side, one group of columns per reader library, as markdown tables.

    closing_tables.py WORK LABELS LIBS TIMEOUT

LABELS and LIBS are comma-separated, in the same order."""
import json
import os
import sys


def num(v):
    return f"{int(v):,}"


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out)


def commands(work, section):
    path = os.path.join(work, "commands.tsv")
    if not os.path.exists(path):
        return ""
    lines = []
    with open(path) as f:
        for line in f:
            kind, _, cmd = line.rstrip("\n").partition("\t")
            if kind == section:
                lines.append("    " + cmd)
    return "Commands:\n\n" + "\n".join(lines) + "\n" if lines else ""


def main(work, labels, libs, timeout):
    label_of = dict(zip(libs, labels))
    cases, hostile = {}, {}
    case_order, hostile_order = [], []
    with open(os.path.join(work, "figures.tsv")) as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if c[0] == "case":
                (_, lib, name, reads, stopped, pycan, read, expected, intact, twice, beyond, made_up, told,
                 lossy, lossy_untold, not_opened, seconds) = c
                if name not in cases:
                    cases[name] = {}
                    case_order.append(name)
                cases[name][label_of.get(lib, lib)] = dict(
                    reads=int(reads), stopped=int(stopped), pycan=int(pycan), read=int(read),
                    expected=int(expected), intact=int(intact), twice=int(twice), beyond=int(beyond),
                    made_up=int(made_up), told=int(told), lossy=int(lossy), lossy_untold=int(lossy_untold),
                    not_opened=int(not_opened), seconds=float(seconds))
            elif c[0] == "hostile":
                _, lib, what, mb, frames, told, stopped, seconds = c[:8]
                key = (what, int(mb))
                if key not in hostile:
                    hostile[key] = {}
                    hostile_order.append(key)
                hostile[key][label_of.get(lib, lib)] = dict(frames=int(frames), told=int(told),
                                                            stopped=int(stopped), seconds=float(seconds),
                                                            size=int(c[8]) if len(c) > 8 else None)

    print("## 1. Damaged and odd files: frames read of the frames expected\n")
    print("Expected: every frame of every container the damage did not touch (summed over the reads of a row); "
          "python-can: frames python-can reads of the intact file, per read (the oracle; for the files with zero "
          "bytes after each stream, of that file itself). Twice: frames read again; beyond: expected frames not "
          "read; made up: frames read that the intact file does not hold; told: damaged places the reader "
          "counted (BLGetReadDamage); lossy: reads missing frames beyond the damage (of them untold: with no "
          f"damage counted). Reads stopped at the time limit ({timeout} s) are counted apart and left out of "
          "the other figures.\n")
    head = ["case", "reads", "python-can, intact"]
    for lab in labels:
        head += [f"{lab}: read of expected", "twice", "beyond", "made up", "told", "lossy (untold)", "s"]
    rows = []
    for name in case_order:
        per = cases[name]
        any_row = next(iter(per.values()))
        reads = any_row["reads"]
        py = any_row["pycan"]
        row = [name, num(reads), ("-" if py < 0 else num(py) + (" per read" if reads > 1 else ""))]
        for lab in labels:
            r = per.get(lab)
            if r is None:
                row += ["-"] * 7
                continue
            stopped = f" ({r['stopped']} stopped)" if r["stopped"] else ""
            opened = f" ({r['not_opened']} not opened)" if r["not_opened"] else ""
            row += [f"{num(r['read'])} of {num(r['expected'])}{stopped}{opened}", num(r["twice"]), num(r["beyond"]),
                    num(r["made_up"]), num(r["told"]), f"{num(r['lossy'])} ({num(r['lossy_untold'])})",
                    f"{r['seconds']:.2f}"]
        rows.append(row)
    print(table(head, rows))
    print()
    print(commands(work, "faults"))

    print("## 1f. CAN FD frames of every length written through the trace front end, read back by python-can\n")
    print("One frame of each length 0..64 written through QUserTraceFile (the path of the tab save, the recording "
          "and the viewer's save); python-can reads each back: the bytes it gets and whether they are the bytes "
          "written.\n")
    rows = []
    fd_path = os.path.join(work, "fd_lengths.tsv")
    if os.path.exists(fd_path):
        with open(fd_path) as f:
            for line in f:
                label, lib, js = line.rstrip("\n").split("\t", 2)
                d = json.loads(js)
                if "frames" not in d:
                    rows.append([label, lib, d.get("error", "?"), "", "", "", ""])
                    continue
                fr = d["frames"]

                def cell(n):
                    g = fr.get(str(n))
                    return "-" if g is None else f"{g['length']} bytes, {'kept' if g['kept'] else 'not kept'}"

                whole = sum(1 for g in fr.values() if g["kept"])
                cut = sorted(int(n) for n, g in fr.items() if not g["kept"])
                rows.append([label, lib, cell(13), cell(63), cell(64), f"{whole} of 65",
                             ", ".join(map(str, cut)) or "none"])
    print(table(["front end", "binlog", "length 13", "length 63", "length 64", "lengths kept whole",
                 "lengths not kept"], rows))
    print()
    print(commands(work, "fd"))

    print("## 2. Hostile files beside intact files of the same size (C interface, one read each)\n")
    print("Objects claiming more than the file holds: a frame object of 2 GB behind each whole container of one "
          "frame, our end mark at the end. Cut compressed containers: 4 KiB of frames deflated, cut after half "
          "its stream, its size claiming past the end of the file, each followed by a whole container of one "
          "frame. Zero bytes: 8 after each stream, containers of 30 random CAN FD frames. Frames read: every "
          "whole container's frames are the frames to read.\n")
    head = ["file", "MiB asked", "MB in the file"]
    for lab in labels:
        head += [f"{lab}: frames", "told", "s"]
    rows = []
    for key in hostile_order:
        sizes = [r["size"] for r in hostile[key].values() if r["size"] is not None]
        row = [key[0], key[1], f"{sizes[0] / 1e6:.2f}" if sizes else "-"]
        for lab in labels:
            r = hostile[key].get(lab)
            if r is None:
                row += ["-", "-", "-"]
            elif r["stopped"]:
                row += ["-", "-", f"> {timeout} (stopped)"]
            else:
                row += [num(r["frames"]), num(r["told"]), f"{r['seconds']:.3f}"]
        rows.append(row)
    print(table(head, rows))
    print()
    print("(the same binlog_faults runs as table 1, last part of their output)\n")

    speed = {}
    for lab in labels:
        p = os.path.join(work, f"speed_{lab}.json")
        if not os.path.exists(p):
            continue
        try:
            with open(p) as f:
                speed[lab] = json.load(f)
        except ValueError:
            continue
    if speed:
        print("## 3. Intact files, 200,000 frames (each with an application trigger), frames per second\n")
        print("C interface: objects written with a flush after every 100 frames, level 6, closed; read back whole. "
              "Trace front end: QUserTraceFile of this build (binlog loaded from the library of the column). "
              "python-can 4.1 reads the front end's file and writes its frames again (in each column's run, on the "
              "file that run's front end wrote). Median of 3 repetitions; the machine's load is given at the "
              "top.\n")
        what = [("BM_ApiWrite", "frames_per_s", "write, C interface"),
                ("BM_ApiRead", "frames_per_s", "read, C interface"),
                ("BM_FrontEndWrite", "frames_per_s", "write, trace front end"),
                ("BM_FrontEndRead", "frames_per_s", "read, trace front end"),
                ("BM_PythonCan", "pycan_read_frames_per_s", "read, python-can"),
                ("BM_PythonCan", "pycan_write_frames_per_s", "write, python-can")]
        rows = []
        for bm, counter, title in what:
            row = [title]
            for lab in labels:
                val = "-"
                for b in speed.get(lab, {}).get("benchmarks", []):
                    if b.get("aggregate_name", "median") != "median":
                        continue
                    if b["name"].split("/")[0] == bm and counter in b and not b.get("error_occurred"):
                        val = num(b[counter])
                row.append(val)
            rows.append(row)
        print(table(["path"] + labels, rows))
        print()
        print(commands(work, "speed"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2].split(","), sys.argv[3].split(","), sys.argv[4])
