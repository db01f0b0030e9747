# -*- coding: utf-8 -*-
# Documentation of the options that every module of the collection takes the same way.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  executable:
    description:
      - The C(velto-config) program, a name looked up on C(PATH) or a path.
    type: str
    default: velto-config
'''
