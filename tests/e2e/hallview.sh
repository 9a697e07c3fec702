#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hall view on a real X server with two monitors: one wide Xvfb screen (5120 x 2160) that
# RandR splits into OPERATOR (1280 x 1024 at 0,0) and SAAL (1920 x 1080 at 1280,0), which
# Qt's xcb plugin reports as two screens. Runs the test program given, which plugs and
# unplugs SAAL itself with xrandr, and makes it 3840 x 2160 for a while.
# With --wm, under that window manager (openbox, icewm or xfwm4), started on the display first;
# without it, with none. With --no-render the X server lacks RENDER, and the labels paint
# with Qt.
# Usage: hallview.sh [--wm <window manager>] [--no-render] <path to tst_hallview_x11>
#        [test functions...]
set -euo pipefail
wm=""
if [[ ${1-} == --wm ]]; then
    wm=$2
    shift 2
fi
extensions=()
if [[ ${1-} == --no-render ]]; then
    extensions=(-extension RENDER)
    export HALLVIEW_NO_RENDER=1
    shift
fi
test_program=$1
shift
for tool in Xvfb xrandr $wm; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
wm_pid=""
bus_pid=""
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && wait "$wm_pid" 2>/dev/null || true
    if [[ -n "$bus_pid" ]]; then
        # The services the bus started (xfconfd) write their settings into the test's home as
        # they end: the home goes once they and the bus are gone.
        local services pid
        services=$(cat "/proc/$bus_pid/task/$bus_pid/children" 2>/dev/null || true)
        kill "$bus_pid" $services 2>/dev/null || true
        for pid in "$bus_pid" $services; do
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        done
    fi
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
    [[ -n "$xvfb" ]] && wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, numbered by the server. -noreset: the monitors must outlive the
# xrandr calls that make them, and the server resets when its last client leaves.
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 5120x2160x24 -nolisten tcp -noreset "${extensions[@]}" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

xrandr --setmonitor OPERATOR 1280/338x1024/270+0+0 screen >/dev/null
xrandr --setmonitor SAAL 1920/508x1080/286+1280+0 none >/dev/null

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No sound server or real device: the alarm goes to a null device.
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
unset WINEPREFIX DBUS_SESSION_BUS_ADDRESS

if [[ -n "$wm" ]]; then
    # Without a session or a compositor: what the screen shows is read back from the root
    # window, and a compositor would draw it a frame later.
    case "$wm" in
    openbox) wm_command=(openbox --sm-disable) ;;
    icewm)
        # Without its task bar, which would lie over the bottom rows of the wide screen's
        # pictures.
        export ICEWM_PRIVCFG="$work/icewm"
        mkdir -p "$ICEWM_PRIVCFG"
        printf 'ShowTaskBar=0\n' >"$ICEWM_PRIVCFG/preferences"
        wm_command=(icewm)
        ;;
    xfwm4)
        # xfwm4 reads its settings from xfconfd, which a session bus of its own starts.
        command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is not installed"; exit 77; }
        bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
        bus_pid=$(sed -n 2p <<<"$bus")
        wm_command=(env "DBUS_SESSION_BUS_ADDRESS=$(head -n1 <<<"$bus")" xfwm4 --compositor=off
                    --sm-client-disable)
        ;;
    *) echo "FAIL: unknown window manager $wm"; exit 1 ;;
    esac
    # A manager that speaks EWMH names itself on the root window once it has taken the screen.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
    "${wm_command[@]}" >"$work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
        { cat "$work/wm.log"; echo "FAIL: $wm did not start"; exit 1; }
    export VZ_WINDOW_MANAGER=$wm
fi
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
"$test_program" "$@"
