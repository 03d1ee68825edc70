#!/bin/bash
# Runs in which the user changes nothing leave every settings file byte for
# byte. One working folder; a first run makes the files, then each of the
# next runs is a process of its own:
#   - "program": the program itself (build/bin/orvane) on the simulated
#     adapters, its window closed by ORVANE_SMOKE_CLOSE_MS;
#   - "open":    the main window of the test build with both simulated
#     adapters opened through the real dialogs (every channel) and closed
#     (tests/mainwindow/NoChangeRunTest.cpp).
# Each channel's send list is seeded with two entries first. Before and
# after each run the sha256 of every file in "setting/" and of
# the filter files in the folder is taken; a line per run tells whether any
# changed (and which).
#
#   bash scripts/nochange_runs.sh <build-dir> [runs] [program|open|both]
#
# <build-dir> has bin/orvane, bin/test_mainwindow and the libraries built
# (kemusb, orvane_translations). Default: 20 runs of both kinds.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-20}
kind=${3:-both}
home=$(mktemp -d /tmp/nochange-runs.XXXXXX)
export QT_QPA_PLATFORM=offscreen KEMUSB_BACKEND=sim KEMUSB_SIM_CONFIG="$root/resources/sim/demo.topology"
export ORVANE_BINARY_DIR="$build"
cp -f "$build"/bin/lanague_cn.qm "$build"/bin/lanague_en.qm "$home/"

sums() { (cd "$home" && find setting -maxdepth 1 -type f -print0 2>/dev/null; find . -maxdepth 1 -name '*Fliter.ini' -print0) | (cd "$home" && xargs -0 -r sha256sum) | sort -k2; }
run_program() { (cd "$home" && ORVANE_SMOKE_CLOSE_MS=1500 timeout 60 "$build/bin/orvane" >/dev/null 2>&1); }
run_open() {
  ORVANE_NOCHANGE_HOME="$home" timeout 120 "$build/bin/test_mainwindow" --gtest_also_run_disabled_tests \
    --gtest_filter=NoChangeRun.DISABLED_OpenBothAdaptersAndExit 2>&1 | grep -E "^(data tabs|box:)|FAILED" | tr '\n' ' '
}

digest() { echo "$1" | sha256sum | cut -c1-16; }

echo "working folder: $home"
# Each channel's send list holds entries, as a user's does (a list of no
# entry is one line, whose order cannot change).
mkdir -p "$home/setting"
for id in USBCANFD2-0-0 USBCANFD2-0-1 USBCAN2-0-0 USBCAN2-0-1; do
  printf 'adv,1,3,1000,10\r\nmsg,1,first,00000101,0,0,0,2,A1B2\r\nmsg,1,second,00000102,0,0,0,1,C3\r\n' \
    > "$home/setting/${id}_AdvSend.ini"
done
# The first run makes the other files (both kinds, so that every file exists).
run_program
echo "first run (makes the files): $(run_open)"
echo
echo "sha256 of every file before run 1:"
sums | sed 's/^/    /'
echo
echo "| run | kind | files | sha256 of the list of sums, before | after | changed |"
echo "|---|---|---|---|---|---|"
changed_runs=0
total=0
for i in $(seq 1 "$runs"); do
  for k in program open; do
    [ "$kind" = both ] || [ "$kind" = "$k" ] || continue
    before=$(sums)
    if [ "$k" = program ]; then run_program; note=""; else note=$(run_open); fi
    after=$(sums)
    n=$(echo "$after" | grep -c .)
    total=$((total + 1))
    if [ "$before" = "$after" ]; then
      ch=no
    else
      ch="YES: $(diff <(echo "$before") <(echo "$after") | grep '^>' | awk '{print $3 " now " substr($2,1,12)}' | tr '\n' ' ')"
      changed_runs=$((changed_runs + 1))
    fi
    echo "| $i | $k | $n | $(digest "$before") | $(digest "$after") | $ch ${note:+($note)}|"
  done
done
echo
echo "runs that changed a settings file: $changed_runs of $total"
echo "sha256 of every file after the last run:"
sums | sed 's/^/    /'
