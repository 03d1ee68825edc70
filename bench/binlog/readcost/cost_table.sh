#!/bin/bash
# Instructions (callgrind) and peak memory (median of 5 runs of
# /usr/bin/time -v) of reading every .blf file in DIR to the end through
# each libbinlog.so given, one line per file and library:
#   cost_table.sh READ_ALL DIR name=LIB ... > costs.txt
# READ_ALL is read_all.c built (gcc -O2 read_all.c -o read_all -ldl).
readall=$1; dir=$2; shift 2
one() {
  readall=$1; name=$2; lib=$3; f=$4
  ins=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $readall $lib $f 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  rss=$(for i in 1 2 3 4 5; do { /usr/bin/time -v $readall $lib $f > /dev/null ; } 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p'; done | sort -n | sed -n 3p)
  echo "$name $(basename $f) $ins $rss $($readall $lib $f)"
}
export -f one
for f in "$dir"/*.blf; do for l in "$@"; do echo "$readall ${l%%=*} ${l#*=} $f"; done; done | xargs -P 3 -L 1 bash -c 'one "$@"' _
