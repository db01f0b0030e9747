# -*- coding: utf-8 -*-
# Running velto-config from the modules of this collection: where the program is, the options
# every command shares, and how its --json answers are read.
# Copyright: 2026 The Velto Rest Configuration Editor authors. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os


# The options every module takes, merged into its own.
COMMON_OPTIONS = dict(
    path=dict(type='path', required=True),
    keys_file=dict(type='path'),
    executable=dict(type='str', default='velto-config'),
)


def find_executable(module):
    """The program to run: a name is looked up on PATH, a path is taken as it is."""
    executable = module.params['executable']
    if os.sep in executable:
        if not os.access(executable, os.X_OK):
            module.fail_json(msg='velto-config not found or not executable: %s' % executable)
        return executable
    return module.get_bin_path(executable, required=True)


def keys_arguments(module):
    keys_file = module.params['keys_file']
    return ['--keys', keys_file] if keys_file else []


def parse_json(text):
    """The one JSON document velto-config printed, or None when it printed none."""
    try:
        return json.loads(text)
    except ValueError:
        return None


def fail_from_output(module, command, rc, stdout, stderr, **extra):
    """Fails the task with the tool's own error code and message, or its stderr when it gave none."""
    answer = parse_json(stdout)
    error = answer.get('error') if isinstance(answer, dict) else None
    if isinstance(error, dict):
        code = error.get('code', 'failed')
        msg = 'velto-config %s failed (%s): %s' % (command, code, error.get('message', ''))
        extra.setdefault('findings', error.get('findings', []))
        module.fail_json(msg=msg, rc=rc, error_code=code, stderr=stderr, **extra)
    detail = stderr.strip() or stdout.strip() or 'no output'
    module.fail_json(msg='velto-config %s failed with exit code %d: %s' % (command, rc, detail),
                     rc=rc, error_code=None, stderr=stderr, **extra)
