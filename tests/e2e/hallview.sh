#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hall view on a real X server with two monitors: one wide Xvfb screen (5120 x 2160) that
# RandR splits into OPERATOR (1280 x 1024 at 0,0) and SAAL (1920 x 1080 at 1280,0), which
# Qt's xcb plugin reports as two screens. Runs the test program given, which plugs and
# unplugs SAAL itself with xrandr, and makes it 3840 x 2160 for a while.
# With --no-render the X server lacks RENDER, and the labels paint with Qt.
# Usage: hallview.sh [--no-render] <path to tst_hallview_x11> [test functions...]
set -euo pipefail
extensions=()
if [[ "${1:-}" == --no-render ]]; then
    extensions=(-extension RENDER)
    export HALLVIEW_NO_RENDER=1
    shift
fi
test_program=$1
shift
for tool in Xvfb xrandr; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
cleanup() {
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
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
"$test_program" "$@"
