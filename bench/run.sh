#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole-program benchmarks of the clock, each printed beside its anchors measured in the
# same run: xclock (x11-apps), the minimal Qt clock of bench/minimal_clock.cpp and the minimal
# X11 clock of bench/minimal_xcb_clock.cpp, which copies digits the X server holds.
#   bench/run.sh            the full run (the CPU figure over 4 minutes; about 8 minutes)
#   bench/run.sh --quick    the same with short runs, for development (about 2 minutes)
#   bench/run.sh --only cpu|startup|alarm|phase|hall    one of the five parts
#   bench/run.sh --seconds N    N seconds of counting for the CPU and hall view figures (3600:
#                               an hour, which weighs what each character costs once, in the
#                               first minutes, as an hour of a tournament does)
# Needs a build with the benchmarks (BUILD_DIR, default build/dev) and the packages named in
# bench/README.md. WARMUP: seconds of counting before the CPU and hall view figures are taken
# (default 3). Never run by ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
only=
while (($#)); do
    case "$1" in
    --quick) quick=1 ;;
    --only)
        only=${2:-}
        shift
        ;;
    --seconds)
        seconds=${2:-}
        [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || {
            echo "bench/run.sh: --seconds takes a whole number of seconds" >&2
            exit 2
        }
        shift
        ;;
    *)
        echo "usage: bench/run.sh [--quick] [--seconds N] [--only cpu|startup|alarm|phase|hall]" >&2
        exit 2
        ;;
    esac
    shift
done
want() { [[ -z "$only" || "$only" == "$1" ]]; }

build=${BUILD_DIR:-build/dev}
cpu_seconds=240
startups=21
# Starts of the start-up part: one start on this machine comes 45 to 80 ms after its exec,
# whatever the program; the figure of 21 starts of each moved by some 3 ms from run to run.
startup_pairs=41
phase_seconds=120
if ((quick)); then
    cpu_seconds=60
    startups=7
    startup_pairs=7
    phase_seconds=20
fi
cpu_seconds=${seconds:-$cpu_seconds}
# The clocks count a period longer than the run, so that no alarm falls into it: 7 minutes, or
# for a run of more than 5 minutes the run and 10 minutes more.
period_min=$((cpu_seconds > 300 ? cpu_seconds / 60 + 10 : 7))
write_period() { # write_period <QUENZO.INI>
    printf '[QUENZO]\r\nUhr, PeriodeStd=%d\r\nUhr, PeriodeMin=%d\r\n' $((period_min / 60)) \
        $((period_min % 60)) >"$1"
}

for tool in Xvfb xclock xdotool xrandr; do
    command -v "$tool" >/dev/null || {
        echo "bench/run.sh: $tool is missing (see bench/README.md)" >&2
        exit 1
    }
done
program=$build/src/vozurezuv
for f in "$program" "$build/bench/minimal_clock" "$build/bench/minimal_xcb_clock" "$build/bench/tick_phase" \
    "$build/bench/alarm_latency" "$build/bench/hall_open"; do
    [[ -x "$f" ]] || {
        echo "bench/run.sh: $f is missing; build first (see bench/README.md)" >&2
        exit 1
    }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    for p in "${pids[@]}"; do
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own for each program, so that each X server's CPU is the cost of one client.
display_no=$((90 + RANDOM % 400))
start_x() { # start_x <name> [<width>x<height>]: starts an Xvfb, sets x_pid and x_display
    local d
    for ((d = display_no; d < display_no + 50; d++)); do
        [[ -e /tmp/.X11-unix/X$d || -e /tmp/.X$d-lock ]] && continue
        Xvfb ":$d" -screen 0 "${2:-1280x1024}x24" -nolisten tcp -noreset >"$work/xvfb-$1.log" 2>&1 &
        x_pid=$!
        pids+=("$x_pid")
        x_display=:$d
        display_no=$((d + 1))
        local i
        for ((i = 0; i < 100; i++)); do
            [[ -e /tmp/.X11-unix/X$d ]] && DISPLAY=$x_display xdpyinfo >/dev/null 2>&1 && return
            sleep 0.05
        done
        return
    done
    echo "bench/run.sh: no free X display" >&2
    exit 1
}

# The program's own $HOME: a period of 7 minutes in QUENZO.INI, no stored placement.
home=$work/home
mkdir -p "$home/.config" "$work/runtime"
chmod 700 "$work/runtime"
write_period "$home/.config/QUENZO.INI"
export XDG_RUNTIME_DIR=$work/runtime
program_env=(env "HOME=$home" "XDG_CONFIG_HOME=$home/.config")

cpu_ns() { # cpu_ns <pid>: CPU time of all the process's threads in nanoseconds, from the
    # scheduler's own accounting (the clock ticks of /proc/<pid>/stat are 10 ms coarse)
    cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d\n", s }'
}
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
threads() { ls /proc/"$1"/task | wc -l; }

# Wake-ups: the context switches of every thread that lives during a run, also those that end
# before it does (Qt's pooled threads end after 30 s idle). perf counts them where it may;
# otherwise each thread's switches are sampled every 0.2 s, and one that ended keeps its last.
perf_ok=0
if command -v perf >/dev/null && perf stat -e context-switches -x, -o /dev/null -- true 2>/dev/null; then
    perf_ok=1
fi
wake_pids=()
sample_switches() { # sample_switches <pid> <seconds>: prints the switches in that time
    local pid=$1 end=$(($(date +%s%N) + $2 * 1000000000))
    while (($(date +%s%N) < end)) && [[ -d /proc/$pid ]]; do
        grep -H ctxt_switches /proc/"$pid"/task/*/status 2>/dev/null || true
        echo "--"
        sleep 0.2
    done | awk -F'[/:\t ]+' '
        $0 == "--" { sample++; next }
        { tid = $5; v[tid, $7] = $8; seen[tid] = 1
          if (sample == 0) first[tid, $7] = $8 }
        END { for (t in seen) s += v[t, "voluntary_ctxt_switches"] + v[t, "nonvoluntary_ctxt_switches"] - first[t, "voluntary_ctxt_switches"] - first[t, "nonvoluntary_ctxt_switches"]
              print s + 0 }'
}
wake_start() { # wake_start <key> <pid> <seconds>: counts in the background
    if ((perf_ok)); then
        perf stat -e context-switches -x, -o "$work/wake-$1" -p "$2" -- sleep "$3" 2>/dev/null &
    else
        sample_switches "$2" "$3" >"$work/wake-$1" &
    fi
    wake_pids+=("$!")
}
wake_wait() { wait "${wake_pids[@]}" 2>/dev/null || true; wake_pids=(); }
wake_count() { # wake_count <key>: the count of a finished wake_start
    if ((perf_ok)); then
        awk -F, '$3 ~ /^context-switches/ { print $1 + 0 }' "$work/wake-$1"
    else
        cat "$work/wake-$1"
    fi
}

cores=$(nproc)
echo "Vozurezuv benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $cores cores, $(uname -r)"
echo "build: $build"
echo "wake-ups counted by: $( ((perf_ok)) && echo "perf stat -e context-switches" || echo "sampling /proc/<pid>/task/*/status every 0.2 s")"
echo

# ---- CPU per hour of counting, peak memory -------------------------------------------------
if want cpu; then
echo "== CPU seconds per hour and peak memory, ${cpu_seconds} s of counting, side by side"
names=(vozurezuv minimal_clock xclock minimal_xcb_clock)
declare -A client xserver
for name in "${names[@]}"; do
    start_x "$name"
    xserver[$name]=$x_pid
    case "$name" in
    vozurezuv) DISPLAY=$x_display "${program_env[@]}" "$program" >"$work/$name.log" 2>&1 & ;;
    minimal_clock) DISPLAY=$x_display "$build/bench/minimal_clock" >"$work/$name.log" 2>&1 & ;;
    minimal_xcb_clock) DISPLAY=$x_display "$build/bench/minimal_xcb_clock" >"$work/$name.log" 2>&1 & ;;
    xclock)
        DISPLAY=$x_display xclock -digital -render -face 'Liberation Mono:pixelsize=313' \
            -update 1 >"$work/$name.log" 2>&1 &
        ;;
    esac
    client[$name]=$!
    pids+=("$!")
    declare "display_$name=$x_display"
done

# Counting with the panel locked: a click on Start, once the window is there. (A key sent to
# a window on a server without a window manager does not reach Qt: nothing has the focus.)
win=$(DISPLAY=$display_vozurezuv timeout 20 xdotool search --sync --onlyvisible \
    --name 'Vozurezuv' | head -1) || true
if [[ -z "$win" ]]; then
    echo "bench/run.sh: the clock's window did not appear; its output:" >&2
    cat "$work/vozurezuv.log" >&2
    exit 1
fi
DISPLAY=$display_vozurezuv xdotool mousemove --window "$win" 50 26 click 1
sleep "${WARMUP:-3}" # start-up is done, the count runs

declare -A c0 x0
for name in "${names[@]}"; do
    c0[$name]=$(cpu_ns "${client[$name]}")
    x0[$name]=$(cpu_ns "${xserver[$name]}")
    wake_start "cpu-$name" "${client[$name]}" "$cpu_seconds"
done
t0=$(date +%s.%N)
wake_wait
t1=$(date +%s.%N)
printf '%-18s %14s %14s %14s %14s %10s\n' "" "client CPU s/h" "X server s/h" "together s/h" \
    "peak RSS MiB" "wake-ups/s"
declare -A together rss wakes
for name in "${names[@]}"; do
    c=$(($(cpu_ns "${client[$name]}") - c0[$name]))
    x=$(($(cpu_ns "${xserver[$name]}") - x0[$name]))
    rss[$name]=$(peak_kib "${client[$name]}")
    read -r cs xs ts ws < <(awk -v c="$c" -v x="$x" -v s="$(wake_count "cpu-$name")" -v a="$t0" -v b="$t1" \
        'BEGIN { f = 3600 / (b - a) / 1e9; printf "%.2f %.2f %.2f %.2f\n", c * f, x * f, (c + x) * f, s / (b - a) }')
    together[$name]=$ts
    wakes[$name]=$ws
    printf '%-18s %14s %14s %14s %14.1f %10s\n' "$name" "$cs" "$xs" "$ts" "$(awk -v k="${rss[$name]}" 'BEGIN { print k / 1024 }')" "$ws"
    eval "cpu_client_$name=$cs"
done
for name in "${names[@]}"; do
    kill "${client[$name]}" "${xserver[$name]}" 2>/dev/null || true
    wait "${client[$name]}" "${xserver[$name]}" 2>/dev/null || true
done
awk -v p="$cpu_client_vozurezuv" -v f="$cpu_client_minimal_xcb_clock" -v x="$cpu_client_xclock" \
    -v pt="${together[vozurezuv]}" -v xt="${together[xclock]}" -v w="${wakes[vozurezuv]}" 'BEGIN {
        r = f > 0 ? p / f : 0; rx = x > 0 ? p / x : 0; rt = xt > 0 ? pt / xt : 0
        printf "client CPU: %.2f x the xcb floor (target at most 2): %s; %.2f x xclock\n", r,
            r <= 2 ? "met" : "NOT met", rx
        printf "with its X server: %.2f x xclock with its X server (target at most 1.0): %s\n", rt,
            rt <= 1.0 ? "met" : "NOT met"
        printf "wake-ups of the whole process with the panel: %.2f a second (target at most 1.5): %s\n",
            w, w <= 1.5 ? "met" : "NOT met" }'
awk -v p="${rss[vozurezuv]}" -v m="${rss[minimal_clock]}" 'BEGIN {
        d = (p - m) / 1024
        printf "peak RSS: %+.1f MiB beside the minimal Qt clock (target at most +5): %s\n", d,
            d <= 5 ? "met" : "NOT met" }'
echo

fi

# ---- The hall view ----------------------------------------------------------------------------
if want hall; then
echo "== The hall view: ${cpu_seconds} s of counting, side by side, each on its own X server"
# Each X server is one wide screen split by RandR into the operator's monitor OPERATOR
# (1280 x 1024) and the hall's SAAL beside it; the clock alone runs on one with a 1920 x 1080
# hall and the view closed.
hall_names=(alone view_1080 view_2160 xclock)
declare -A hall_client hall_xserver hall_size
hall_size=([alone]=1920x1080 [view_1080]=1920x1080 [view_2160]=3840x2160 [xclock]=1920x1080)
for name in "${hall_names[@]}"; do
    size=${hall_size[$name]}
    w=${size%x*}
    h=${size#*x}
    start_x "hall-$name" "$((1280 + w))x$h"
    hall_xserver[$name]=$x_pid
    DISPLAY=$x_display xrandr --setmonitor OPERATOR 1280/338x1024/270+0+0 screen >/dev/null
    DISPLAY=$x_display xrandr --setmonitor SAAL "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+1280+0" none >/dev/null
    hall_home=$work/hall-$name
    mkdir -p "$hall_home/.config"
    write_period "$hall_home/.config/QUENZO.INI"
    case "$name" in
    view_*) printf '[Saalanzeige]\r\nOffen=1\r\nBildschirm=SAAL\r\n' >"$hall_home/.config/ravelon.ini" ;;
    esac
    if [[ "$name" == xclock ]]; then
        DISPLAY=$x_display xclock -digital -render -face 'Liberation Mono:pixelsize=313' \
            -update 1 >"$work/hall-$name.log" 2>&1 &
    else
        DISPLAY=$x_display HOME=$hall_home XDG_CONFIG_HOME=$hall_home/.config "$program" \
            >"$work/hall-$name.log" 2>&1 &
    fi
    hall_client[$name]=$!
    pids+=("$!")
    declare "hall_display_$name=$x_display"
done
for name in alone view_1080 view_2160; do
    d=hall_display_$name
    win=$(DISPLAY=${!d} timeout 20 xdotool search --sync --onlyvisible \
        --name '^Vozurezuv für Quenzo$' | head -1) || true
    [[ -n "$win" ]] || { echo "bench/run.sh: the clock's window did not appear" >&2; exit 1; }
    DISPLAY=${!d} xdotool mousemove --window "$win" 50 26 click 1
done
sleep "${WARMUP:-3}"
declare -A hc0 hx0
for name in "${hall_names[@]}"; do
    hc0[$name]=$(cpu_ns "${hall_client[$name]}")
    hx0[$name]=$(cpu_ns "${hall_xserver[$name]}")
    wake_start "hall-$name" "${hall_client[$name]}" "$cpu_seconds"
done
t0=$(date +%s.%N)
wake_wait
t1=$(date +%s.%N)
printf '%-10s %10s %12s %12s %12s %12s %14s %8s\n' "" "hall" "client s/h" "X server s/h" \
    "together s/h" "peak RSS MiB" "wake-ups/s" "threads"
declare -A hall_cpu hall_rss hall_wakes
for name in "${hall_names[@]}"; do
    p=${hall_client[$name]}
    c=$(($(cpu_ns "$p") - hc0[$name]))
    x=$(($(cpu_ns "${hall_xserver[$name]}") - hx0[$name]))
    sw=$(wake_count "hall-$name")
    hall_rss[$name]=$(peak_kib "$p")
    read -r cs xs ts ws < <(awk -v c="$c" -v x="$x" -v s="$sw" -v a="$t0" -v b="$t1" \
        'BEGIN { f = 3600 / (b - a) / 1e9; printf "%.2f %.2f %.2f %.2f\n", c * f, x * f, (c + x) * f, s / (b - a) }')
    hall_cpu[$name]=$cs
    hall_wakes[$name]=$ws
    shown=${hall_size[$name]}
    [[ "$name" == alone ]] && shown="closed"
    printf '%-10s %10s %12s %12s %12s %12.1f %14s %8s\n' "$name" "$shown" "$cs" "$xs" "$ts" \
        "$(awk -v k="${hall_rss[$name]}" 'BEGIN { print k / 1024 }')" "$ws" "$(threads "$p")"
done
for name in "${hall_names[@]}"; do
    kill "${hall_client[$name]}" "${hall_xserver[$name]}" 2>/dev/null || true
    wait "${hall_client[$name]}" "${hall_xserver[$name]}" 2>/dev/null || true
done
awk -v a="${hall_cpu[alone]}" -v v="${hall_cpu[view_1080]}" -v u="${hall_cpu[view_2160]}" \
    -v ra="${hall_rss[alone]}" -v rv="${hall_rss[view_1080]}" -v ru="${hall_rss[view_2160]}" \
    -v wv="${hall_wakes[view_1080]}" -v wu="${hall_wakes[view_2160]}" 'BEGIN {
        r1 = v / a; r2 = u / a
        printf "client CPU with the view at 1920 x 1080: %.2f x the clock alone (target at most 1.1): %s\n", r1, r1 <= 1.1 ? "met" : "NOT met"
        printf "client CPU with the view at 3840 x 2160: %.2f x the clock alone (target at most 1.2): %s\n", r2, r2 <= 1.2 ? "met" : "NOT met"
        printf "wake-ups with the view open: %.2f a second at 1920 x 1080, %.2f at 3840 x 2160 (target at most 1.5): %s\n", wv, wu, wv <= 1.5 && wu <= 1.5 ? "met" : "NOT met"
        d1 = (rv - ra) / 1024; d2 = (ru - ra) / 1024
        printf "peak RSS with the view at 1920 x 1080: %+.1f MiB (target at most +10): %s\n", d1, d1 <= 10 ? "met" : "NOT met"
        printf "peak RSS with the view at 3840 x 2160: %+.1f MiB (target at most +25): %s\n", d2, d2 <= 25 ? "met" : "NOT met" }'

echo "-- F11 to the first frame of the view (hall_open; first opening of a process, median of $startups processes)"
for size in 1920x1080 3840x2160; do
    w=${size%x*}
    h=${size#*x}
    start_x "hall-open-$size" "$((1280 + w))x$h"
    open_x=$x_pid
    DISPLAY=$x_display xrandr --setmonitor OPERATOR 1280/338x1024/270+0+0 screen >/dev/null
    DISPLAY=$x_display xrandr --setmonitor SAAL "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+1280+0" none >/dev/null
    for ((i = 0; i < startups; i++)); do
        DISPLAY=$x_display "${program_env[@]}" "$build/bench/hall_open" SAAL
    done >"$work/open-$size.txt"
    median_of() { awk -v k="$1" '$1 == k { print $2 }' "$work/open-$size.txt" | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    first=$(median_of first)
    again=$(median_of again)
    awk -v s="$size" -v f="$first" -v a="$again" 'BEGIN {
        printf "%s: first opening %.1f ms, again %.1f ms%s\n", s, f, a,
            s == "3840x2160" ? sprintf(" (target under 100 ms: %s)", f < 100 ? "met" : "NOT met") : "" }'
    kill "$open_x" 2>/dev/null || true
    wait "$open_x" 2>/dev/null || true
done
echo
fi

# ---- Start-up to the first frame -------------------------------------------------------------
if want startup; then
echo "== Start-up to the first frame shown (median of $startup_pairs, X server DAMAGE)"
if [[ -x "$build/bench/first_frame" ]]; then
    start_x startup
    startup_x=$x_pid
    one_start() { DISPLAY=$x_display "$build/bench/first_frame" "$@"; }
    # The program's home comes with first_frame's environment, not by env(1): a start of env
    # (2-4 ms here) before the program's own would count as the program's.
    start_clock() { HOME=$home XDG_CONFIG_HOME=$home/.config one_start "$program"; }
    start_minimal() { one_start "$build/bench/minimal_clock"; }
    start_xclock() { one_start xclock -digital -render -face 'Liberation Mono:pixelsize=313' -update 1; }
    # One start of each first, so that all three find the fonts and libraries in the page
    # cache; then the three in turn, so that the machine's other work weighs on each alike.
    for who in clock minimal xclock; do "start_$who" >/dev/null || true; done
    for ((i = 0; i < startup_pairs; i++)); do
        for who in clock minimal xclock; do echo "$who $("start_$who" || true)"; done
    done >"$work/startups"
    # A start that gave no frame (first_frame prints nothing) leaves its line without a time:
    # it is counted as failed, never as 0 ms.
    median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    times_of() { awk -v w="$1" '$1 == w && $2 ~ /^[0-9.]+$/ { print $2 }' "$work/startups"; }
    s_prog=$(times_of clock | median)
    s_min=$(times_of minimal | median)
    s_x=$(times_of xclock | median)
    printf '%-15s %10s ms\n' vozurezuv "$s_prog" minimal_clock "$s_min" xclock "$s_x"
    failed=$(awk '$1 != "xclock" && $2 !~ /^[0-9.]+$/' "$work/startups" | wc -l)
    failed_x=$(awk '$1 == "xclock" && $2 !~ /^[0-9.]+$/' "$work/startups" | wc -l)
    # The figure against the target: the median of the differences of the starts that followed
    # each other (the program, then the minimal clock), not the difference of the medians. The
    # machine's other work comes and goes over the run; a pair's two starts meet it alike.
    awk '$1 == "clock" { p = $2 } $1 == "minimal" { if (p ~ /^[0-9.]+$/ && $2 ~ /^[0-9.]+$/) print p - $2; p = "" }' \
        "$work/startups" >"$work/pairs"
    d=$(median <"$work/pairs")
    pairs=$(wc -l <"$work/pairs")
    awk -v d="$d" -v n="$pairs" -v failed="$failed" 'BEGIN {
        if (d == "-") { printf "start-up: no pair of starts gave a frame: NOT met\n"; exit }
        printf "start-up: %+.1f ms beside the minimal Qt clock, median of the %d pairs (target at most +10): %s\n",
            d, n, failed == 0 && d <= 10 ? "met" : "NOT met"
        if (failed > 0) printf "start-up: %d starts of the program or the minimal clock gave no frame\n", failed }'
    ((failed_x == 0)) || echo "start-up: $failed_x starts of xclock gave no frame"
    # Cold: the program's files (itself, its libraries, Qt's plugins, the fonts) dropped from
    # the page cache before each start (posix_fadvise DONTNEED: the other files of the machine
    # stay), median of 5.
    if command -v python3 >/dev/null; then
        evict() { # evict <program>: drops the files a start reads from the page cache
            { echo "$1"; ldd "$1" | awk '$3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
              find /usr/lib/x86_64-linux-gnu/qt6/plugins /usr/share/fonts -type f 2>/dev/null
            } | python3 -c '
import os, sys
for path in sys.stdin.read().split():
    try:
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
    except OSError:
        pass'
        }
        median_cold() {
            local i bin=$1
            shift
            for ((i = 0; i < 5; i++)); do
                evict "$bin"
                DISPLAY=$x_display "$build/bench/first_frame" "$@" || true
            done | { grep -E '^[0-9.]+$' || true; } | median
        }
        c_prog=$(HOME=$home XDG_CONFIG_HOME=$home/.config median_cold "$program" "$program")
        c_min=$(median_cold "$build/bench/minimal_clock" "$build/bench/minimal_clock")
        printf 'cold (files out of the page cache, median of 5): vozurezuv %s ms, minimal_clock %s ms\n' \
            "$c_prog" "$c_min"
    fi
    kill "$startup_x" 2>/dev/null || true
    wait "$startup_x" 2>/dev/null || true
else
    echo "first_frame was not built (libxdamage-dev missing); no start-up figure"
fi
echo

fi

# ---- Alarm latency ---------------------------------------------------------------------------
if want alarm; then
echo "== Alarm latency: open() of the alarm to its first frames in ALSA (target under 20 ms)"
"$build/bench/alarm_latency" | tee "$work/alarm.txt"
awk 'NR > 1 && $2 == "s" { if ($5 + 0 >= 20) bad = 1 }
     END { printf "alarm latency target (every run under 20 ms): %s\n", bad ? "NOT met" : "met" }' \
    "$work/alarm.txt"
echo
echo "== Alarm onset: period end's boundary to the first sample the server plays"
# PipeWire conflicts with the pulseaudio package: it runs from its packages unpacked beside.
onset_args=("$( ((quick)) && echo 5 || echo 15 )")
if pipewire_dir=$(bench/pipewire_beside.sh "$build/pipewire-beside"); then
    onset_args+=(--pipewire "$pipewire_dir")
else
    echo "PipeWire not measured: its packages could not be unpacked (see above)"
fi
if "$build/bench/alarm_onset" "${onset_args[@]}"; then :; else
    echo "alarm_onset could not run (pulseaudio, pulseaudio-utils, libasound2-plugins missing?)"
fi
echo

fi

# ---- Tick phase ------------------------------------------------------------------------------
if want phase; then
echo "== Tick phase, idle, ${phase_seconds} s"
"$build/bench/tick_phase" "$phase_seconds" || true
echo
echo "== Tick phase, another process keeping all $cores cores busy, ${phase_seconds} s"
burner() { while :; do :; done; }
burners=()
for ((i = 0; i < cores; i++)); do
    burner &
    burners+=("$!")
    pids+=("$!")
done
"$build/bench/tick_phase" "$phase_seconds" >"$work/phase-load.txt" || true
kill "${burners[@]}" 2>/dev/null || true
wait "${burners[@]}" 2>/dev/null || true
grep -v '^SecondTimer target' "$work/phase-load.txt"
awk '/^SecondTimer +median/ { for (i = 1; i <= NF; i++) {
            if ($i == "p99") p99 = $(i + 1)
            if ($i == "tick" && $(i - 1) == "without") missed = $(i + 1)
            if ($i == "two") doubled = $(i + 1) } }
     END { ok = missed == 0 && doubled == 0 && p99 <= 10
           printf "SecondTimer target under load (no second missed or doubled, p99 <= 10 ms): %s\n",
               ok ? "met" : "NOT met" }' "$work/phase-load.txt"
fi
