#!/usr/bin/env bash
# Starts the built editor in a real X window (run under xvfb-run) beside a sample configuration
# and its key file, checks the minimum window size, takes screenshots and leaves by btnExit;
# then starts it again without the key file, answers the load-failed message and leaves again;
# last with a file whose loading corrected a value, so that leaving asks whether to save: a
# screenshot shows the question's buttons (Да / Не / Отказ), Отказ keeps the window, and after
# Alt+F4 Да saves the file and closes it. Last, with the file changed on disk behind the window:
# the save's question (screenshot), its differences (screenshot), and Enter, which keeps the file.
# Then a configuration of 5,000 entries, made by velto-config: the entry list opens as a window of
# about 20 items with a scroll bar (screenshot), typing and Down pick an entry, an edit of it is
# saved with Ctrl+S, and velto-config finds exactly that value changed and all 5,000 entries kept.
# usage: real_window_test.sh EDITOR SAMPLE.xml KEYS.conf SHOT_DIR VELTO_CONFIG
set -euo pipefail
editor=$1 sample=$2 keys=$3 shots=$4 cli=$5
title='Velto Rest Configuration Editor'

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Prints the id of the first visible window named $1, waiting up to ${2:-20} s. A search walks every
# window and fails when one vanishes under it (a closing message box), so it is retried.
find_window() {
    local id deadline=$((SECONDS + ${2:-20}))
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

# Prints the id of the editor's visible window other than $1 (an open list's popup), waiting up to 5 s.
find_popup() {
    local id deadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | grep -vx "$1" | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: no popup opened" >&2
    return 1
}

# Succeeds while window $1 is shown.
is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Prints how many entries velto-config shows in configuration $1.
count_entries() {
    "$cli" show "$1" --keys "$work/velto-keys.conf" |
        python3 -c 'import json, sys; print(len(json.load(sys.stdin)["dbConnections"]))'
}

# Clicks btnExit of window $1: right half of the centred button pair on the bottom bar (75 high:
# 23 hint, 2 gap, 30 buttons).
click_exit() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2 + 49)) $((HEIGHT - 35)) click 1
}

# Starts the editor copied into the work folder, in the background, as $editor_pid.
start_editor() {
    "$work/velto-config-editor" &
    editor_pid=$!
    pids+=("$editor_pid")
}

# Waits for the editor ($editor_pid, named $1) to end and expects exit code 0.
expect_exit() {
    if ! timeout 10 tail --pid="$editor_pid" -f /dev/null; then
        echo "FAIL: $1 did not exit"
        exit 1
    fi
    local rc=0
    wait "$editor_pid" || rc=$?
    echo "$1, exit code: $rc"
    [ "$rc" -eq 0 ]
}

# Clicks btnExit of window $1 and expects the editor (named $2) to end with 0.
exit_by_button() {
    click_exit "$1"
    expect_exit "$2"
}

# Presses key $2 in the message box named $1 until the box has gone. A key goes to whichever
# window has the focus, so the box is activated before each press.
answer_box() {
    local box
    box=$(find_window "^$1\$")
    sleep 0.3
    for _ in $(seq 20); do
        xdotool windowactivate --sync "$box" 2>/dev/null || true
        xdotool key "$2" 2>/dev/null || true
        sleep 0.3
        # Asks about this one window, so no other window closing can make the answer wrong.
        is_viewable "$box" || return 0
    done
    echo "FAIL: the box $1 did not take $2"
    return 1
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

start_editor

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
start_editor
answer_box 'Инициализация' Return
wid=$(find_window "^$title\$")
sleep 0.5
exit_by_button "$wid" "the editor without keys"

# A file whose loading corrects a client mode holds an edit from the start: leaving asks.
cp "$keys" "$work/velto-keys.conf"
chmod go-rwx "$work/velto-keys.conf"
sed '0,/<clientMode>0<\/clientMode>/s//<clientMode>5<\/clientMode>/' "$sample" >"$work/RestServerConfig.xml"
grep -q '<clientMode>5</clientMode>' "$work/RestServerConfig.xml"
start_editor
wid=$(find_window "^$title\$")
sleep 0.5
click_exit "$wid"
find_window '^Предупреждение$' >/dev/null
sleep 0.5
import -window root "$shots/exit-question.png"
answer_box 'Предупреждение' Escape
sleep 0.3
if ! kill -0 "$editor_pid" 2>/dev/null; then
    echo "FAIL: Отказ closed the editor"
    exit 1
fi

# The title bar's close (Alt+F4 in the window manager) asks the same; Да saves, then closes.
for _ in $(seq 5); do
    xdotool windowactivate --sync "$wid" 2>/dev/null || true
    xdotool key alt+F4 2>/dev/null || true
    find_window '^Предупреждение$' 4 >/dev/null 2>&1 && break
done
answer_box 'Предупреждение' Return
answer_box 'Информация' Return
expect_exit "the editor after saving on close"
if grep -q '<clientMode>5</clientMode>' "$work/RestServerConfig.xml"; then
    echo "FAIL: the corrected file was not saved"
    exit 1
fi
echo "saved on close: the client mode is corrected in the file"

# Someone else changes the file while the window holds an edit: the save asks, Enter keeps the file.
sed '0,/<clientMode>0<\/clientMode>/s//<clientMode>5<\/clientMode>/' "$sample" >"$work/RestServerConfig.xml"
start_editor
wid=$(find_window "^$title\$")
sleep 0.5
sed -i 's/<PortNo>8888</<PortNo>9999</; s/<DatabaseID>7</<DatabaseID>70</' "$work/RestServerConfig.xml"
cp "$work/RestServerConfig.xml" "$work/theirs.xml"
# btnSave: left half of the centred button pair.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2 - 49)) $((HEIGHT - 35)) click 1
box=$(find_window '^Предупреждение$')
sleep 0.5
import -window root "$shots/changed-on-disk-question.png"
# Разлики: two buttons left of the default Отказ.
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key shift+Tab shift+Tab Return
find_window '^Разлики с файла на диска$' >/dev/null
sleep 0.5
import -window root "$shots/differences-view.png"
answer_box 'Разлики с файла на диска' Return
answer_box 'Предупреждение' Return
sleep 0.3
if ! cmp -s "$work/RestServerConfig.xml" "$work/theirs.xml"; then
    echo "FAIL: Enter on the changed-on-disk question replaced the file"
    exit 1
fi
echo "Enter on the changed-on-disk question kept the file"

# Leaving without saving: Не (the focus moves to it from the default Да).
click_exit "$wid"
box=$(find_window '^Предупреждение$')
sleep 0.3
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Tab Return
expect_exit "the editor after keeping the changed file"
cmp -s "$work/RestServerConfig.xml" "$work/theirs.xml"

# 5,000 entries: the two of the sample and "База-0003" to "База-5000", whose database IDs are their
# IDs, added by velto-config from a desired document.
cp "$sample" "$work/RestServerConfig.xml"
chmod u+w "$work/RestServerConfig.xml"
awk 'BEGIN {
    printf "{\"dbConnections\": ["
    for (id = 3; id <= 5000; id++) {
        printf "%s{\"id\": %d, \"name\": \"База-%04d\", \"databaseId\": %d, \"userName\": \"user%d\", ", \
            (id > 3 ? "," : ""), id, id, id, id
        printf "\"password\": \"pass-%d\", \"clientMode\": %d}", id, id % 2
    }
    print "]}"
}' | "$cli" apply "$work/RestServerConfig.xml" - --keys "$work/velto-keys.conf" >/dev/null
cp "$work/RestServerConfig.xml" "$work/entries-5000.xml"
entries=$(count_entries "$work/entries-5000.xml")
if [ "$entries" -ne 5000 ]; then
    echo "FAIL: the generated configuration holds $entries entries"
    exit 1
fi

# xdotool types a letter the keyboard map lacks by binding it to a spare key for a moment, and the
# editor may look the key up after it is unbound: a Bulgarian group gives Cyrillic letters keys.
setxkbmap -layout us,bg
start_editor
wid=$(find_window "^$title\$")
xdotool windowfocus --sync "$wid" || true
sleep 0.5
# cbConfiguration: the first control of the Бази group's first row, at the window's minimum size.
# The pointer then leaves the window, so that no item's tip covers the list.
xdotool mousemove --window "$wid" 128 176 click 1
xdotool mousemove 0 0
popup=$(find_popup "$wid")
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$popup")"
echo "the list of 5,000 entries opens ${WIDTH}x${HEIGHT}"
import -window root "$shots/entries-5000-popup.png"
# Twenty items of a row no taller than the window's 21-pixel rows, with the frame: under 450 px; more
# than the ten items of Qt's default.
if [ "$HEIGHT" -ge 450 ] || [ "$HEIGHT" -le 200 ]; then
    echo "FAIL: the list of 5,000 entries opens ${HEIGHT} px high, not about 20 items"
    exit 1
fi
# A click low in the scroll bar's groove (the popup's right edge) scrolls the list and leaves it
# open; without a scroll bar it would pick an item and close the list.
import -window "$popup" "$work/popup-top.png"
xdotool mousemove --window "$popup" $((WIDTH - 6)) $((HEIGHT * 3 / 4)) click 1
xdotool mousemove 0 0
sleep 0.3
if ! is_viewable "$popup"; then
    echo "FAIL: a click at the list's right edge closed it: no scroll bar"
    exit 1
fi
import -window "$popup" "$work/popup-scrolled.png"
# compare exits 0 for equal pictures, 1 for different ones and 2 on trouble.
rc=0
/usr/bin/compare -metric AE "$work/popup-top.png" "$work/popup-scrolled.png" null: 2>/dev/null || rc=$?
if [ "$rc" -ne 1 ]; then
    echo "FAIL: a click in the list's scroll bar did not scroll it (compare: $rc)"
    exit 1
fi
echo "the list scrolls with its scroll bar"
xdotool key Escape
sleep 0.3
if is_viewable "$popup"; then
    echo "FAIL: Escape did not close the list"
    exit 1
fi

# Letters pick by name in the closed list (База-4320), Down the next one (База-4321); its database ID
# (edtDatabaseID, the row's right end) gets a new value that Ctrl+S saves.
xdotool type --delay 50 'База-432'
xdotool key Down
sleep 0.3
xdotool mousemove --window "$wid" 540 176 click 1
xdotool key ctrl+a
xdotool type --delay 50 '94321'
xdotool mousemove 0 0
sleep 0.3
import -window "$wid" "$shots/entries-5000-edited.png"
xdotool key ctrl+s
answer_box 'Информация' Return
sleep 0.3
exit_by_button "$wid" "the editor on 5,000 entries"
changes=$("$cli" diff "$work/entries-5000.xml" "$work/RestServerConfig.xml" --keys "$work/velto-keys.conf" || true)
if [ "$changes" != 'dbConnections[4321].databaseId: 4321 -> 94321' ]; then
    echo "FAIL: the save of 5,000 entries changed other than entry 4321's database ID:"
    echo "$changes" | head -n 20
    exit 1
fi
entries=$(count_entries "$work/RestServerConfig.xml")
if [ "$entries" -ne 5000 ]; then
    echo "FAIL: the saved configuration holds $entries entries"
    exit 1
fi
echo "saved: entry 4321's database ID changed, 5,000 entries kept"
