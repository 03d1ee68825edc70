#!/usr/bin/env bash
# The reader's processor time and peak memory on earlier versions' killed
# recordings (writers of b4f2e05 and 384e305, killed after their last flush)
# of 25 k, 250 k and 900 k frames, one reader library beside another, as a
# markdown table: frames read, median processor time of --runs reads (user
# and system, every thread, of the read alone: blf_old_killed's getrusage
# around it), the largest peak resident set of those reads (/usr/bin/time
# -v, the whole process: its median and largest over the reads; a reader
# that inflates ahead on threads holds more the further they get ahead of
# the caller), and both against the first library's.
#
#   bench/binlog/old_killed_figures.sh [--build DIR] [--work DIR] [--runs N] [--frames "N ..."] LABEL=LIB ...
#
#   --build DIR   this tree's build, with blf_old_killed (default: the tree's build/)
#   --work DIR    where the recordings are made and kept (default /tmp/blf_old_killed);
#                 files already there are reused
#   --runs N      reads per reader and file (default 5)
#   --frames "N"  the recordings' sizes in frames (default "25000 250000 900000")
#   --callgrind   also count the instructions of one read under valgrind's
#                 callgrind (the whole process; load-independent), and set
#                 them against the first library's
#
# The timings depend on the machine and its load: the load is printed first.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
work=/tmp/blf_old_killed
runs=5
sizes="25000 250000 900000"
callgrind=0
labels=()
libs=()
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --frames) sizes=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed 's/^# \{0,1\}//;/^set -e/d'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *=*) labels+=("${1%%=*}"); libs+=("$(realpath "${1#*=}")"); shift ;;
    *) echo "give readers as LABEL=LIB" >&2; exit 2 ;;
    esac
done
[ ${#libs[@]} -gt 0 ] || { echo "usage: $0 [options] LABEL=LIB ..." >&2; exit 2; }
prog=$build/bin/blf_old_killed
[ -x "$prog" ] || { echo "$prog: build the blf_old_killed target first" >&2; exit 2; }
mkdir -p "$work"
for n in $sizes; do
    [ -f "$work/old_b4f2e05_$n.blf" ] && [ -f "$work/old_384e305_$n.blf" ] || "$prog" make "$work" "$n" >/dev/null
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $runs reads each; $(date -u '+%F %H:%M UTC')"
echo
head="| writer | frames | file | reader | frames read | damaged places | CPU (median) | CPU vs ${labels[0]} | peak RSS median (max) | RSS vs ${labels[0]} |"
rule="|---|---|---|---|---|---|---|---|---|---|"
[ $callgrind = 0 ] || { head="$head instructions | vs ${labels[0]} |"; rule="$rule---|---|"; }
echo "$head"
echo "$rule"
for w in b4f2e05 384e305; do
    for n in $sizes; do
        f=$work/old_${w}_$n.blf
        mb=$(awk -v b="$(stat -c %s "$f")" 'BEGIN { printf "%.1f MB", b / 1e6 }')
        base_cpu= base_rss= base_ir=
        for i in "${!libs[@]}"; do
            cpus=() rsss=() line=
            for ((r = 0; r < runs; r++)); do
                out=$( { /usr/bin/time -v "$prog" read "${libs[$i]}" "$f" "$n"; } 2>&1 ) || true
                line=$(grep '^frames ' <<<"$out")
                m=$(awk -F': ' '/Maximum resident/ { print $2 }' <<<"$out")
                cpus+=("$(sed -n 's/.*cpu \([0-9.]*\) s.*/\1/p' <<<"$line")")
                rsss+=("$m")
            done
            cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
            rss=$(printf '%s\n' "${rsss[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
            rssmax=$(printf '%s\n' "${rsss[@]}" | sort -g | tail -1)
            [ -n "$base_cpu" ] || { base_cpu=$cpu; base_rss=$rss; }
            ir=
            if [ $callgrind = 1 ]; then
                ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$prog" read "${libs[$i]}" "$f" "$n" 2>&1 \
                    | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
                [ -n "$base_ir" ] || base_ir=$ir
            fi
            read_frames=$(awk '{ print $2 }' <<<"$line")
            places=$(sed -n 's/.*places \([0-9]*\).*/\1/p' <<<"$line")
            awk -v w="$w" -v n="$n" -v mb="$mb" -v l="${labels[$i]}" -v fr="$read_frames" -v p="$places" \
                -v c="$cpu" -v bc="$base_cpu" -v r="$rss" -v rm="$rssmax" -v br="$base_rss" -v ir="$ir" -v bi="$base_ir" 'BEGIN {
                printf "| %s | %d | %s | %s | %s | %s | %.4f s | %.2fx | %.1f MB (%.1f) | %.2fx |",
                    w, n, mb, l, fr, p, c, (bc > 0 ? c / bc : 0), r / 1024, rm / 1024, (br > 0 ? r / br : 0)
                if (ir != "") printf " %.0f M | %.2fx |", ir / 1e6, (bi > 0 ? ir / bi : 0)
                printf "\n" }'
        done
    done
done
echo
echo "command: $0 --runs $runs --frames \"$sizes\"$([ $callgrind = 0 ] || echo " --callgrind") $(for i in "${!libs[@]}"; do printf '%s=%s ' "${labels[$i]}" "${libs[$i]}"; done)"
