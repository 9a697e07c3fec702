#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak run of the installed clock: it counts rounds of 0:0:20 with a change pause of 0:0:5 under
# Xvfb for ten minutes (SOAK_SECONDS), playing each alarm into an ALSA file device, while its
# resident memory is sampled every ten seconds. Passes when every alarm due has played, each one
# whole, and the memory after the first minute does not grow (SOAK_RSS_SLACK_KB, default 256).
#   bench/soak_run.sh [program]      program defaults to $BUILD_DIR/src/vozurezuv when BUILD_DIR
#                                    is set, else to the installed /usr/bin/vozurezuv
# Alarms are counted by their sound in the capture: an onset where 10 ms of it rise above silence
# after at least 0.1 s of silence (the device plays silence from its wake two seconds before the
# alarm), whole where the alarm's samples follow it exactly.
# Needs Xvfb, xdotool and python3 (sox, if present, writes the alarm sound).
set -euo pipefail

default_program=/usr/bin/vozurezuv
[[ -n ${BUILD_DIR:-} ]] && default_program=$BUILD_DIR/src/vozurezuv
program=${1:-$default_program}
duration=${SOAK_SECONDS:-600}
slack_kb=${SOAK_RSS_SLACK_KB:-256}
period=20
pause=5
[[ -x $program ]] || { echo "soak: no program at $program" >&2; exit 2; }
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vozurezuv-soak.XXXXXX)
xvfb_pid='' clock_pid=''
cleanup() {
    local pid
    for pid in $clock_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ -n ${SOAK_KEEP:-} ]]; then echo "soak: files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A prepared home: the tournament program's INI file with the round, and ALSA's default device
# appending the raw samples of every play to one file. The file device truncates its file at
# every open, and its "truncate false" writes nothing after the first play (alsa-lib 1.2.8), so
# the samples go through a pipe that appends. The null slave does not pace, so a play takes no
# time and cannot shift the rounds.
home=$work/home
mkdir -p "$home/.config"
alarm=$work/alarm.wav
if command -v sox >/dev/null; then
    sox -q -n -r 8000 -c 1 -b 16 "$alarm" synth 0.5 sine 880
else
    python3 - "$alarm" <<'EOF'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 880 * i / 8000)))
                           for i in range(4000)))
EOF
fi
# Counts the alarms in a capture of 16-bit mono at 8 kHz: prints the onsets heard and how many of
# them the alarm's samples follow whole.
count_alarms() {
    python3 - "$1" "$alarm" <<'EOF'
import array, os, sys, wave
capture, alarm = sys.argv[1], sys.argv[2]
raw = b""
if os.path.exists(capture):
    with open(capture, "rb") as f:
        raw = f.read()
raw = raw[: len(raw) // 2 * 2]
samples = array.array("h", raw)
with wave.open(alarm, "rb") as w:
    sound = w.readframes(w.getnframes())
window = 80        # 10 ms
quiet_before = 10  # 0.1 s of silence before an onset
onsets = whole = 0
quiet = quiet_before
for start in range(0, len(samples) - window + 1, window):
    block = raw[2 * start : 2 * (start + window)]
    loud = block.count(0) != len(block) and \
        sum(s * s for s in samples[start : start + window]) > window * 100 * 100
    if loud and quiet >= quiet_before:
        onsets += 1
        lo = max(0, 2 * (start - window))
        whole += raw.find(sound, lo, lo + 4 * window + len(sound)) >= 0
    quiet = 0 if loud else quiet + 1
print(onsets, whole)
EOF
}
printf '[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\nUhr, PeriodeMin=0\r\nUhr, PeriodeSek=%d\r\nUhr, WarnungMin=0\r\nUhr, WarnungSek=0\r\nUhr, PauseMin=0\r\nUhr, PauseSek=%d\r\nUhr, Alarmton=%s\r\n' \
    "$period" "$pause" "$alarm" >"$home/.config/QUENZO.INI"
capture=$work/out.raw
cat >"$home/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "|cat >>'$capture'"
    format "raw"
}
EOF

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(head -1 "$work/display")

env -u ALSA_CONFIG_PATH -u WINEPREFIX -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    DISPLAY="$display" "$program" >"$work/clock.log" 2>&1 &
clock_pid=$!
window=''
for _ in $(seq 100); do
    window=$(DISPLAY=$display xdotool search --name 'Vozurezuv für Quenzo' 2>/dev/null | head -1) || true
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "soak: the window did not appear" >&2; cat "$work/clock.log" >&2; exit 1; }
sleep 1 # let the window map and settle before the click

# "Starten" is the first speed button, at 8,12 (93 x 29) in the window.
t0=$(date +%s.%N)
DISPLAY=$display xdotool mousemove --window "$window" 54 26 click 1

# Alarms fall due 20 s after the start and every 25 s after that; sampling 2.5 s off the
# 10 s grid keeps every sample at least 2.5 s away from an alarm.
printf '%8s %10s %12s %7s %7s %7s\n' seconds rss_kB capture_B alarms whole due
fail=0
rss_at_minute='' rss_last='' rss_max=0
for ((i = 0; ; i++)); do
    at=$(awk -v i="$i" 'BEGIN { printf "%.1f", 2.5 + 10 * i }')
    awk -v a="$at" -v d="$duration" 'BEGIN { exit !(a <= d) }' || break
    now=$(date +%s.%N)
    wait_s=$(awk -v t0="$t0" -v a="$at" -v n="$now" 'BEGIN { w = t0 + a - n; printf "%.3f", (w > 0 ? w : 0) }')
    sleep "$wait_s"
    kill -0 "$clock_pid" 2>/dev/null || { echo "soak: the clock ended early" >&2; exit 1; }
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$clock_pid/status")
    size=$(stat -c %s "$capture" 2>/dev/null || echo 0)
    elapsed=$(awk -v t0="$t0" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - t0 }')
    due=$(awk -v e="$elapsed" -v p="$period" -v q="$pause" \
        'BEGIN { print (e < p) ? 0 : int((e - p) / (p + q)) + 1 }')
    read -r alarms whole < <(count_alarms "$capture")
    printf '%8s %10s %12s %7s %7s %7s\n' "$elapsed" "$rss" "$size" "$alarms" "$whole" "$due"
    if ((alarms != due)); then
        echo "soak: $alarms alarms heard, $due due" >&2
        fail=1
    fi
    if ((whole != alarms)); then
        echo "soak: $((alarms - whole)) of the alarms heard are not whole" >&2
        fail=1
    fi
    [[ -z $rss_at_minute ]] && awk -v e="$elapsed" 'BEGIN { exit !(e >= 60) }' && rss_at_minute=$rss
    rss_last=$rss
    ((rss > rss_max)) && rss_max=$rss
done

echo "alarms: $alarms of $due heard, $whole whole; resident memory after one minute ${rss_at_minute} kB, at the end ${rss_last} kB, highest ${rss_max} kB"
if [[ -n $rss_at_minute ]] && ((rss_max - rss_at_minute > slack_kb)); then
    echo "soak: resident memory grew by $((rss_max - rss_at_minute)) kB after the first minute" >&2
    fail=1
fi
if [[ -s $work/clock.log ]]; then
    echo "the clock wrote:"
    sed 's/^/  /' "$work/clock.log"
fi
exit "$fail"
