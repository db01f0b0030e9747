#!/usr/bin/env bash
# Starts the built editor in a real X window (run under xvfb-run) beside a sample configuration
# and its key file, checks the minimum window size, takes screenshots and leaves by btnExit;
# then starts it again without the key file, answers the load-failed message and leaves again.
# usage: real_window_test.sh EDITOR SAMPLE.xml KEYS.conf SHOT_DIR
set -euo pipefail
editor=$1 sample=$2 keys=$3 shots=$4
title='Velto Rest Configuration Editor'

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Prints the id of the first visible window named $1, waiting up to 20 s. A search walks every
# window and fails when one vanishes under it (a closing message box), so it is retried.
find_window() {
    local id deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: no window named $1" >&2
    return 1
}

# Clicks btnExit of window $1 and expects the editor ($editor_pid, named $2) to end with 0.
# btnExit: right half of the centred button pair on the bottom bar (75 high: 23 hint, 2 gap, 30 buttons).
exit_by_button() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2 + 49)) $((HEIGHT - 35)) click 1
    if ! timeout 10 tail --pid="$editor_pid" -f /dev/null; then
        echo "FAIL: $2 did not exit after btnExit"
        exit 1
    fi
    local rc=0
    wait "$editor_pid" || rc=$?
    echo "$2, exit code: $rc"
    [ "$rc" -eq 0 ]
}

cp "$editor" "$work/velto-config-editor"
cp "$sample" "$work/RestServerConfig.xml"
cp "$keys" "$work/velto-keys.conf"
chmod u+w "$work"/*
chmod go-rwx "$work/velto-keys.conf" # one that others can read would add a warning box at start-up
mkdir -p "$shots"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.3

"$work/velto-config-editor" &
editor_pid=$!
pids+=("$editor_pid")

wid=$(find_window "^$title\$")
xdotool windowfocus --sync "$wid" || true
sleep 0.5
import -window "$wid" "$shots/editor-window.png"

xdotool windowsize "$wid" 300 200
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window after shrinking: ${WIDTH}x${HEIGHT}"
if [ "$WIDTH" -lt 580 ] || [ "$HEIGHT" -lt 550 ]; then
    echo "FAIL: the window shrank below 580x550"
    exit 1
fi
import -window root "$shots/editor-screen.png"

exit_by_button "$wid" "the editor"

# Without a key file the editor still starts: the load fails with its message first.
rm "$work/velto-keys.conf"
unset VELTO_KEYS_FILE
"$work/velto-config-editor" &
editor_pid=$!
pids+=("$editor_pid")
box=$(find_window '^Инициализация$')
# Return goes to whichever window has the focus, so press it until the box has gone.
for _ in $(seq 20); do
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    sleep 0.3
    # Asks about this one window, so no other window closing can make the answer wrong.
    xwininfo -id "$box" 2>/dev/null | grep -q 'Map State: IsViewable' || break
done
wid=$(find_window "^$title\$")
sleep 0.5
exit_by_button "$wid" "the editor without keys"
