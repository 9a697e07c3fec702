#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program under Xvfb runs a session plan on real seconds: three rounds of 6 s, change
# pauses of 2 s and a break of 4 s after round 2. The alarm plays to an ALSA file device; its
# samples (a tone of one byte value) tell when each alarm was played.
#  1. Start once: exactly three alarms, each in the second of its planned period end, then the
#     session has ended (the anchor says so).
#  2. Start, SIGKILL in round 2, start the program again: it counts on without a press of
#     Start, round 2's and round 3's alarms come on their planned seconds, none for round 1.
#  3. A session that ended while the program was down: it starts stopped, no alarm.
# Usage: session.sh <path to vozurezuv>
set -euo pipefail
program=$1
for tool in Xvfb xdotool xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
    [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
    [[ -n "${watch:-}" ]] && kill "$watch" 2>/dev/null || true
    [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
nowms() { date +%s%3N; }

# The server picks a free display and names it: other tests start servers of their own at the
# same time.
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
ini="$XDG_CONFIG_HOME/ravelon.ini"

# 0.1 s of 8 kHz mono 16-bit samples, every byte "A".
{
    printf 'RIFF\x64\x06\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00'
    printf '\x80\x3e\x00\x00\x02\x00\x10\x00data\x40\x06\x00\x00'
    head -c 1600 /dev/zero | tr '\000' 'A'
} >"$work/tone.wav"
printf '[QUENZO]\r\nUhr, PeriodeSek=6\r\nUhr, PauseSek=2\r\nUhr, Alarmton=%s\r\n' "$work/tone.wav" \
    >"$XDG_CONFIG_HOME/QUENZO.INI"
cp "$XDG_CONFIG_HOME/QUENZO.INI" "$work/quenzo.before"
capture="$work/capture.raw"
# Appended to through a pipe, not rewritten at each opening of the device (its wake ahead of
# each alarm, and again after the first round's alarm, whose end is not on a whole second).
printf 'pcm.!default {\n  type file\n  slave.pcm { type null }\n  file "|exec cat >> %s"\n  format "raw"\n}\n' \
    "$capture" >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

plan='[Turnierplan]\nRunden=3\nPauseNachRunde=2\nPauseSek=4\n'
value() { sed -n "s/^$1=//p" "$ini" | tr -d '\r' | head -n1; }

# Logs the instant each alarm's samples reached the device: the count of "A" bytes in the file
# grows by a whole tone.
start_watch() {
    : >"$capture"
    : >"$work/alarms.log"
    (
        seen=0
        while :; do
            n=$(tr -cd 'A' <"$capture" 2>/dev/null | wc -c)
            while ((n >= seen + 1600)); do
                echo "$(nowms)" >>"$work/alarms.log"
                seen=$((seen + 1600))
            done
            sleep 0.02
        done
    ) &
    watch=$!
}
stop_watch() { kill "$watch" 2>/dev/null || true; wait "$watch" 2>/dev/null || true; watch=""; }

launch() {
    "$program" >>"$work/app.log" 2>&1 &
    app=$!
    wid=""
    # Up to 30 s by the clock: on a machine under load each search is a slow process of its own.
    local until=$((SECONDS + 30))
    while ((SECONDS < until)); do
        wid=$(xdotool search --onlyvisible --name '^Vozurezuv für Quenzo$' 2>/dev/null | head -n1 || true)
        [[ -n "$wid" ]] && break
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$wid" ]] || fail "no window appeared; the program's output: $(cat "$work/app.log")"
}
# A click that reaches a window still setting itself up is lost: once more after a while.
press_start() {
    for _ in 1 2 3; do
        xdotool mousemove --window "$wid" 50 26 click 1
        for _ in $(seq 40); do [[ "$(value Laeuft)" == 1 ]] && return; sleep 0.1; done
    done
    fail "Start did not begin the session"
}
end_app() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
}

# The planned period ends from the session's start S, as the clock runs them: each round after
# the first begins on the whole second after its pause.
ceil_s() { echo $(( ($1 + 999) / 1000 * 1000 )); }
planned() {
    local s=$1 e1 e2 e3
    e1=$((s + 6000))
    e2=$(($(ceil_s $((e1 + 2000))) + 6000))
    e3=$(($(ceil_s $((e2 + 4000))) + 6000))
    echo "$e1 $e2 $e3"
}
# Each alarm must come in its period end's second (the tick sounds it there, a few ms in).
check_alarms() {
    local -a ends got
    read -r -a ends <<<"$1"
    mapfile -t got <"$work/alarms.log"
    ((${#got[@]} == ${#ends[@]})) || fail "$2: ${#got[@]} alarms, planned ${#ends[@]}: ${got[*]:-none}"
    for i in "${!ends[@]}"; do
        local second=$((ends[i] / 1000 * 1000)) t=${got[i]}
        ((t >= second && t < second + 900)) ||
            fail "$2: alarm $((i + 1)) at $t, planned in the second from $second"
        echo "  $2: alarm $((i + 1)) $((t - second)) ms into its planned second"
    done
}
wait_until() { while (($(nowms) < $1)); do sleep 0.05; done; }

# 1. The whole session.
printf "$plan" >"$ini"
start_watch
launch
press_start
start=$(value Sitzungsbeginn)
ends=$(planned "$start")
wait_until $(( ${ends##* } + 2500 ))
stop_watch
check_alarms "$ends" "whole session"
[[ "$(value Laeuft)" == 0 ]] || fail "the session did not end after round 3"
end_app

# 2. Killed in round 2, started again.
printf "$plan" >"$ini"
start_watch
launch
press_start
start=$(value Sitzungsbeginn)
ends=$(planned "$start")
read -r e1 _ <<<"$ends"
wait_until $(($(ceil_s $((e1 + 2000))) + 1500))
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=""
launch
wait_until $(( ${ends##* } + 2500 ))
stop_watch
check_alarms "$ends" "killed in round 2"
[[ "$(value Laeuft)" == 0 ]] || fail "the resumed session did not run to its end"
end_app

# 3. Ended while the program was down.
past=$(($(nowms) - 60000))
{
    printf "$plan"
    printf 'Laeuft=1\nPlan=3/0/2/4000/6000/0/2000\nSitzungsbeginn=%s\nRunde=1\nRundenbeginn=%s\n' \
        "$past" "$past"
    printf 'RundeZusatzMs=0\nRundeAngehaltenMs=0\nPauseZusatzMs=0\nPauseAngehaltenMs=0\nAngehaltenSeit=\n'
} >"$ini"
start_watch
launch
sleep 3
stop_watch
[[ ! -s "$work/alarms.log" ]] || fail "an alarm for a session that had ended"
[[ "$(value Laeuft)" == 0 ]] || fail "a session that had ended was not taken as ended"
end_app

cmp -s "$XDG_CONFIG_HOME/QUENZO.INI" "$work/quenzo.before" || fail "QUENZO.INI was changed"
echo "PASS: three alarms on their planned seconds, resumed after a kill, an ended session stays ended"
