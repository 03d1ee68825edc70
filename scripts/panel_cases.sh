#!/bin/bash
# Typed send fields and stored values measured on the real main window of
# one checkout (scripts/panelcases/PanelCases.cpp, built from this script's
# own tree against <tree> and its build, as that build compiles its tests):
#
#   scripts/panel_cases.sh <tree> <build-dir>
#
# <build-dir> is <tree>'s build with test_mainwindow built. Nothing in
# <tree> or <build-dir> is written; the program goes to /tmp/panel-cases.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
out=/tmp/panel-cases/$(echo "$tree" | tr '/' '_')
mkdir -p "$out"
cd "$build" || exit 1
compile=$(ninja -t commands test_mainwindow | grep -m1 -- "-c $tree/tests/mainwindow/SendPanelsTest.cpp")
link=$(ninja -t commands test_mainwindow | tail -1)
tell=""
grep -q outOfRangeTellInstall "$tree/mainwindow/MainLoop.h" && tell="-DPANELCASES_TELL"
compile=${compile/-o tests\/mainwindow\/CMakeFiles\/test_mainwindow.dir\/SendPanelsTest.cpp.o/-o $out/PanelCases.o}
compile=${compile/-c $tree\/tests\/mainwindow\/SendPanelsTest.cpp/-c $here/panelcases/PanelCases.cpp $tell}
compile=${compile#*&& }
# No dependency file written into the build, no compiler cache.
compile=$(echo "$compile" | sed -e 's/^ccache //' -e 's/ -MD -MT [^ ]* -MF [^ ]*//')
(eval "$compile") || exit 1
# The link of the test program, its test objects given way to the probe's
# (the moc objects of its headers stay).
link=$(echo "$link" | sed -e 's/^: && //' -e 's/ && cd .*//' \
  -e 's# tests/mainwindow/CMakeFiles/test_mainwindow.dir/[A-Za-z]*Test.cpp.o##g' \
  -e "s# -o [^ ]*test_mainwindow # $out/PanelCases.o -o $out/panel_cases #")
(eval "$link") || exit 1
cd "$out" && QT_QPA_PLATFORM=offscreen ./panel_cases 2>/dev/null | grep ' | '
