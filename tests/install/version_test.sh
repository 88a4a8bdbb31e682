#!/usr/bin/env bash
# Every program answers --version with its name and the suite's version, on stdout, and exits 0;
# the simulator's "--version V" (the meter's firmware version) still needs the other options.
# usage: version_test.sh LUMATRACE_CLI OSTRAVANE_CLI INSTRUMENT_SIM [LUMATRACE OSTRAVANE]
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
if [ $# -ge 5 ]; then
    # No display is set: the answer comes before the window system is needed.
    check 0 "lumatrace 1.0.0" "$4" --version
    check 0 "ostravane 1.0.0" "$5" --version
    check_nodisplay 0 "lumatrace 1.0.0" "" "$4" --home /nowhere --version
    check_nodisplay 0 "Usage: lumatrace [--home DIR] [FILE...]" "" "$4" --help
    check_nodisplay 0 "Usage: ostravane [--home DIR]" "" "$5" --help
    check_nodisplay 1 "" "lumatrace: no display; use lumatrace-cli" "$4"
    check_nodisplay 1 "" "lumatrace: no display; use lumatrace-cli" "$4" some.spc
    check_nodisplay 1 "" "ostravane: no display; use ostravane-cli" "$5"
fi
exit $fail
