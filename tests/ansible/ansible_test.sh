#!/usr/bin/env bash
# Runs the velto.config collection's playbook against the built velto-config, with copies of the
# test keys and a sample file in a temporary folder and the secrets it sets in an ansible-vault
# file, then checks that no clear secret shows in the playbook's -vvv output or in any file left
# behind. Prints the PLAY RECAP.
# usage: ansible_test.sh VELTO_CONFIG SOURCE_DIR TESTDATA_DIR
set -euo pipefail
executable=$(realpath "$1") source=$2 testdata=$3
here=$(cd "$(dirname "$0")" && pwd)
collection="$source/contrib/ansible/velto/config"

for tool in ansible-playbook ansible-vault ansible-doc; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (scripts/setup-deps installs ansible-core)"; exit 1; }
done

work=$(mktemp -d)
# KEEP_WORK=1 keeps the folder (its path is printed) to look into a failure.
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" || trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Ansible finds the collection by its namespace and name on the collections path.
mkdir -p "$work/collections/ansible_collections/velto"
ln -s "$collection" "$work/collections/ansible_collections/velto/config"
export ANSIBLE_COLLECTIONS_PATH="$work/collections"
export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_HOME="$work/ansible-home"
export ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" ANSIBLE_REMOTE_TEMP="$work/ansible-tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
# Nothing compiled lands in the source tree.
export PYTHONDONTWRITEBYTECODE=1
: >"$ANSIBLE_CONFIG"

echo "== ansible-doc"
for module in velto_config velto_check; do
    if ! ansible-doc "velto.config.$module" >"$work/doc.txt" 2>&1; then
        fail "ansible-doc velto.config.$module: $(cat "$work/doc.txt")"
    elif ! grep -q "^EXAMPLES:" "$work/doc.txt" || ! grep -q "^RETURN VALUES:" "$work/doc.txt"; then
        fail "ansible-doc velto.config.$module shows no examples or return values"
    fi
    if grep -q "^\[WARNING\]" "$work/doc.txt"; then
        fail "ansible-doc velto.config.$module warns: $(grep "^\[WARNING\]" "$work/doc.txt")"
    fi
done

# ansible-test sanity builds a virtual environment from PyPI, which is out of reach here, so its
# validate-modules and pep8 checks run directly, with ansible-test's own scripts and settings and
# the tools from Debian.
echo "== sanity: validate-modules, pep8"
sanity=$(/usr/bin/python3 -c 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))')/_util/controller/sanity
modules=(plugins/modules/velto_config.py plugins/modules/velto_check.py)
# Each line "PATH:LINE:COLUMN: E<code> message"; the collection's ignore file lists the accepted
# ones as ansible-test reads it ("PATH validate-modules:<code> # reason").
validate_status=0
# --arg (its only option that starts so) also loads each module's options and compares them with
# the module's documentation.
(cd "$collection" && /usr/bin/python3 "$sanity/validate-modules/validate.py" --format plain --arg \
    --collection ansible_collections/velto/config --collection-version "$(sed -n 's/^version: //p' galaxy.yml)" \
    "${modules[@]}") >"$work/validate.txt" 2>&1 || validate_status=$?
case $validate_status in
0 | 3)
    ignored=$(sed -n 's/^\([^ ]*\) validate-modules:\([^ ]*\).*/\1 \2/p' "$collection/tests/sanity/ignore-2.14.txt")
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        path=${line%%:*} code=$(sed -n 's/^[^ ]* E\([^ ]*\) .*/\1/p' <<<"$line")
        grep -qxF "$path $code" <<<"$ignored" || fail "validate-modules: $line"
    done <"$work/validate.txt"
    ;;
*) fail "validate-modules did not run ($validate_status): $(cat "$work/validate.txt")" ;;
esac
if ! (cd "$collection" && /usr/bin/python3 -m pycodestyle --max-line-length 160 --config /dev/null \
    --ignore "$(paste -sd, "$sanity/pep8/current-ignore.txt")" plugins) >"$work/pep8.txt" 2>&1; then
    fail "pep8: $(cat "$work/pep8.txt")"
fi

data="$work/data"
mkdir -m 700 "$data"
install -m 600 "$testdata/test-keys.conf" "$data/keys.conf"
install -m 600 "$testdata/config/example.xml" "$data/RestServerConfig.xml"

# Secrets made for this run, so none can be in the sources or the sample file by chance.
secret() { head -c 24 /dev/urandom | base64 | tr -d '/+='; }
reports_user="reports-$(secret)"
reports_password=$(secret)
archive_password=$(secret)
vault_password=$(secret)
(umask 077 && printf '%s\n' "$vault_password" >"$work/vault-password")
cat >"$work/secrets.yml" <<EOF
vault_reports_user: "$reports_user"
vault_reports_password: "$reports_password"
vault_archive_password: "$archive_password"
EOF
ansible-vault encrypt --vault-password-file "$work/vault-password" "$work/secrets.yml" >/dev/null 2>&1
head -n 1 "$work/secrets.yml" | grep -q '^\$ANSIBLE_VAULT;' || fail "ansible-vault did not encrypt the secrets"

echo "== playbook"
status=0
(cd "$work" && ansible-playbook -vvv -i localhost, -c local \
    --vault-password-file "$work/vault-password" -e @"$work/secrets.yml" \
    -e work="$data" -e velto_executable="$executable" \
    "$here/playbook.yml") >"$work/playbook.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    # The failed task's own lines; the secrets were checked for below before anything is shown.
    fail "ansible-playbook exited $status"
fi

echo "== secrets"
leaked=0
for value in "$reports_user" "$reports_password" "$archive_password" "$vault_password"; do
    if grep -qF -- "$value" "$work/playbook.log"; then
        leaked=1
        fail "a clear secret shows in the playbook's output"
    fi
    # The configuration stores them encrypted, the vault file too, and apply reads the desired
    # document from stdin: no file may hold one in clear (the vault password file aside).
    if grep -rlF --exclude=vault-password -- "$value" "$work" >"$work/holders.txt"; then
        fail "a clear secret is in $(tr '\n' ' ' <"$work/holders.txt")"
    fi
done
grep -q "no_log: true" "$work/playbook.log" || fail "the no_log tasks' output is not hidden"

if [ "$status" -ne 0 ] && [ "$leaked" -eq 0 ]; then
    grep -n -B2 -A30 "^fatal:\|FAILED!\|^ERROR!" "$work/playbook.log" | head -150
fi
echo "== recap"
sed -n '/^PLAY RECAP/,$p' "$work/playbook.log"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ansible: all checks passed"
