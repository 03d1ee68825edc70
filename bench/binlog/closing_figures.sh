#!/usr/bin/env bash
# binlog's figures, one reader library beside another, as markdown tables:
#   1. damaged and odd files (binlog_faults): frames read of the frames
#      expected, frames read twice, missing beyond the damage, made up,
#      damage told, python-can 4.1 reading the intact file as the oracle;
#      and CAN FD frames of every length 0..64 written through the trace
#      front end and read back by python-can;
#   2. hostile files at 1, 2, 4 and 16 MB beside intact files of those sizes;
#   3. intact files read and written through the C interface and the trace
#      front end (bench_binlog), beside python-can.
#
#   bench/binlog/closing_figures.sh [options] LIB [LIB ...]
#
# LIB is a libbinlog.so, or LABEL=path to name its columns (default label:
# the checkout's folder, for CHECKOUT/build/bin/libbinlog.so). Every reader meets the same files, made once in the
# work folder by the writer library.
#
#   --build DIR          this tree's build, with binlog_faults, blf_frontend
#                        and bench_binlog (default: the tree's build/)
#   --work DIR           where the files are made and kept (default: a new
#                        folder under /tmp); files already there are reused
#   --writer LIB         the writer of the recordings (default: the last LIB)
#   --old-writer LIB     an earlier writer's library (commit b4f2e05) for its
#                        killed recording (default /work/old-b4f2e05/build/bin/
#                        libbinlog.so when it exists; else the row is left out)
#   --landed-writer LIB  the landed writer, whose killed recording is read
#                        beside the writer's (default: the first LIB when more
#                        than one is given)
#   --frontend LABEL=TREE  also measure the CAN FD lengths through the trace
#                        front end of another checkout built as TREE/build
#                        (needs TREE/build/lib/liborvane_traffic.a; compiled
#                        here against it, binlog from TREE/build/bin)
#   --timeout S          each read of a damaged or hostile file stops at S
#                        seconds (default 300), counted as stopped
#   --max-hostile-mb N   largest hostile file (default 16)
#   --no-speed           leave out table 3
#
# The timings depend on the machine and its load: the load is printed first.
set -euo pipefail

cmdline="$0 $*"
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
build=$tree/build
work=
writer=
old_writer=
landed_writer=
timeout=300
max_mb=16
speed=1
frontends=()
libs=()
labels=()

while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --writer) writer=$2; shift 2 ;;
    --old-writer) old_writer=$2; shift 2 ;;
    --landed-writer) landed_writer=$2; shift 2 ;;
    --frontend) frontends+=("$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --max-hostile-mb) max_mb=$2; shift 2 ;;
    --no-speed) speed=0; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed 's/^# \{0,1\}//;/^set -e/d'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *)
        if [[ $1 == *=* ]]; then labels+=("${1%%=*}"); libs+=("$(realpath "${1#*=}")")
        else libs+=("$(realpath "$1")"); labels+=("$(basename "$(dirname "$(dirname "$(dirname "$(realpath "$1")")")")")")
        fi
        shift ;;
    esac
done
[ ${#libs[@]} -gt 0 ] || { echo "usage: $0 [options] LIB [LIB ...]  (see the head of this script)" >&2; exit 2; }
for l in "${libs[@]}"; do [ -f "$l" ] || { echo "$l: no such library" >&2; exit 2; }; done
[ -n "$writer" ] || writer=${libs[$((${#libs[@]} - 1))]}
if [ -z "$landed_writer" ] && [ ${#libs[@]} -gt 1 ]; then landed_writer=${libs[0]}; fi
if [ -z "$old_writer" ] && [ -f /work/old-b4f2e05/build/bin/libbinlog.so ]; then
    old_writer=/work/old-b4f2e05/build/bin/libbinlog.so
fi
[ -n "$work" ] || work=$(mktemp -d /tmp/binlog_figures.XXXXXX)
mkdir -p "$work"
work=$(realpath "$work")
py=/usr/bin/python3
faults=$build/bin/binlog_faults
frontend=$build/bin/blf_frontend
bench=$build/bin/bench_binlog
for p in "$faults" "$frontend"; do
    [ -x "$p" ] || { echo "$p missing: cmake --build $build --target binlog_faults blf_frontend bench_binlog" >&2; exit 2; }
done

echo "# binlog closing figures"
echo
echo "- date: $(date -u '+%F %T UTC'); host: $(uname -n), $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "- python-can: $($py -c 'import can; print(can.__version__)' 2>/dev/null || echo missing) ($py)"
for i in "${!libs[@]}"; do echo "- reader ${labels[$i]}: ${libs[$i]}"; done
echo "- writer of the recordings: $writer"
echo "- landed writer: ${landed_writer:-none}"
echo "- earlier writer (b4f2e05): ${old_writer:-none}"
echo "- files: $work"
echo "- command: $cmdline"
echo

# The front-end recording, made through QUserTraceFile.
if [ ! -f "$work/frontend_30k.blf" ]; then
    "$frontend" record "$writer" "$work/frontend_30k.blf" 30000 >/dev/null 2>&1 \
        || { echo "blf_frontend record failed" >&2; exit 1; }
fi

# ---- 1. damaged and odd files --------------------------------------------------
tsv=$work/figures.tsv
cmds=$work/commands.tsv
: > "$tsv"
: > "$cmds"
printf 'faults\t%s\n' "$frontend record $writer $work/frontend_30k.blf 30000  (the front-end recording, made first)" >> "$cmds"
for i in "${!libs[@]}"; do
    args=(--reader "${libs[$i]}" --dir "$work" --writer "$writer" --timeout "$timeout" --max-hostile-mb "$max_mb"
          --tsv "$tsv")
    [ -z "$old_writer" ] || args+=(--old-writer "$old_writer")
    [ -z "$landed_writer" ] || args+=(--landed-writer "$landed_writer")
    echo "running binlog_faults ${args[*]}" >&2
    printf 'faults\t%s\n' "$faults ${args[*]}" >> "$cmds"
    "$faults" "${args[@]}" > "$work/faults_${labels[$i]}.md" 2> "$work/faults_${labels[$i]}.err" \
        || { echo "binlog_faults failed for ${libs[$i]}: see $work/faults_${labels[$i]}.err" >&2; exit 1; }
done

# ---- CAN FD lengths through the front end ------------------------------------
fdrows=$work/fd_lengths.tsv
: > "$fdrows"
fd_measure() { # label tool lib
    local out=$work/fd_lengths_${1// /_}.blf
    if "$2" fdlengths "$3" "$out" >/dev/null 2>&1; then
        printf '%s\t%s\t%s\n' "$1" "$3" "$($py "$here/fd_lengths_check.py" "$out")" >> "$fdrows"
        printf 'fd\t%s\n' "$2 fdlengths $3 $out; $py $here/fd_lengths_check.py $out" >> "$cmds"
    else
        printf '%s\t%s\t{"error": "write failed"}\n' "$1" "$3" >> "$fdrows"
    fi
}
fd_measure "this build" "$frontend" "$writer"
for f in "${frontends[@]+"${frontends[@]}"}"; do
    label=${f%%=*}
    t=$(realpath "${f#*=}")
    tool=$work/blf_frontend_$label
    if [ ! -x "$tool" ]; then
        compile=(/usr/bin/c++ -std=c++17 -O2 -fPIC -DQT_CORE_LIB -DQT_GUI_LIB -DQT_NO_DEBUG -I"$t"
            $(pkg-config --cflags Qt5Core Qt5Gui libusb-1.0) "$here/frontend/BlfFrontEnd.cpp" -o "$tool"
            "$t/build/lib/liborvane_traffic.a" "$t/build/lib/liborvane_core.a" $(pkg-config --libs Qt5Gui Qt5Core)
            "$t/build/lib/liborvane_platform.a" $(pkg-config --libs libusb-1.0))
        printf 'fd\t%s\n' "${compile[*]}" >> "$cmds"
        "${compile[@]}" || { echo "could not build the front end of $t" >&2; continue; }
    fi
    fd_measure "$label" "$tool" "$t/build/bin/libbinlog.so"
done

# ---- 3. speed ---------------------------------------------------------------------
if [ $speed = 1 ] && [ -x "$bench" ]; then
    for i in "${!libs[@]}"; do
        filter='BM_(ApiWrite|ApiRead|FrontEndWrite|FrontEndRead|PythonCan)'
        echo "running BINLOG_LIB=${libs[$i]} $bench --benchmark_filter='$filter'" >&2
        printf 'speed\t%s\n' "BINLOG_LIB=${libs[$i]} QT_QPA_PLATFORM=offscreen $bench --benchmark_filter='$filter' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json" >> "$cmds"
        BINLOG_LIB=${libs[$i]} QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter="$filter" \
            --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/speed_${labels[$i]}.json" 2> "$work/speed_${labels[$i]}.err" \
            || echo "bench_binlog failed for ${libs[$i]}: see $work/speed_${labels[$i]}.err" >&2
    done
fi

# ---- the tables ---------------------------------------------------------------------
labels_csv=$(IFS=,; echo "${labels[*]}")
libs_csv=$(IFS=,; echo "${libs[*]}")
$py "$here/closing_tables.py" "$work" "$labels_csv" "$libs_csv" "$timeout"
