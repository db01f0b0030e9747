#!/usr/bin/env bash
# Routine changes to a REST service configuration, safe to run again and again:
#   automate.sh CONFIG SECRETS_DIR DESIRED.json
# SECRETS_DIR holds the new secrets, one file each, readable by the administrators only:
#   archive-password       the new password of entry 2
#   reports-credentials    user name and password of the Reports entry, one a line
# DESIRED.json holds what the file should say, in the shape of `velto-config show --show-secrets`.
# The keys come from $VELTO_KEYS_FILE (or --keys FILE on each command). Secrets never appear on a
# command line, where `ps` and the shell's history would show them.
set -euo pipefail

config=${1:?usage: automate.sh CONFIG SECRETS_DIR DESIRED.json}
secrets=${2:?usage: automate.sh CONFIG SECRETS_DIR DESIRED.json}
desired=${3:?usage: automate.sh CONFIG SECRETS_DIR DESIRED.json}

# 1. Rotate a password from the secrets file. Setting the same password again writes nothing.
velto-config set "$config" 'dbConnections[2].password' --value-file "$secrets/archive-password"

# 2. Add the Reports entry unless it is there already (add-entry refuses an ID that exists).
shown=$(velto-config show "$config")
if ! grep -q '"id": 5,' <<<"$shown"; then
  velto-config add-entry "$config" --id 5 --name Reports --database-id 12 --client-mode 1 \
    --credentials-file "$secrets/reports-credentials"
fi

# 3. Bring the rest in line with the desired document: --check exits 0 when the file already
#    matches and 3 when it would change (printing the changes), so a run changes only what differs.
status=0
velto-config apply "$config" "$desired" --check || status=$?
case $status in
  0) echo "$config already matches $desired" ;;
  3) velto-config apply "$config" "$desired" ;;
  *) exit "$status" ;;
esac
