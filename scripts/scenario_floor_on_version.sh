#!/bin/sh
# The CANopen scenario floor of this tree, run with the request thread of an
# earlier version (its canopen/windows/QUserCANopenThread.{h,cpp}, everything
# else from this tree's Release build), printing that version's history
# lines for tests/canopen/ScenarioFloorGolden.h:
#
#   scripts/scenario_floor_on_version.sh <commit> [build dir, default build]
#
# The thread's interface the floor uses (its requests, parameter records,
# notices and counters) must be that version's as well.
set -eu
rev=$1
src=$(cd "$(dirname "$0")/.." && pwd)
bld=$(cd "${2:-$src/build}" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/canopen/windows"
git -C "$src" show "$rev:canopen/windows/QUserCANopenThread.h" > "$out/canopen/windows/QUserCANopenThread.h"
git -C "$src" show "$rev:canopen/windows/QUserCANopenThread.cpp" > "$out/canopen/windows/QUserCANopenThread.cpp"
qt=/usr/include/x86_64-linux-gnu/qt5
flags="-O2 -DNDEBUG -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NO_DEBUG -fPIC -std=c++17 -I$out -I$src
 -isystem $qt -isystem $qt/QtCore -isystem $qt/QtGui -isystem $qt/QtWidgets -isystem $qt/QtTest"
moc=$(command -v moc || echo /usr/lib/qt5/bin/moc)
"$moc" "$out/canopen/windows/QUserCANopenThread.h" -o "$out/moc_thread.cpp"
c++ $flags -c "$out/canopen/windows/QUserCANopenThread.cpp" -o "$out/thread.o"
c++ $flags -c "$out/moc_thread.cpp" -o "$out/moc.o"
c++ $flags -c "$src/tests/canopen/ScenarioFloorTest.cpp" -o "$out/floor.o"
L=$bld/lib
c++ "$out/floor.o" "$out/thread.o" "$out/moc.o" -o "$out/floor" "$L/liborvane_test_main_qt.a" "$L/liborvane_test_prompt.a" \
  -lQt5Test "$L/liborvane_canopen.a" "$L/liborvane_canopen_windows.a" "$L/liborvane_core.a" "$L/liborvane_platform.a" \
  -lgmock -lgtest "$L/liborvane_canopen.a" "$L/liborvane_dbc.a" "$L/liborvane_devices.a" "$L/liborvane_devtools.a" \
  "$L/liborvane_devices.a" "$L/liborvane_devtools.a" "$L/liborvane_traffic.a" "$L/liborvane_platform.a" -lusb-1.0 \
  "$L/liborvane_widgets.a" "$L/liborvane_core.a" -lQt5Charts -lQt5Widgets -lQt5Gui "$L/liborvane_resources.a" -lQt5Core \
  -lpthread
ORVANE_FLOOR_PRINT=1 QT_QPA_PLATFORM=offscreen "$out/floor" --gtest_filter='ScenarioFloor*' 2>/dev/null | grep '^    {'
