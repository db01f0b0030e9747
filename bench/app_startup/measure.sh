#!/usr/bin/env bash
# Start-up time of the editor, from process start to its window mapped on the X display, and its
# peak memory (VmHWM once shown), with the demo file and with 10,000 entries, side by side with a
# minimal Qt Widgets window in the same run:
#  - cold: every start on an X server (Xvfb + openbox) started just for it, as a user's first start
#    of the day meets it;
#  - warm: starts one after another on one X server that has served the same program before.
# Medians of RUNS starts each; the programs take turns, so that a busy machine weighs on all alike.
# usage: bench/app_startup/measure.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-9}
timer="$build/bin/app_time_to_window"
hold_ms=300 # lets the first paint finish before the peak memory is read

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb_pid="" wm_pid=""

stop_server() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid="" wm_pid=""
    return 0
}
trap 'stop_server; rm -rf "$work"' EXIT

# A fresh Xvfb with openbox managing it; returns once openbox has taken over. Other programs start
# X servers too: a display that another server took meanwhile is given up for the next free one.
start_server() {
    local attempt n tries
    for attempt in 1 2 3 4 5; do
        n=$((200 + RANDOM % 300))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        tries=0
        until xprop -root >/dev/null 2>&1; do
            sleep 0.02
            tries=$((tries + 1))
            kill -0 "$xvfb_pid" 2>/dev/null && [ "$tries" -lt 250 ] || break
        done
        if ! kill -0 "$xvfb_pid" 2>/dev/null || ! xprop -root >/dev/null 2>&1; then
            stop_server
            continue
        fi
        openbox >/dev/null 2>&1 &
        wm_pid=$!
        tries=0
        until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
            sleep 0.02
            tries=$((tries + 1))
            [ "$tries" -lt 500 ] || break
        done
        if [ "$tries" -lt 500 ]; then
            sleep 0.2 # openbox finishes setting up after it announces itself
            return 0
        fi
        stop_server
    done
    echo "no X server with openbox could be started" >&2
    exit 1
}

keys="$root/examples/velto-keys.conf"
mkdir -p "$work/demo" "$work/big" "$work/minimal"
for d in demo big; do
    cp "$build/bin/velto-config-editor" "$keys" "$work/$d/"
    chmod 600 "$work/$d/velto-keys.conf" # else a warning box comes before the window
done
cp "$root/examples/RestServerConfig.xml" "$work/demo/RestServerConfig.xml"
"$build/bin/app_make_config" "$keys" "$work/big/RestServerConfig.xml" 10000
cp "$build/bin/app_minimal_window" "$work/minimal/"

names=("minimal Qt Widgets window" "editor, demo file (3 entries)" "editor, 10,000 entries")
exes=("$work/minimal/app_minimal_window" "$work/demo/velto-config-editor" "$work/big/velto-config-editor")
titles=("Minimal Qt Window" "Velto Rest Configuration Editor" "Velto Rest Configuration Editor")

# Appends "KIND PROGRAM MILLISECONDS KILOBYTES" for one start of program $2.
measure_once() {
    echo "$1 $2 $("$timer" "${titles[$2]}" "$hold_ms" "${exes[$2]}")" >>"$work/results"
}

for r in $(seq "$runs"); do
    for k in 0 1 2; do
        i=$(((r + k) % 3))
        start_server
        measure_once cold "$i"
        stop_server
    done
done

start_server
for i in 0 1 2; do "$timer" "${titles[$i]}" 0 "${exes[$i]}" >/dev/null; done # unmeasured
for r in $(seq "$runs"); do
    for k in 0 1 2; do measure_once warm $(((r + k) % 3)); done
done
stop_server

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
column_of() { awk -v kind="$1" -v i="$2" -v c="$3" '$1 == kind && $2 == i {print $c}' "$work/results" | median; }

echo "median of $runs starts: process start to window mapped (ratio to the minimal window), peak memory"
printf '%-32s %18s %18s %10s\n' "" "cold (fresh X)" "warm" "VmHWM"
for kind in cold warm; do
    declare "base_$kind=$(column_of "$kind" 0 3)"
done
for i in 0 1 2; do
    cold=$(column_of cold "$i" 3) warm=$(column_of warm "$i" 3)
    printf '%-32s %8s ms %5.2fx %8s ms %5.2fx %7s kB\n' "${names[$i]}" \
        "$cold" "$(awk -v a="$cold" -v b="$base_cold" 'BEGIN {print a / b}')" \
        "$warm" "$(awk -v a="$warm" -v b="$base_warm" 'BEGIN {print a / b}')" \
        "$(column_of warm "$i" 4)"
done
