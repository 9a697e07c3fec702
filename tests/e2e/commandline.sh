#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's command line, as a shell and a desktop start it: --help and --version answer
# and end, also without a display; anything else is refused with a short usage and status 2,
# Qt's own options included; none of them opens the clock.
# Usage: commandline.sh <path to vozurezuv> <version> display|nodisplay
set -euo pipefail
program=$1
version=$2
case "$3" in
display) export QT_QPA_PLATFORM=offscreen ;;
nodisplay) unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ;;
*) echo "usage: commandline.sh <program> <version> display|nodisplay" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WINEPREFIX

failures=0
# run <expected status> <stdout pattern> <stderr pattern> <arguments...>; an empty pattern
# means that stream stays empty. A clock that opened instead would not end: timeout ends it.
run() {
    local want=$1 out=$2 err=$3 status=0
    shift 3
    timeout 20 "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
    local problem=""
    ((status == want)) || problem="status $status, not $want"
    if [[ -z "$out" ]]; then
        [[ -s "$work/out" ]] && problem+="${problem:+; }output on stdout"
    else
        grep -q -- "$out" "$work/out" || problem+="${problem:+; }stdout lacks '$out'"
    fi
    if [[ -z "$err" ]]; then
        [[ -s "$work/err" ]] && problem+="${problem:+; }output on stderr"
    else
        grep -q -- "$err" "$work/err" || problem+="${problem:+; }stderr lacks '$err'"
    fi
    if [[ -n "$problem" ]]; then
        echo "FAIL: vozurezuv $*: $problem"
        sed 's/^/  stdout: /' "$work/out"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: vozurezuv $* -> $status"
    fi
}

usage='^Aufruf: vozurezuv \[--help | --version\]$'
run 0 "$usage" "" --help
run 0 "$usage" "" -h
run 0 "^Vozurezuv ${version//./\\.}\$" "" --version
run 0 "GNU GPL Version 3 oder neuer" "" --version
run 2 "" "unbekannte Option „--frobnicate“" --frobnicate
run 2 "" "$usage" --frobnicate
run 2 "" "unbekannte Option „-x“" -x --help
run 2 "" "unerwartetes Argument „zeit.ini“" zeit.ini
run 2 "" "unbekannte Option „--help=1“" --help=1
# Qt's own options change or hide the window: refused like any other.
run 2 "" "unbekannte Option „-platform“" -platform offscreen
run 2 "" "unbekannte Option „-reverse“" -reverse
run 2 "" "unbekannte Option „-geometry“" -geometry 100x100
run 2 "" "unbekannte Option „-session“" -session
# A help that cannot be written is no success.
status=0
timeout 20 "$program" --help >&- 2>"$work/err" || status=$?
if ((status == 1)) && grep -q "Ausgabe" "$work/err"; then
    echo "ok: vozurezuv --help with stdout closed -> 1"
else
    echo "FAIL: vozurezuv --help with stdout closed: status $status, stderr $(cat "$work/err")"
    failures=$((failures + 1))
fi

((failures == 0)) || { echo "FAIL: $failures case(s)"; exit 1; }
echo "PASS: command line ($3)"
