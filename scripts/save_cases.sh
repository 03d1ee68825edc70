#!/bin/bash
# Saves as the user keeps the file, measured on the real classes of one
# checkout: the cases of links, owners, read-only files and folders and
# unreadable lists (as root and as an ordinary user), sys.ini under write
# faults and full disks and cut at every length, the CANopen project under
# write faults, and the temporary files left by killed saves.
#
#   sudo scripts/save_cases.sh <tree> <build-dir> <label> [user]
#
# <tree> is the checkout whose headers are used, <build-dir> its build
# (the static libraries in lib/ must be built: orvane_canopen, orvane_traffic,
# orvane_devices, orvane_devtools, orvane_widgets, orvane_platform,
# orvane_core, orvane_resources). The program scripts/savecases/SaveCases.cpp
# and the fault shim are built from this script's own tree, so that every
# checkout is measured the same way. [user] is the ordinary user the user
# rows run as (default orvuser; it must exist). Needs root (mounts, owners).
# Prints markdown tables; the case folders stay under /tmp/save-cases-<label>.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
label=$3
user=${4:-orvuser}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }
uid=$(id -u "$user") || exit 2
gid=$(id -g "$user")
other=1000:1000 # another user's file (a run under sudo saving it)

top=/tmp/save-cases-$label
umount_all() { grep -o " $top/[^ ]*" /proc/mounts | sort -r | while read -r m; do umount -l "$m"; done; }
umount_all
rm -rf "$top"
mkdir -p "$top/bin" && chmod 755 "$top" "$top/bin"
bin=$top/bin/save_cases
shim=$top/bin/fault_shim.so

lib=$build/lib
gcc -O1 -shared -fPIC -o "$shim" "$here/savecases/fault_shim.c" -ldl || exit 1
# shellcheck disable=SC2046
g++ -std=c++17 -O1 -fPIC -I"$tree" $(pkg-config --cflags Qt5Core Qt5Gui Qt5Widgets) \
    -o "$bin" "$here/savecases/SaveCases.cpp" \
    -Wl,--start-group "$lib"/liborvane_canopen.a "$lib"/liborvane_traffic.a "$lib"/liborvane_devices.a \
    "$lib"/liborvane_devtools.a "$lib"/liborvane_widgets.a "$lib"/liborvane_platform.a "$lib"/liborvane_core.a \
    "$lib"/liborvane_resources.a -Wl,--end-group \
    $(pkg-config --libs Qt5Charts Qt5Widgets Qt5Gui Qt5Core libusb-1.0) -ldl -lpthread || exit 1
chmod 755 "$bin" "$shim"

# as <runner> [VAR=value ...] -- <step ...>: one step as root or as the user.
as() {
    local who=$1
    shift
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    # A step that hangs is ended (and said so): the measurement goes on.
    local pre=()
    [ "$who" = root ] || pre=(runuser -u "$user" --)
    "${pre[@]}" timeout -s KILL 60 env QT_QPA_PLATFORM=offscreen "${envs[@]}" "$bin" "$@"
    local rc=$?
    [ $rc = 137 ] && echo "HUNG (ended after 60 s)"
    return 0
}
owner_of() { [ "$1" = root ] && echo 0:0 || echo "$uid:$gid"; }
entries() { # what a list file holds
    if [ -L "$1" ] && [ ! -e "$1" ]; then echo "absent (dangling link)"; return; fi
    [ -e "$1" ] || { echo absent; return; }
    local n
    n=$(grep -c '^msg,' "$1" 2>/dev/null)
    case "$n" in 20) echo "old, 20 entries" ;; 3) echo "new, 3 entries" ;; *) echo "$n entries, $(stat -c %s "$1") B" ;; esac
}
kept() { # the name: still the link it was, or a file now ($2: it was a link)
    if [ "$2" != link ]; then echo "(no link)"
    elif [ -L "$1" ]; then echo "link kept"; elif [ -e "$1" ]; then echo "regular file now"; else echo "gone"; fi
}
meta() { [ -e "$1" ] && stat -L -c '%u:%g %a' "$1" || echo "-"; }

# ---------------------------------------------------------------- send list
# make <runner> <case> <dir>: the case's folder; echoes the list's name and
# the file that must hold the list, and what is given in the shim.
make_case() {
    local who=$1 c=$2 d=$3 own
    own=$(owner_of "$who")
    mkdir -p "$d/setting" "$d/real"
    chown "$own" "$d" "$d/setting" "$d/real"
    chmod 755 "$d" "$d/setting" "$d/real"
    local name=$d/setting/D0_AdvSend.ini target=$d/setting/D0_AdvSend.ini env=
    case $c in
    plain)
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 644 "$target" ;;
    link)
        target=$d/real/D0_AdvSend.ini
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 644 "$target"
        ln -s ../real/D0_AdvSend.ini "$name" ;;
    link-fs)
        mkdir -p "$d/disk" && mount -t tmpfs -o size=1m,mode=0755 tmpfs "$d/disk" && chown "$own" "$d/disk"
        target=$d/disk/D0_AdvSend.ini
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 644 "$target"
        ln -s ../disk/D0_AdvSend.ini "$name" ;;
    dangling)
        target=$d/real/D0_AdvSend.ini
        ln -s ../real/D0_AdvSend.ini "$name" ;;
    other-owner)
        as root -- list-seed "$target" 20 >/dev/null; chown "$other" "$target"; chmod 640 "$target" ;;
    read-only)
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 444 "$target" ;;
    unreadable-io)
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 644 "$target"
        env=SHIM_EIO_READ=$d/setting/ ;;
    unreadable-mode)
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 200 "$target" ;;
    ro-folder)
        as root -- list-seed "$target" 20 >/dev/null; chown "$own" "$target"; chmod 666 "$target"
        chmod 555 "$d/setting" ;;
    esac
    echo "$name|$target|$env"
}

declare -A title=(
    [plain]="own file (for comparison)"
    [link]="link into another folder"
    [link-fs]="link onto another file system"
    [dangling]="dangling link"
    [other-owner]="other owner (1000:1000 0640)"
    [read-only]="read-only file (own, 0444)"
    [unreadable-io]="unreadable list (I/O error at read)"
    [unreadable-mode]="unreadable list (own, mode 0200)"
    [ro-folder]="writable file (0666) in a read-only folder (0555)"
)
order="plain link link-fs dangling other-owner read-only unreadable-io unreadable-mode ro-folder"

echo "## $label: the advanced send list saved at exit ($tree)"
echo
echo "Each case: a 20-entry list; a run loads it, changes it to 3 entries and saves it at exit;"
echo "then the next start (same user) loads it. 'exit save' is what the program tells before it ends."
echo
echo "| runner | case | load and exit save said | file holds after | name | owner mode before -> after | next start says |"
echo "|---|---|---|---|---|---|---|"
for who in root user; do
    for c in $order; do
        d=$top/list-$who-$c
        IFS='|' read -r name target env < <(make_case "$who" "$c" "$d")
        before=$(meta "$target")
        was=$([ -L "$name" ] && echo link || echo file)
        envs=(SHIM_NONE=1)
        [ -n "$env" ] && envs=(LD_PRELOAD="$shim" "$env")
        said=$(as "$who" "${envs[@]}" -- list-exit "$d" 2>/dev/null | tr '\n' ' ')
        holds=$(entries "$target")
        link=$(kept "$name" "$was")
        after=$(meta "$target")
        next=$(as "$who" -- list-start "$d" 2>/dev/null | tr '\n' ' ')
        rname=$([ "$who" = root ] && echo root || echo "$user")
        echo "| $rname | ${title[$c]} | ${said//$top/…} | $holds | $link | $before -> $after | ${next//$top/…} |"
        chmod 755 "$d/setting"
    done
done
echo

# ---------------------------------------------------------------- sys.ini
# sys_case <case> <seed> <fault...>: seeds sys.ini, makes the fault, calls
# the setter once, then starts again.
sys_row() {
    local c=$1 seed=$2 d=$top/sys-$1
    mkdir -p "$d/setting"
    local envs=(SHIM_NONE=1) free=
    case $c in
    full-*) mount -t tmpfs -o size=64k tmpfs "$d/setting"; free=${c#full-} ;;
    esac
    if [ "$seed" = big ]; then as root -- sys-seed "$d" big >/dev/null; else as root -- sys-seed "$d" >/dev/null; fi
    local size0
    size0=$(stat -c %s "$d/setting/sys.ini")
    case $c in
    io-write) envs=(LD_PRELOAD="$shim" SHIM_EIO_WRITE="$d/setting/") ;;
    sync) envs=(LD_PRELOAD="$shim" SHIM_EIO_SYNC="$d/setting/") ;;
    close) envs=(LD_PRELOAD="$shim" SHIM_EIO_CLOSE="$d/setting/") ;;
    full-*)
        dd if=/dev/zero of="$d/setting/.fill" bs=4k 2>/dev/null
        local have
        have=$(stat -c %s "$d/setting/.fill")
        truncate -s $((have - free * 4096 > 0 ? have - free * 4096 : 0)) "$d/setting/.fill" ;;
    esac
    local said
    said=$(as root "${envs[@]}" -- sys-set "$d" language 2 2>&1 | tr '\n' ' ')
    local size1
    size1=$(stat -c %s "$d/setting/sys.ini" 2>/dev/null || echo absent)
    local next
    next=$(as root -- sys-start "$d" 2>&1 | tr '\n' ' ')
    echo "| $3 | $size0 B | $said | $size1 B | ${next//$top/…} |"
    case $c in full-*) umount -l "$d/setting" ;; esac
}

echo "## $label: sys.ini, one setter call (language set to \"vv\") under a fault, then the next start"
echo
echo "Small seed: Company, language=EN, canopenPrjFilePath, msgCacheSize=500 as the store writes them;"
echo "big seed: the same and 60 keys zNote00..59 of 150 characters after them. Runs as root."
echo
echo "| case | bytes before | setter said | bytes after | next start |"
echo "|---|---|---|---|---|"
sys_row none small "no fault (for comparison)"
sys_row io-write small "I/O error at every write into setting/"
sys_row sync small "fsync/fdatasync fails"
sys_row close small "close fails"
sys_row full-0 small "setting/ full (tmpfs, 0 pages free)"
sys_row full-1 small "tmpfs, 1 page free"
sys_row full-1 big "big seed, tmpfs, 1 page free"
sys_row full-2 big "big seed, tmpfs, 2 pages free"
sys_row full-3 big "big seed, tmpfs, 3 pages free"
echo

# A sys.ini cut at every length: how many next starts tell it.
d=$top/sys-cuts
mkdir -p "$d/setting"
as root -- sys-seed "$d" >/dev/null
cp "$d/setting/sys.ini" "$top/sys-whole.ini"
whole=$(stat -c %s "$top/sys-whole.ini")
told=0
took=0
for ((len = 0; len < whole; ++len)); do
    head -c "$len" "$top/sys-whole.ini" >"$d/setting/sys.ini"
    line=$(as root -- sys-start "$d" 2>&1)
    case "$line" in *"told: -;"*) ;; *) told=$((told + 1)) ;; esac
    case "$line" in *"系统配置文件读取成功"*) took=$((took + 1)) ;; esac
done
echo "sys.ini cut at every length 0..$((whole - 1)) of its $whole bytes: the next start told it in $told of $whole," \
     "said \"系统配置文件读取成功...\" in $took of $whole."
echo

# ---------------------------------------------------------------- CANopen project
echo "## $label: the CANopen project saved under a fault (old project names old.eds, the save new.eds)"
echo
echo "| case | prjSave said | file holds after |"
echo "|---|---|---|"
prj_row() {
    local c=$1 d=$top/prj-$1
    mkdir -p "$d/p"
    [ "$c" = full ] && mount -t tmpfs -o size=16k tmpfs "$d/p"
    as root -- prj-save "$d/p/motor.prj" old.eds >/dev/null
    local envs=(SHIM_NONE=1)
    case $c in
    io-write) envs=(LD_PRELOAD="$shim" SHIM_EIO_WRITE="$d/p/") ;;
    sync) envs=(LD_PRELOAD="$shim" SHIM_EIO_SYNC="$d/p/") ;;
    close) envs=(LD_PRELOAD="$shim" SHIM_EIO_CLOSE="$d/p/") ;;
    full) dd if=/dev/zero of="$d/p/.fill" bs=1k 2>/dev/null ;;
    esac
    local said holds
    said=$(as root "${envs[@]}" -- prj-save "$d/p/motor.prj" new.eds 2>&1 | tr '\n' ' ')
    if grep -q new.eds "$d/p/motor.prj" 2>/dev/null; then holds="new project"
    elif grep -q old.eds "$d/p/motor.prj" 2>/dev/null; then holds="old project"
    else holds="$(stat -c %s "$d/p/motor.prj" 2>/dev/null || echo absent) B, neither"; fi
    echo "| $2 | $said | $holds |"
    [ "$c" = full ] && umount -l "$d/p"
}
prj_row none "no fault (for comparison)"
prj_row io-write "I/O error at every write"
prj_row sync "fsync/fdatasync fails"
prj_row close "close fails"
prj_row full "disk full"
echo

# ---------------------------------------------------------------- leftovers
echo "## $label: temporary files beside the file after 50 saves killed before their rename, then one clean save"
echo
echo "| file | after 50 killed saves | after one clean save | the file after |"
echo "|---|---|---|---|"
count() { # files in the folder other than the kept one: "n files, bytes"
    local n=0 b=0 f
    for f in "$1"/* "$1"/.[!.]*; do
        [ -f "$f" ] || continue
        [ "$(basename "$f")" = "$2" ] && continue
        n=$((n + 1)); b=$((b + $(stat -c %s "$f")))
    done
    echo "$n files, $b B"
}
d=$top/left-list
mkdir -p "$d/setting"
as root -- list-seed "$d/setting/D0_AdvSend.ini" 20 >/dev/null
for i in $(seq 50); do as root LD_PRELOAD="$shim" SHIM_KILL_RENAME="$d/setting/" -- list-exit "$d" >/dev/null 2>&1; done
k=$(count "$d/setting" D0_AdvSend.ini)
as root -- list-exit "$d" >/dev/null 2>&1
echo "| advanced send list | $k | $(count "$d/setting" D0_AdvSend.ini) | $(entries "$d/setting/D0_AdvSend.ini") |"
d=$top/left-sys
mkdir -p "$d/setting"
as root -- sys-seed "$d" >/dev/null
for i in $(seq 50); do as root LD_PRELOAD="$shim" SHIM_KILL_RENAME="$d/setting/" -- sys-set "$d" language $((i + 2)) >/dev/null 2>&1; done
k=$(count "$d/setting" sys.ini)
as root -- sys-set "$d" language 2 >/dev/null 2>&1
echo "| sys.ini | $k | $(count "$d/setting" sys.ini) | $(stat -c %s "$d/setting/sys.ini") B |"
echo
umount_all
