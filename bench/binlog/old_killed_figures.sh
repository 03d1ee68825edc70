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
#   --kinds "K"   which files of each writer and size (default "plain flip two
#                 two_flip"): as recorded, one bit flipped in the deflated
#                 container a third of the way in, two interleaved sources
#                 (every other frame earlier than the one before it), and
#                 those with the bit flipped (blf_old_killed make)
#   --pycan       also python-can (Debian's /usr/bin/python3) on each file:
#                 frames read and its processor time
#   --cases       first the copy cases (blf_old_killed cases): frames read and
#                 places told of the intact recordings, of the bit flipped in
#                 container 3, and over a bit flipped in each container, with
#                 the cases that read fewer frames than the first library
#   --kills N     first N kills of an earlier writer at points all through its
#                 cycle (blf_old_killed kills), then python-can on the first
#                 kill a reader read short
#
# The timings depend on the machine and its load: the load is printed first.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
work=/tmp/blf_old_killed
runs=5
sizes="25000 250000 900000"
callgrind=0
kinds="plain flip two two_flip"
pycan=0
docases=0
kills=0
py=/usr/bin/python3
labels=()
libs=()
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --frames) sizes=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --kinds) kinds=$2; shift 2 ;;
    --pycan) pycan=1; shift ;;
    --cases) docases=1; shift ;;
    --kills) kills=$2; shift 2 ;;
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
    [ -f "$work/old_b4f2e05_${n}_two_flip.blf" ] && [ -f "$work/old_384e305_${n}_two_flip.blf" ] \
        || "$prog" make "$work" "$n" >/dev/null
done
# python-can's frames read (and how it stopped, if it did) of a file.
pycan_frames() {
    "$py" -c 'import sys, can
n = 0
err = ""
try:
    for m in can.BLFReader(sys.argv[1]):
        n += 1
except Exception as e:
    err = " (stopped: %s)" % type(e).__name__
print("%d%s" % (n, err))' "$1" 2>/dev/null || echo "failed"
}
# Frames read and places told of a file through a library: "frames places".
lib_read() {
    "$prog" read "$1" "$2" 0 | sed -n 's/^frames \([0-9]*\) .*places \([0-9]*\).*/\1 \2/p'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $runs reads each; $(date -u '+%F %H:%M UTC')"
echo

if [ $docases = 1 ]; then
    mkdir -p "$work/cases"
    "$prog" cases "$work/cases" >/dev/null
    echo "| case (b4f2e05 killed, 6,000 frames) | reader | intact: frames (places) | bit in container 3: frames (places) | bits in each of N containers: frames, places | cases reading fewer frames than ${labels[0]} |"
    echo "|---|---|---|---|---|---|"
    for c in clockback echoes; do
        files=$(ls "$work/cases/${c}_c"*.blf | sort -V)
        declare -A base=()
        for i in "${!libs[@]}"; do
            read -r fi pi <<<"$(lib_read "${libs[$i]}" "$work/cases/${c}_intact.blf")"
            read -r f3 p3 <<<"$(lib_read "${libs[$i]}" "$work/cases/${c}_c3.blf")"
            tf=0 tp=0 worse=0 k=0
            for f in $files; do
                read -r fr pl <<<"$(lib_read "${libs[$i]}" "$f")"
                tf=$((tf + fr)); tp=$((tp + pl)); k=$((k + 1))
                [ $i = 0 ] && base[$f]=$fr
                [ "$fr" -lt "${base[$f]}" ] && worse=$((worse + 1))
            done
            echo "| $c | ${labels[$i]} | $fi ($pi) | $f3 ($p3) | $k containers: $tf, $tp | $worse |"
        done
        echo "| $c | python-can | $(pycan_frames "$work/cases/${c}_intact.blf") | $(pycan_frames "$work/cases/${c}_c3.blf") | | |"
        unset base
    done
    echo
fi

if [ "$kills" != 0 ]; then
    (cd "$work" && "$prog" kills "$kills" $(for i in "${!libs[@]}"; do printf '%s=%s ' "${labels[$i]}" "${libs[$i]}"; done))
    if [ -f "$work/kill_short.blf" ]; then
        for i in "${!libs[@]}"; do
            read -r fr pl <<<"$(lib_read "${libs[$i]}" "$work/kill_short.blf")"
            echo "kill_short.blf: ${labels[$i]} $fr frames, $pl places told"
        done
        echo "kill_short.blf: python-can $(pycan_frames "$work/kill_short.blf") frames"
    fi
    echo
fi

head="| writer | frames | kind | file | reader | frames read | damaged places | CPU (median) | CPU vs ${labels[0]} | peak RSS median (max) | RSS vs ${labels[0]} |"
rule="|---|---|---|---|---|---|---|---|---|---|---|"
[ $callgrind = 0 ] || { head="$head instructions | vs ${labels[0]} |"; rule="$rule---|---|"; }
echo "$head"
echo "$rule"
for w in b4f2e05 384e305; do
    for n in $sizes; do
      for kind in $kinds; do
        f=$work/old_${w}_$n.blf
        [ "$kind" = plain ] || f=$work/old_${w}_${n}_$kind.blf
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
                    | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p') || true
                [ -n "$base_ir" ] || base_ir=$ir
            fi
            read_frames=$(awk '{ print $2 }' <<<"$line")
            places=$(sed -n 's/.*places \([0-9]*\).*/\1/p' <<<"$line")
            awk -v w="$w" -v n="$n" -v k="$kind" -v mb="$mb" -v l="${labels[$i]}" -v fr="$read_frames" -v p="$places" \
                -v c="$cpu" -v bc="$base_cpu" -v r="$rss" -v rm="$rssmax" -v br="$base_rss" -v ir="$ir" -v bi="$base_ir" 'BEGIN {
                printf "| %s | %d | %s | %s | %s | %s | %s | %.4f s | %.2fx | %.1f MB (%.1f) | %.2fx |",
                    w, n, k, mb, l, fr, p, c, (bc > 0 ? c / bc : 0), r / 1024, rm / 1024, (br > 0 ? r / br : 0)
                if (ir != "") printf " %.0f M | %.2fx |", ir / 1e6, (bi > 0 ? ir / bi : 0)
                printf "\n" }'
        done
        if [ $pycan = 1 ]; then
            out=$( { /usr/bin/time -f 'cpu %U %S' "$py" -c 'import sys, can
n = 0
try:
    for m in can.BLFReader(sys.argv[1]):
        n += 1
except Exception:
    pass
print("frames", n)' "$f"; } 2>&1 ) || true
            pf=$(sed -n 's/^frames \([0-9]*\).*/\1/p' <<<"$out")
            pc=$(awk '/^cpu / { printf "%.4f", $2 + $3 }' <<<"$out")
            echo "| $w | $n | $kind | $mb | python-can | $pf | | $pc s | | | |"
        fi
      done
    done
done
echo
echo "command: $0 --runs $runs --frames \"$sizes\" --kinds \"$kinds\"$([ $callgrind = 0 ] || echo " --callgrind")$([ $pycan = 0 ] || echo " --pycan")$([ $docases = 0 ] || echo " --cases")$([ "$kills" = 0 ] || echo " --kills $kills") $(for i in "${!libs[@]}"; do printf '%s=%s ' "${labels[$i]}" "${libs[$i]}"; done)"
