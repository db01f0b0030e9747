#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as an administrator meets it: the files
# and their modes, the programs run from the unpacked package, lintian, the desktop entry, the
# manual pages, and the bash completion. The manual page and the completion must also know every
# command and option of the built velto-config's own command table.
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
deb="$build/velto-config-editor_${version}_$(dpkg --print-architecture).deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

echo "== cpack"
rm -f "$deb"
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

echo "== files and modes"
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' >"$work/files"
diff -u "$here/expected-files.txt" "$work/files" || fail "the package's files or modes differ"

echo "== control fields"
for field in "Package: velto-config-editor" "Version: $version-1" "Section: admin" "Priority: optional"; do
    dpkg-deb -f "$deb" "${field%%:*}" | grep -qx "${field#*: }" || fail "control field $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
# Computed by dpkg-shlibdeps from what the programs link.
for library in libc6 libstdc++6 libqt6widgets6 libpugixml1v5 libicu72 libssl3; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
# Botan is linked in unless the build asked for the shared library.
if grep -qx 'VELTO_STATIC_BOTAN:BOOL=OFF' "$build/CMakeCache.txt"; then
    [[ ", $depends," == *", libbotan-2-19 "* ]] || fail "Depends lacks libbotan-2-19: $depends"
else
    [[ ", $depends," != *", libbotan-2-19 "* ]] || fail "Depends names libbotan-2-19 though Botan is linked in: $depends"
fi
# The pictures are pixels built into the editor: it needs no SVG renderer.
[[ ", $depends," != *", libqt6svg6 "* ]] || fail "Depends names libqt6svg6: $depends"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 5 ] || fail "no long description"

echo "== the unpacked programs"
root="$work/root"
dpkg -x "$deb" "$root"
keys="$work/velto-keys.conf"
install -m 600 "$source/examples/velto-keys.conf" "$keys"
noDisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${noDisplay[@]}" "$root/usr/bin/velto-config" --version)" = "velto-config $version" ] ||
    fail "velto-config --version"
[ "$("${noDisplay[@]}" "$root/usr/bin/velto-config-editor" --version)" = "velto-config-editor $version" ] ||
    fail "velto-config-editor --version"
demo="$source/examples/RestServerConfig.xml"
if "$root/usr/bin/velto-config" show "$demo" --keys "$keys" >"$work/show.json" 2>"$work/show.err"; then
    "$build/bin/velto-config" show "$demo" --keys "$keys" >"$work/show-built.json"
    cmp -s "$work/show.json" "$work/show-built.json" || fail "show from the package differs from the built program"
    grep -q '"dbConnections": \[' "$work/show.json" || fail "show printed no entries"
    [ ! -s "$work/show.err" ] || fail "show wrote to stderr: $(cat "$work/show.err")"
else
    fail "show on the demo file: $(cat "$work/show.err")"
fi

echo "== lintian"
# Warnings the package accepts are overridden, each with its reason, in the package itself.
lintian_status=0
lintian --fail-on error,warning --info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"

echo "== desktop entry"
desktop="$root/usr/share/applications/velto-config-editor.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=velto-config-editor %f' "$desktop" || fail "the desktop entry does not pass the file"
! grep -q '^MimeType=' "$desktop" || fail "the desktop entry claims file types"

echo "== manual pages"
for page in "$root"/usr/share/man/man1/velto-config.1.gz "$root"/usr/share/man/man1/velto-config-editor.1.gz; do
    [ -f "$page" ] || { fail "missing $page"; continue; }
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc: $lint"
    groff=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
    [ -z "$groff" ] || fail "man: $groff"
done

echo "== bash completion"
completion="$root/usr/share/bash-completion/completions/velto-config"
mkdir "$work/files-here" "$work/files-here/sub"
touch "$work/files-here/"{a.xml,desired.json,keys.conf}
# Prints what completing each line (read from stdin, "LINE|EXPECTED") gives, as "LINE|GOT".
complete_lines() {
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        compopt() { :; } # only a running completion has options to set
        while IFS="|" read -r line expected; do
            read -ra COMP_WORDS <<<"$line"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
            COMPREPLY=()
            _velto_config velto-config "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")
            echo "$line|${got% }"
        done' bash "$completion"
}
cases=$(
    cat <<'CASES'
velto-config sh|show
velto-config --v|--version
velto-config show --k|--keys
velto-config show --keys=k|keys.conf
velto-config show |a.xml desired.json keys.conf sub
velto-config apply a.xml |desired.json sub
velto-config apply a.xml desired.json --ch|--check
velto-config add-entry a.xml --client-mode |0 1
velto-config add-entry a.xml --id 4 --name |
velto-config set a.xml connectionSettings.po|connectionSettings.port connectionSettings.portalUrl
velto-config set --value-file keys.conf a.xml dbConnections[3].pa|dbConnections[3].password
velto-config remove-entry a.xml |
velto-config convert a.xml --output -|-
velto-config encrypt-value --|-- --allow-empty --help --keys
velto-config rekey a.xml --n|--new-keys
velto-config rekey a.xml --new-keys |a.xml desired.json keys.conf sub
velto-config --keys keys.conf sh|show
velto-config --keys keys.conf show |a.xml desired.json keys.conf sub
velto-config --keys keys.conf show a.xml --s|--show-secrets
velto-config --k|--keys
velto-config show -- |a.xml desired.json keys.conf sub
velto-config remove-entry -- a.xml |
CASES
)
(cd "$work/files-here" && complete_lines <<<"$cases") >"$work/completed"
diff -u <(echo "$cases") "$work/completed" || fail "completion"

echo "== documentation of the command table"
man_text=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/velto-config.1.gz" 2>/dev/null)
commands=$("$root/usr/bin/velto-config" --help | awk '/^commands:/ {on = 1; next} on && /^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "no commands in velto-config --help"
offered=$(cd "$work/files-here" && complete_lines <<<"velto-config |" | cut -d'|' -f2)
for command in $commands; do
    grep -qE "^ +velto-config $command( |$)" <<<"$man_text" || fail "the manual page has no synopsis of $command"
    [[ " $offered " == *" $command "* ]] || fail "completion does not offer $command"
    # A command may have no options at all (schema).
    options=$("$root/usr/bin/velto-config" "$command" --help | head -n 1 | { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u)
    completed=$(cd "$work/files-here" && complete_lines <<<"velto-config $command --|" | cut -d'|' -f2)
    for option in $options; do
        grep -qE -- "(^| |\[)$option( |\]|$|=|,)" <<<"$man_text" || fail "the manual page lacks $option of $command"
        [[ " $completed " == *" $option "* ]] || fail "completion does not offer $option for $command"
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
