#!/bin/bash
# Every kind of file the user keeps × every state a user's file can be in ×
# root and an ordinary user, on the real classes of one checkout: what the
# start took, whether the old file was kept or the new one written whole,
# whether the user was told, and any false success; then the start-up sweep
# beside user files named like temporary files.
#
#   sudo scripts/file_matrix.sh <tree> <build-dir> <label> [user]
#
# <tree> is the checkout whose headers are used, <build-dir> its build (the
# static libraries in lib/ must be built: orvane_mainwindow and what it
# needs). The program scripts/savecases/FileMatrix.cpp and the fault shim are
# built from this script's own tree, so that every checkout is measured the
# same way. [user] is the ordinary user (default nobody). Needs root.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
label=$3
user=${4:-nobody}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }
top=/tmp/file-matrix-$label
rm -rf "$top"
mkdir -p "$top/bin" && chmod 755 "$top" "$top/bin"
bin=$top/bin/file_matrix
shim=$top/bin/fault_shim.so
lib=$build/lib
gcc -O1 -shared -fPIC -o "$shim" "$here/savecases/fault_shim.c" -ldl || exit 1
# shellcheck disable=SC2046
g++ -std=c++17 -O1 -fPIC -I"$tree" $(pkg-config --cflags Qt5Core Qt5Gui Qt5Widgets) \
    -o "$bin" "$here/savecases/FileMatrix.cpp" \
    -Wl,--start-group "$lib"/liborvane_mainwindow.a "$lib"/liborvane_canopen_windows.a "$lib"/liborvane_canopen.a \
    "$lib"/liborvane_traffic_windows.a "$lib"/liborvane_traffic.a "$lib"/liborvane_dbc.a "$lib"/liborvane_devices.a \
    "$lib"/liborvane_devtools.a "$lib"/liborvane_widgets.a "$lib"/liborvane_platform.a "$lib"/liborvane_core.a \
    "$lib"/liborvane_resources.a -Wl,--end-group \
    $(pkg-config --libs Qt5Charts Qt5Widgets Qt5Gui Qt5Core libusb-1.0) -ldl -lpthread || exit 1
chmod 755 "$bin" "$shim"
echo "## $label: every file kind × state × user ($tree)"
echo
QT_QPA_PLATFORM=offscreen LD_PRELOAD="$shim" "$bin" "$top/cases" "$(id -u "$user")" "$(id -g "$user")"
