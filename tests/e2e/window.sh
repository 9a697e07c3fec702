#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program under Xvfb, as a user starts it: a prepared QUENZO.INI (with a section of
# the tournament program's own) and placement; the window opens at the stored place with the
# stored title; "Beenden" writes the INI, the foreign section intact, and the new placement.
# Usage: window.sh <path to vozurezuv>
set -euo pipefail
program=$1
for tool in Xvfb xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
    [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
    [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# The server picks a free display and names it: a number found free here could be taken by a
# server that another test starts meanwhile.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 30 -u "$displayfd" display || fail "Xvfb did not start"
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WINEPREFIX QT_QPA_PLATFORM
printf '[Turnier]\r\nName=Weihnachtspaare\r\nRunden=9\r\n[QUENZO]\r\nUhr, Countdown=1\r\nUhr, PeriodeStd=0\r\nUhr, PeriodeMin=7\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\nUhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\nUhr, Alarmton=/usr/share/sounds/gong.wav\r\n[Ergebnisse]\r\nDatei=paare.erg\r\n' >"$XDG_CONFIG_HOME/QUENZO.INI"
cp "$XDG_CONFIG_HOME/QUENZO.INI" "$work/before.ini"
printf '[ravelon]\nLeft=150\nTop=90\nWidth=796\nHeight=567\nState=0\n' >"$XDG_CONFIG_HOME/ravelon.ini"

# In a UTF-8 locale, as on a desktop: there the fonts' configuration is made while the toolkit
# starts.
LC_ALL=C.UTF-8 "$program" >"$work/app.log" 2>&1 &
app=$!
wid=""
# Up to 30 s by the clock: on a machine under load each search is a slow process of its own.
until=$((SECONDS + 30))
while ((SECONDS < until)); do
    wid=$(xdotool search --name '^Vozurezuv für Quenzo$' 2>/dev/null | head -n1 || true)
    [[ -n "$wid" ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
[[ -n "$wid" ]] || fail "no window titled 'Vozurezuv für Quenzo' appeared; the program's output: $(cat "$work/app.log")"
[[ "$(xdotool getwindowname "$wid")" == "Vozurezuv für Quenzo" ]] || fail "title is '$(xdotool getwindowname "$wid")'"
# The browser view is off: its module, and Qt Network and the QR encoder with it, is not loaded.
! grep -q -e vozurezuv-lan.so -e libQt6Network -e libqrencode "/proc/$app/maps" || fail "the browser view's module is loaded while the view is off"
# The window's own icon (the built-in one),
# set right after its first frame.
for _ in $(seq 50); do
    [[ "$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null)" == "_NET_WM_ICON(CARDINAL) = "* ]] && break
    sleep 0.1
done
[[ "$(xprop -id "$wid" _NET_WM_ICON)" == "_NET_WM_ICON(CARDINAL) = "* ]] || fail "the window has no icon of its own"
# The digits' face is read from its OpenType file, where it is installed, not from a Type 1 one.
nimbus=/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf
if [[ -f "$nimbus" ]]; then
    grep -q "$nimbus" "/proc/$app/maps" || fail "the digits' face is not read from $nimbus"
    ! grep -q -E 'NimbusMonoPS-[A-Za-z]+\.(t1|pfb)' "/proc/$app/maps" || fail "the digits' face is read from a Type 1 file"
fi
# Its pictures (the icon, the group boxes' frame) are read without Qt's image plugins.
! grep -q /imageformats/ "/proc/$app/maps" || fail "an image plugin is loaded: $(grep -o '[^/]*imageformats/[^ ]*' "/proc/$app/maps" | sort -u | tr '\n' ' ')"

geometry() { xwininfo -id "$wid" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
for _ in $(seq 50); do [[ "$(geometry)" == "150 90 "* ]] && break; sleep 0.1; done
read -r x y w h <<<"$(geometry)"
[[ "$x $y" == "150 90" ]] || fail "window at $x,$y, not at the stored 150,90"
(( w >= 780 && w <= 810 && h >= 550 && h <= 580 )) || fail "client area ${w}x${h}, not about 796x567"

# Move it, then "Beenden" (the third button of the bar, at 216,12 size 89x29).
xdotool windowmove "$wid" 260 140
for _ in $(seq 50); do [[ "$(geometry)" == "260 140 "* ]] && break; sleep 0.1; done
xdotool mousemove --window "$wid" 250 26 click 1
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Beenden"
wait "$app" || fail "the program ended with status $?"
app=""

cmp -s "$XDG_CONFIG_HOME/QUENZO.INI" "$work/before.ini" || {
    diff <(cat -A "$work/before.ini") <(cat -A "$XDG_CONFIG_HOME/QUENZO.INI") || true
    fail "closing changed QUENZO.INI although no value changed"
}
grep -q '^Left=260' "$XDG_CONFIG_HOME/ravelon.ini" && grep -q '^Top=140' "$XDG_CONFIG_HOME/ravelon.ini" ||
    fail "the placement was not saved: $(tr '\n' ' ' <"$XDG_CONFIG_HOME/ravelon.ini")"
echo "PASS: window at the stored place, INI kept, new placement saved"
