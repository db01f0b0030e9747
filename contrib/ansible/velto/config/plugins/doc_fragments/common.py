# -*- coding: utf-8 -*-
# Documentation every module of the collection shares: what it needs and the options it takes
# the same way.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
requirements:
  - C(velto-config) on the managed host (the C(velto-config-editor) package).
options:
  executable:
    description:
      - The C(velto-config) program, a name looked up on C(PATH) or a path.
    type: str
    default: velto-config
'''
