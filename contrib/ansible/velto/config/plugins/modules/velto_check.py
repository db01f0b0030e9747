# -*- coding: utf-8 -*-
# Copyright: 2026 The Velto Rest Configuration Editor authors. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: velto_check
short_description: Check a Velto REST service configuration file for what would break the service
version_added: "1.0.0"
description:
  - Runs C(velto-config check --json) on C(RestServerConfig.xml) and returns its findings - ports,
    entries, credentials, SSL files and certificates, the log file, legacy values - each with its
    place, severity, code and message. No finding carries a secret.
  - Fails when a finding is at least as severe as C(fail_on).
  - Reads the file only; the task never reports a change.
extends_documentation_fragment:
  - velto.config.common
author:
  - Velto Rest Configuration Editor maintainers (@velto)
options:
  path:
    description:
      - The configuration file to check.
    type: path
    required: true
  fail_on:
    description:
      - The severity that fails the task. C(error) fails on an error finding, C(warning) on any
        finding, C(never) only when the check cannot run at all.
    type: str
    choices: [error, warning, never]
    default: error
  keys_file:
    description:
      - The key file. Without it C(velto-config) takes C($VELTO_KEYS_FILE) or its usual place,
        and without any it checks everything but the protected values.
    type: path
attributes:
  check_mode:
    support: full
    description: The check reads the file only, so it runs in check mode too.
  diff_mode:
    support: none
    description: Nothing is changed, so there is nothing to show.
seealso:
  - module: velto.config.velto_config
'''

EXAMPLES = r'''
- name: The configuration is sound
  velto.config.velto_check:
    path: /etc/velto/RestServerConfig.xml
    keys_file: /etc/velto/velto-keys.conf

- name: Warnings too, reported without failing
  velto.config.velto_check:
    path: /etc/velto/RestServerConfig.xml
    fail_on: never
  register: velto_findings
'''

RETURN = r'''
findings:
  description: What the check found, empty when nothing.
  returned: always
  type: list
  elements: dict
  sample:
    - {where: connectionSettings.certFile, severity: warning, code: cert-expires-soon,
       message: the certificate expires in 12 days}
error_count:
  description: How many findings are errors.
  returned: always
  type: int
  sample: 0
warning_count:
  description: How many findings are warnings.
  returned: always
  type: int
  sample: 1
rc:
  description: The exit code of C(velto-config check); 1 when it found an error.
  returned: failure
  type: int
  sample: 1
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velto.config.plugins.module_utils.velto_cli import (
    COMMON_OPTIONS, fail_from_output, find_executable, keys_arguments, parse_json)

# Severities from the least to the most severe.
SEVERITY_RANK = dict(warning=1, error=2)
FAIL_ON_RANK = dict(warning=1, error=2, never=None)


def main():
    options = dict(COMMON_OPTIONS)
    options.update(
        fail_on=dict(type='str', choices=['error', 'warning', 'never'], default='error'),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)

    path = module.params['path']
    command = [find_executable(module), 'check', '--json'] + keys_arguments(module) + ['--', path]
    rc, stdout, stderr = module.run_command(command)

    # check exits 1 when it finds an error; its findings are on stdout all the same.
    findings = parse_json(stdout)
    if rc not in (0, 1) or not isinstance(findings, list):
        fail_from_output(module, 'check', rc, stdout, stderr)

    errors = sum(1 for f in findings if f.get('severity') == 'error')
    warnings = sum(1 for f in findings if f.get('severity') == 'warning')
    # Without rc: Ansible takes any rc but 0 for a failure, and an error finding fails only by fail_on.
    result = dict(changed=False, findings=findings, error_count=errors, warning_count=warnings)

    threshold = FAIL_ON_RANK[module.params['fail_on']]
    failing = [f for f in findings
               if threshold is not None and SEVERITY_RANK.get(f.get('severity'), 2) >= threshold]
    if failing:
        module.fail_json(msg='%s: %d error(s), %d warning(s); first: %s: %s: %s' % (
            path, errors, warnings, failing[0].get('where', ''), failing[0].get('severity', ''),
            failing[0].get('message', '')), rc=rc, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
