#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks what a Linux desktop finds there:
# programs, shipped files, menu entries, icons, file types, the udev rule, manual pages and
# software-centre descriptions; then runs the installed command line from the prefix.
# usage: install_test.sh BUILD_DIR GUI(ON|OFF)
set -euo pipefail
build=$1
gui=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/lumatrace-cli
    bin/ostravane-cli
    bin/instrument-sim
    share/lumatrace/Lumatrace.ini.default
    share/lumatrace/Formats/MonitorCblData.fmt
    share/lumatrace/Formats/MonitorSatData.fmt
    share/mime/packages/lumatrace.xml
    lib/udev/rules.d/60-lumatrace-meter.rules
    share/man/man1/lumatrace-cli.1.gz
    share/man/man1/ostravane-cli.1.gz
    share/man/man1/instrument-sim.1.gz
)
if [ "$gui" = ON ]; then
    expected+=(
        bin/lumatrace
        bin/ostravane
        share/applications/lumatrace.desktop
        share/applications/ostravane.desktop
        share/icons/hicolor/scalable/apps/lumatrace.svg
        share/icons/hicolor/48x48/apps/lumatrace.png
        share/icons/hicolor/256x256/apps/lumatrace.png
        share/icons/hicolor/scalable/apps/ostravane.svg
        share/icons/hicolor/48x48/apps/ostravane.png
        share/icons/hicolor/256x256/apps/ostravane.png
        share/metainfo/org.lumatrace.Lumatrace.metainfo.xml
        share/metainfo/org.lumatrace.Ostravane.metainfo.xml
        share/man/man1/lumatrace.1.gz
        share/man/man1/ostravane.1.gz
    )
fi
for f in "${expected[@]}"; do
    [ -s "$prefix/$f" ] || fail "missing or empty: $f"
done
for f in bin/lumatrace-cli bin/ostravane-cli bin/instrument-sim; do
    [ -x "$prefix/$f" ] || fail "not executable: $f"
done

# The PNG icons have the size their folder names.
if [ "$gui" = ON ]; then
    for size in 48 256; do
        for app in lumatrace ostravane; do
            png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png"
            dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
            [ "$dims" = "${size}x${size}" ] || fail "$app.png in ${size}x${size} is $dims"
        done
    done
fi

# The manual pages format without a warning.
for page in "$prefix"/share/man/man1/*.1.gz; do
    page=$(basename "$page" .1.gz)
    out=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1) || fail "$page.1: $out"
    [ -z "$out" ] || fail "$page.1: $out"
done

# Device access: the seat's user and ModemManager kept away, never a world-writable node.
rules="$prefix/lib/udev/rules.d/60-lumatrace-meter.rules"
for want in 'ATTRS{idVendor}=="0403"' 'ATTRS{serial}=="VIREOMAT|KORVENT"' 'TAG+="uaccess"' \
    'ENV{ID_MM_DEVICE_IGNORE}="1"' 'SYMLINK+="lumatrace-meter"'; do
    grep -qF "$want" "$rules" || fail "udev rule lacks $want"
done
if grep -v '^#' "$rules" | grep -q 'MODE'; then fail "udev rule sets a MODE"; fi

# File types: the database built from our package alone maps each extension, case-insensitively.
mime="$prefix/share/mime"
XDG_DATA_DIRS="$prefix/share" update-mime-database "$mime"
actual=$(grep -v '^#' "$mime/globs2" | sort)
expected_globs=$(sort <<'GLOBS'
50:application/x-lumatrace-spop:*.spop
50:application/x-lumatrace-slmp:*.slmp
50:application/x-lumatrace-slmf:*.slmf
50:application/x-lumatrace-slm:*.slm*
55:application/x-lumatrace-spc:*.spc
50:application/x-lumatrace-pop:*.pop
50:application/x-lumatrace-lmp:*.lmp
50:application/x-lumatrace-lmf:*.lmf
50:application/x-lumatrace-lm:*.lm*
55:application/x-lumatrace-cbl:*.cbl
10:application/x-lumatrace-remote-limits:*.json
55:application/x-lumatrace-pln:*.pln
50:application/x-lumatrace-ccs:*.ccs*
50:application/x-lumatrace-ccsf:*.ccsf
50:application/x-lumatrace-ccsp:*.ccsp
50:application/x-lumatrace-ccsn:*.ccsn
50:application/x-lumatrace-cfav:*.cfav
50:application/x-lumatrace-ccon:*.ccon
50:application/x-lumatrace-clim:*.clim
50:application/x-lumatrace-cspc:*.cspc
10:application/x-lumatrace-monitor-data:*.csv
10:application/x-lumatrace-monitor-log:*.log
50:application/x-lumatrace-spln:*.spln
50:application/x-lumatrace-slim:*.slim
10:application/x-lumatrace-monitor-script:*.cfg
50:application/x-lumatrace-tran:*.tran
50:application/x-lumatrace-slf:*.slf
GLOBS
)
[ "$actual" = "$expected_globs" ] || fail "globs2 differs:
$(diff <(echo "$expected_globs") <(echo "$actual"))"
# No glob is marked case-sensitive (that would add ":cs" to its line).
grep -q ':cs' "$mime/globs2" && fail "a case-sensitive glob"

if [ "$gui" = ON ]; then
    desktop-file-validate "$prefix/share/applications/lumatrace.desktop" \
        "$prefix/share/applications/ostravane.desktop"
    # Every declared type is offered to the viewer, and nothing else.
    declared=$(awk -F: '!/^#/{print $2}' "$mime/globs2" | sort)
    offered=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/lumatrace.desktop" | tr ';' '\n' |
        sed '/^$/d' | sort)
    [ "$declared" = "$offered" ] || fail "MimeType= differs from the declared types:
$(diff <(echo "$declared") <(echo "$offered"))"
    appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null ||
        fail "appstreamcli: $(appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml)"
    for f in "$prefix"/share/metainfo/*.metainfo.xml; do
        grep -qF '<modalias>usb:v0403p6001d*</modalias>' "$f" || fail "$f lacks the bridge's modalias"
    done
fi

# The installed command line runs from the prefix.
help=$(cd "$prefix" && "$prefix/bin/lumatrace-cli" --help)
grep -q '^lumatrace-cli: the meter viewer' <<<"$help" || fail "lumatrace-cli --help: $help"
version=$("$prefix/bin/lumatrace-cli" --version)
[ "$version" = "lumatrace-cli 1.0.0" ] || fail "lumatrace-cli --version: $version"
echo "install_test: all installed files present and valid"
