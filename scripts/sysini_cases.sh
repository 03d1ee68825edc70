#!/bin/bash
# sys.ini cases measured on the real settings store of one checkout: the
# system temporary folder missing or full (at the start, or at the start
# only), a last line cut inside a value, and two programs changing
# different keys; and, as an ordinary user, the temporary folder missing.
#
#   sudo scripts/sysini_cases.sh <tree> <build-dir> [user]
#
# <build-dir> is <tree>'s build with lib/liborvane_core.a built. The program
# scripts/sysini/SysIniCases.cpp is built from this script's own tree, so
# that every checkout is measured the same way. [user] (default nobody) is
# the ordinary user. Needs root (tmpfs mounts, runuser). Case folders stay
# under /tmp/sysini-cases.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
user=${3:-nobody}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }
T=/tmp/sysini-cases
grep -o " $T/[^ ]*" /proc/mounts | sort -r | while read -r m; do umount -l "$m"; done
rm -rf "$T" && mkdir -p "$T" && chmod 755 "$T"
B=$T/sysini_cases
# shellcheck disable=SC2046
g++ -std=c++17 -O1 -fPIC -I"$tree" $(pkg-config --cflags Qt5Core) -o "$B" "$here/sysini/SysIniCases.cpp" \
    "$build/lib/liborvane_core.a" $(pkg-config --libs Qt5Core Qt5Gui) -lpthread || exit 1
chmod 755 "$B"
export QT_QPA_PLATFORM=offscreen
show() { echo "  bytes after: $(tr '\n' '|' <"$1/setting/sys.ini" | sed 's/; sys.ini: this line begins and ends the whole file/<mark>/g')"; }
full() { mkdir -p "$1" && mount -t tmpfs -o size=4k tmpfs "$1" && dd if=/dev/zero of="$1/fill" bs=1k count=64 2>/dev/null; }

echo "== TMPDIR names a folder that does not exist (root)"
d=$T/nodir; mkdir -p $d; (cd $d && $B seed >/dev/null)
(cd $d && TMPDIR=/nonexistent/tmp $B start-set); show $d
echo -n "  next start: "; (cd $d && $B start)

echo "== TMPDIR full"
d=$T/full; mkdir -p $d; full $T/fulltmp; (cd $d && $B seed >/dev/null)
(cd $d && TMPDIR=$T/fulltmp $B start-set); show $d
echo -n "  next start: "; (cd $d && $B start)

echo "== TMPDIR full at the start only (space freed before the setter)"
d=$T/fullstart; mkdir -p $d; full $T/fulltmp2; (cd $d && $B seed >/dev/null)
(cd $d && TMPDIR=$T/fulltmp2 FREE_AFTER_START=$T/fulltmp2/fill $B start-set); show $d
echo -n "  next start: "; (cd $d && $B start)

echo "== cut last line (msgCacheSize=1000000 cut to msgCacheSize=10)"
d=$T/cut; mkdir -p $d/setting
printf '[General]\nCompany=KEM\nlanguage=EN\ncanopenPrjFilePath=/home/user/motor.prj\nmsgCacheSize=10' >$d/setting/sys.ini
(cd $d && $B start-set); show $d
echo -n "  next start: "; (cd $d && $B start)

echo "== two programs: A starts; B sets language and ends; A sets styleColor"
d=$T/two; mkdir -p $d; (cd $d && $B start >/dev/null); (cd $d && $B two); show $d
echo -n "  next start: "; (cd $d && $B start)

echo "== TMPDIR names a folder that does not exist ($user)"
d=$T/usernodir; mkdir -p $d; chown "$user" $d
u() { runuser -u "$user" -- env QT_QPA_PLATFORM=offscreen "$@"; }
(cd $d && u $B seed >/dev/null)
(cd $d && u env TMPDIR=/nonexistent/tmp $B start-set); show $d
echo -n "  next start (TMPDIR still missing): "; (cd $d && u env TMPDIR=/nonexistent/tmp $B start)

grep -o " $T/[^ ]*" /proc/mounts | sort -r | while read -r m; do umount -l "$m"; done
