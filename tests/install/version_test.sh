#!/usr/bin/env bash
# Every program answers --version with its name and the suite's version, on stdout, and exits 0;
# the simulator's "--version V" (the meter's firmware version) still needs the other options. Every
# program and tool answers --help with its usage on stdout and exit 0, and writes nothing.
# usage: version_test.sh LUMATRACE_CLI OSTRAVANE_CLI INSTRUMENT_SIM SAMPLE_GEN
#        [LUMATRACE OSTRAVANE LUMATRACE_RENDER]
set -uo pipefail
fail=0
check() {  # check EXPECTED_RC EXPECTED_STDOUT PROGRAM ARGS...
    local want_rc=$1 want_out=$2
    shift 2
    local out rc
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>/dev/null)
    rc=$?
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ]; then
        echo "FAIL: $* gave rc $rc and '$out'; expected rc $want_rc and '$want_out'" >&2
        fail=1
    fi
}
check 0 "lumatrace-cli 1.0.0" "$1" --version
check 0 "lumatrace-cli 1.0.0" "$1" --home /nonexistent --version
check 0 "ostravane-cli 1.0.0" "$2" --version
check 0 "instrument-sim 1.0.0" "$3" --version
check 64 "" "$3" --version 2.0
# check_usage EXPECTED_RC EXPECTED_FIRST_STDOUT_LINE PROGRAM ARGS...: run in an empty working folder,
# which stays empty (sample-gen once took "--help" for the folder to fill).
check_usage() {
    local want_rc=$1 want_first=$2
    shift 2
    local work out rc
    work=$(mktemp -d)
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>/dev/null)
    rc=$?
    if [ "$rc" != "$want_rc" ] || [ "${out%%$'\n'*}" != "$want_first" ] || [ -n "$(ls -A "$work")" ]; then
        echo "FAIL: $* gave rc $rc, '${out%%$'\n'*}' and wrote '$(ls -A "$work")'; expected rc $want_rc, '$want_first', nothing" >&2
        fail=1
    fi
    rm -rf "$work"
}
check_usage 0 "lumatrace-cli: the meter viewer's jobs without a display." "$1" --help
check_usage 0 "ostravane-cli: the firmware updater's jobs without a display." "$2" --help
check_usage 0 "usage: instrument-sim --model WORD --dir FOLDER [--link PATH] [--baud N] [--serial S]" "$3" --help
check_usage 0 "usage: sample-gen OUTDIR" "$4" --help
check_usage 0 "usage: sample-gen OUTDIR" "$4" -h
# Without a folder, or with an option it does not know, sample-gen gives its usage and writes nothing.
check_usage 64 "" "$4"
check_usage 64 "" "$4" --bogus
# check_nodisplay EXPECTED_RC EXPECTED_FIRST_STDOUT_LINE EXPECTED_STDERR PROGRAM ARGS...: with no window
# system at all (no X, no Wayland, no platform chosen).
check_nodisplay() {
    local want_rc=$1 want_first=$2 want_err=$3
    shift 3
    local out err rc errfile
    errfile=$(mktemp)
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>"$errfile")
    rc=$?
    err=$(cat "$errfile")
    rm -f "$errfile"
    if [ "$rc" != "$want_rc" ] || [ "${out%%$'\n'*}" != "$want_first" ] || [ "$err" != "$want_err" ]; then
        echo "FAIL: $* gave rc $rc, '${out%%$'\n'*}' and '$err'; expected rc $want_rc, '$want_first' and '$want_err'" >&2
        fail=1
    fi
}
if [ $# -ge 7 ]; then
    # No display is set: the answer comes before the window system is needed.
    check 0 "lumatrace 1.0.0" "$5" --version
    check 0 "ostravane 1.0.0" "$6" --version
    check_nodisplay 0 "lumatrace 1.0.0" "" "$5" --home /nowhere --version
    check_nodisplay 0 "Usage: lumatrace [--home DIR] [FILE...]" "" "$5" --help
    check_nodisplay 0 "Usage: ostravane [--home DIR]" "" "$6" --help
    check_usage 0 "lumatrace-render: draws the meter viewer's files into pictures and PDF pages." "$7" --help
    check_nodisplay 1 "" "lumatrace: no display; use lumatrace-cli" "$5"
    check_nodisplay 1 "" "lumatrace: no display; use lumatrace-cli" "$5" some.spc
    check_nodisplay 1 "" "ostravane: no display; use ostravane-cli" "$6"
fi
exit $fail
