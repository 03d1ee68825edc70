#!/usr/bin/env bash
# The boxes the program shows at its start and at its end with sys.ini not
# read whole (cut mid-line, or a folder in its place), in Chinese and in
# English, under a virtual X server: docs/screenshots/held/<lang>-<state>-
# start.png. A run whose user changed nothing ends without a question; the
# question at the end of a run with a change is drawn by
# scripts/screenshots_exitboxes.sh (<lang>-04-end).
#   bash scripts/screenshots_held.sh [build-dir] [output-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
out="$(realpath -m "${2:-$root/docs/screenshots/held}")"
cmake --build "$build" --target orvane -j4
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/one.sh" <<'ONE'
#!/usr/bin/env bash
# <work> <build> <out> <label> <language> <state>
set -u
w=$1/$4; build=$2; out=$3; label=$4; lang=$5; state=$6
mkdir -p "$w/setting"; cd "$w"
cp "$build"/bin/lanague_*.qm .
case $state in
  cut) printf '[General]\nCompany=KEM\nlanguage=%s\ntimeFormat=1\nmsgCacheSize=20' "$lang" > setting/sys.ini ;;
  folder) mkdir setting/sys.ini ;;
esac
# The window closes itself after 7 s.
KEMUSB_BACKEND=sim ORVANE_SMOKE_CLOSE_MS=7000 "$build/bin/orvane" > log.txt 2>&1 &
pid=$!
sleep 4
import -window root "$out/$label-start.png"
sleep 7
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null || true
ONE
chmod +x "$work/one.sh"
for c in "zh-cut ZH cut" "en-cut EN cut" "zh-folder ZH folder" "en-folder EN folder"; do
  set -- $c
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/one.sh" "$work" "$build" "$out" "$1" "$2" "$3"
done
echo "screenshots in $out"
