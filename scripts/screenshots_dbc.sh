#!/usr/bin/env bash
# Builds the DBC galleries and saves screenshots of the colour and button
# cells, the chart view with its read-out, the property rows and the DBC
# analysis window (loaded, listening with curves, its dialogs; again in
# English in en/) and the reading of a file in both DBC windows (the status
# bar, the offer of a load in doubt, the warning of a reading taken, the
# menu of readings, the way back; in Chinese and in en/) to shots/,
# under a virtual X server with the CJK font.
#   bash scripts/screenshots_dbc.sh [build-dir] [output-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
out="$(realpath -m "${2:-$root/shots}")"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target orvane_dbc_gallery orvane_dbc_window_gallery orvane_dbc_reading_gallery -j3
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bin/orvane_dbc_gallery" "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bin/orvane_dbc_window_gallery" "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bin/orvane_dbc_reading_gallery" "$out"
# The analysis window and the readings once more in English, into en/.
cmake --build "$build" --target orvane_translations -j3
mkdir -p "$out/en"
ORVANE_GALLERY_QM="$build/bin/lanague_en.qm" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bin/orvane_dbc_window_gallery" "$out/en"
ORVANE_GALLERY_QM="$build/bin/lanague_en.qm" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$build/bin/orvane_dbc_reading_gallery" "$out/en"
echo "screenshots in $out"
