# -*- coding: utf-8 -*-
# Copyright: 2026 The Velto Rest Configuration Editor authors. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: velto_config
short_description: Make a Velto REST service configuration file match a desired state
version_added: "1.0.0"
description:
  - Brings C(RestServerConfig.xml), the configuration file of the Velto REST service, in line
    with a desired document, using C(velto-config apply --json).
  - Only what differs is changed; a file that already matches is not written, so the task
    reports C(changed) only when the file's content changes.
  - The desired document goes to C(velto-config) on its standard input, never on a command line
    or in a file.
  - User names and passwords are protected (C(no_log)); the result and the diff show only that a
    protected value changed, never the value.
  - The save is the tool's own - lock, checks, backup, atomic replace. An edit that would bring in
    a problem that C(velto-config check) reports as an error is refused unless C(force).
extends_documentation_fragment:
  - velto.config.common
author:
  - Velto Rest Configuration Editor maintainers (@velto)
options:
  path:
    description:
      - The configuration file to change.
    type: path
    required: true
  desired:
    description:
      - What the file should say, in the shape of C(velto-config show --show-secrets) output;
        any subset of its fields and entries.
      - See C(velto-config schema apply) for the document's full shape.
    type: dict
    required: true
    suboptions:
      version:
        description:
          - Passed over, so that the output of C(velto-config show) may be given as it is.
        type: raw
      changed:
        description:
          - Passed over, so that the output of C(velto-config show) may be given as it is.
        type: raw
      connectionSettings:
        description:
          - The server's settings.
        type: dict
        suboptions:
          host:
            description: The host name the service listens on.
            type: str
          port:
            description: The REST port, 1-65535.
            type: int
          useSSL:
            description: Whether the service speaks HTTPS.
            type: bool
          commandPort:
            description: The command port.
            type: int
          filePort:
            description: The file port.
            type: int
          sslKeyPassword:
            description:
              - The clear password of the SSL key; it is stored encrypted. Left as it is when not given.
            type: str
          sysLogFile:
            description: The service's log file.
            type: str
          eventLogLevel:
            description: The journal level, by its number or its name.
            type: raw
          rootCertFile:
            description: The root certificate file.
            type: str
          certFile:
            description: The server's certificate file.
            type: str
          keyFile:
            description: The server's key file.
            type: str
          portalUrl:
            description: The portal URL.
            type: str
          authMode:
            description: The sign-in mode, by its number or its name.
            type: raw
          serviceName:
            description: The service's name.
            type: str
      dbConnections:
        description:
          - Database connection entries, matched by C(desired.dbConnections[].id); entries not
            named are left as they are.
        type: list
        elements: dict
        suboptions:
          id:
            description: The entry's ID. An ID the file lacks adds an entry, which needs a name.
            type: int
            required: true
          name:
            description: The entry's name.
            type: str
          databaseId:
            description: The database ID.
            type: int
          userName:
            description:
              - The clear user name; it is stored encrypted. Left as it is when not given.
            type: str
          password:
            description:
              - The clear password; it is stored encrypted. Left as it is when not given.
            type: str
          clientMode:
            description: The client mode, by its number or its name.
            type: raw
          remove:
            description: C(true) removes the entry with this ID.
            type: bool
  keys_file:
    description:
      - The key file. Without it C(velto-config) takes C($VELTO_KEYS_FILE) or its usual place.
    type: path
  backup:
    description:
      - Keep the file as it was as C(PATH.bak), moving earlier backups down a generation.
      - C(false) writes no backup and leaves the old ones alone.
    type: bool
    default: true
  force:
    description:
      - Write even when the result has an error the file did not have, or the file changed since
        it was read. The problems let through are returned in C(findings) and as warnings.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    description: Runs C(velto-config apply --check), which reads the file and writes nothing.
  diff_mode:
    support: full
    description: Shows the changed fields; a protected value shows as C(********).
seealso:
  - module: velto.config.velto_check
notes:
  - A refused edit fails the task with the tool's error code in its message and C(error_code).
'''

EXAMPLES = r'''
- name: The service listens on 9443 and the Reports entry exists
  velto.config.velto_config:
    path: /etc/velto/RestServerConfig.xml
    keys_file: /etc/velto/velto-keys.conf
    desired:
      connectionSettings:
        port: 9443
        eventLogLevel: 2
      dbConnections:
        - id: 5
          name: Reports
          databaseId: 12
          clientMode: 1
          userName: reports
          password: "{{ vault_reports_password }}"
        - id: 3
          remove: true

- name: Rotate the password of entry 2
  velto.config.velto_config:
    path: /etc/velto/RestServerConfig.xml
    desired:
      dbConnections:
        - id: 2
          password: "{{ vault_archive_password }}"
'''

RETURN = r'''
file:
  description: The file written, or that would be.
  returned: success
  type: str
  sample: /etc/velto/RestServerConfig.xml
written:
  description: Whether the file was replaced; always C(false) in check mode.
  returned: success
  type: bool
  sample: true
changes:
  description:
    - What changed, or would. A protected value's change has neither C(old) nor C(new).
  returned: success
  type: list
  elements: dict
  sample:
    - {where: connectionSettings.port, change: changed, old: 8888, new: 9443}
    - {where: "dbConnections[2].password", change: changed}
findings:
  description:
    - Problems C(velto-config check) reports that the edit brings in; with C(force) they were
      written, without it they are why the edit was refused.
  returned: always
  type: list
  elements: dict
  sample:
    - {where: connectionSettings.port, severity: error, code: port-zero, message: the port is 0}
backup_file:
  description: The copy of the file as it was, when the save made one.
  returned: when the file was written with C(backup)
  type: str
  sample: /etc/velto/RestServerConfig.xml.bak
error_code:
  description: The tool's name for the failure, such as C(new-problems), C(keys) or C(locked).
  returned: failure
  type: str
  sample: new-problems
rc:
  description: The exit code of C(velto-config).
  returned: failure
  type: int
  sample: 1
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velto.config.plugins.module_utils.velto_cli import (
    COMMON_OPTIONS, fail_from_output, find_executable, keys_arguments, parse_json)

# How a protected value shows in a diff.
MASK = '********'

CONNECTION_SETTINGS_OPTIONS = dict(
    host=dict(type='str'),
    port=dict(type='int'),
    useSSL=dict(type='bool'),
    commandPort=dict(type='int'),
    filePort=dict(type='int'),
    sslKeyPassword=dict(type='str', no_log=True),
    sysLogFile=dict(type='str'),
    eventLogLevel=dict(type='raw'),
    rootCertFile=dict(type='str'),
    certFile=dict(type='str'),
    keyFile=dict(type='str', no_log=False),
    portalUrl=dict(type='str'),
    authMode=dict(type='raw'),
    serviceName=dict(type='str'),
)

ENTRY_OPTIONS = dict(
    id=dict(type='int', required=True),
    name=dict(type='str'),
    databaseId=dict(type='int'),
    userName=dict(type='str', no_log=True),
    password=dict(type='str', no_log=True),
    clientMode=dict(type='raw'),
    remove=dict(type='bool'),
)

DESIRED_OPTIONS = dict(
    version=dict(type='raw'),
    changed=dict(type='raw'),
    connectionSettings=dict(type='dict', options=CONNECTION_SETTINGS_OPTIONS),
    dbConnections=dict(type='list', elements='dict', options=ENTRY_OPTIONS),
)


def desired_document(value):
    """The desired state as apply takes it: options not given (None) are left out."""
    if isinstance(value, dict):
        return dict((k, desired_document(v)) for k, v in value.items() if v is not None)
    if isinstance(value, list):
        return [desired_document(v) for v in value]
    return value


def describe_value(value):
    return json.dumps(value, ensure_ascii=False)


def build_diff(path, changes):
    """Before and after as lines of `where: value`; protected values only as changed."""
    before, after = [], []
    for change in changes:
        where = change.get('where', '')
        kind = change.get('change')
        if kind == 'added':
            after.append('%s: %s\n' % (where, describe_value(change.get('name', ''))))
        elif kind == 'removed':
            before.append('%s: %s\n' % (where, describe_value(change.get('name', ''))))
        elif 'old' in change and 'new' in change:
            before.append('%s: %s\n' % (where, describe_value(change['old'])))
            after.append('%s: %s\n' % (where, describe_value(change['new'])))
        else:
            before.append('%s: %s\n' % (where, MASK))
            after.append('%s: %s (changed)\n' % (where, MASK))
    return dict(before=''.join(before), after=''.join(after),
                before_header=path, after_header=path)


def main():
    options = dict(COMMON_OPTIONS)
    options.update(
        desired=dict(type='dict', required=True, options=DESIRED_OPTIONS),
        backup=dict(type='bool', default=True),
        force=dict(type='bool', default=False),
    )
    module = AnsibleModule(argument_spec=options, supports_check_mode=True)

    path = module.params['path']
    command = [find_executable(module), 'apply', '--json'] + keys_arguments(module)
    if module.check_mode:
        command.append('--check')
    if module.params['force']:
        command.append('--force')
    if not module.params['backup']:
        command += ['--backups', '0']
    # After "--" a file name that starts with "-" is a file name; "-" reads the document from stdin.
    command += ['--', path, '-']

    document = json.dumps(desired_document(module.params['desired']))
    rc, stdout, stderr = module.run_command(command, data=document)

    # apply --check answers 3 when the file would change; its result says how. The result carries
    # no rc then: Ansible takes any rc but 0 for a failure.
    if rc != 0 and not (module.check_mode and rc == 3):
        fail_from_output(module, 'apply', rc, stdout, stderr)
    answer = parse_json(stdout)
    if not isinstance(answer, dict) or 'changed' not in answer:
        module.fail_json(msg='velto-config apply gave no result: %s' % (stderr.strip() or stdout.strip()),
                         rc=rc, stderr=stderr)

    findings = answer.get('findings', [])
    for finding in findings:
        module.warn('written with force: %s: %s: %s' % (
            finding.get('where', ''), finding.get('severity', ''), finding.get('message', '')))

    result = dict(
        changed=bool(answer['changed']),
        file=answer.get('file', path),
        written=bool(answer.get('written', False)),
        changes=answer.get('changes', []),
        findings=findings,
    )
    if answer.get('backup'):
        result['backup_file'] = answer['backup']
    if module._diff:
        result['diff'] = build_diff(path, result['changes'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
