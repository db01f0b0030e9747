#!/usr/bin/env bash
# Start-up time (process start to the window mapped on an X display) and peak memory (VmHWM once
# shown) of the editor with the demo configuration and with 10,000 entries, next to a minimal Qt
# Widgets window, measured in the same run under Xvfb with openbox. Median of RUNS starts each.
# usage: bench/app_startup/measure.sh [BUILD_DIR] [RUNS]   (runs itself under xvfb-run)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-7}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 0.3

keys="$root/examples/velto-keys.conf"
mkdir -p "$work/demo" "$work/big" "$work/minimal"
for d in demo big; do
    cp "$build/bin/velto-config-editor" "$keys" "$work/$d/"
    chmod 600 "$work/$d/velto-keys.conf" # else a warning box comes before the window
done
cp "$root/examples/RestServerConfig.xml" "$work/demo/RestServerConfig.xml"
"$build/bin/app_make_config" "$keys" "$work/big/RestServerConfig.xml" 10000
cp "$build/bin/app_minimal_window" "$work/minimal/"

# Prints "milliseconds kilobytes" for one start of $1 whose window is titled $2.
measure_once() {
    local exe=$1 title=$2 start now pid hwm
    start=$(date +%s%N)
    "$exe" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        sleep 0.005
    done
    now=$(date +%s%N)
    sleep 0.3 # let the first paint finish before reading the peak
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(((now - start) / 1000000)) $hwm"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

names=("minimal Qt Widgets window" "editor, demo file (3 entries)" "editor, 10,000 entries")
exes=("$work/minimal/app_minimal_window" "$work/demo/velto-config-editor" "$work/big/velto-config-editor")
titles=("Minimal Qt Window" "Velto Rest Configuration Editor" "Velto Rest Configuration Editor")

# One unmeasured start each warms the caches; then the three take turns.
for i in 0 1 2; do measure_once "${exes[$i]}" "${titles[$i]}" >/dev/null; done
for _ in $(seq "$runs"); do
    for i in 0 1 2; do echo "$i $(measure_once "${exes[$i]}" "${titles[$i]}")"; done
done >"$work/results"

echo "median of $runs starts: time to window shown, peak resident memory (VmHWM)"
for i in 0 1 2; do
    printf '%-32s %6s ms %8s kB\n' "${names[$i]}" \
        "$(awk -v i="$i" '$1 == i {print $2}' "$work/results" | median)" \
        "$(awk -v i="$i" '$1 == i {print $3}' "$work/results" | median)"
done
