#!/bin/bash
# The boxes about files not read whole (at the start, before a save) and
# about leaving with work no file keeps (a DBC window's listen list, a
# changed send list the exit may not write, and sys.ini cut at the start
# when the user changed a setting; the send list's box again when its
# channel's tab closes and at the language switch; changed basic send
# settings their cut file may not take, at the tab's close and at the exit),
# in Chinese and in English,
# under Xvfb with the CJK font, into docs/screenshots/exitboxes/ (or the
# folder given).
#   bash scripts/screenshots_exitboxes.sh [build dir] [output folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
out="$(realpath -m "${2:-$root/docs/screenshots/exitboxes}")"
cmake --build "$build" --target orvane_exitboxes_gallery kemsig -j3
rm -rf "${out:?}"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" \
  "$build/bin/orvane_exitboxes_gallery" "$out" ZH EN
echo "screenshots in $out"
