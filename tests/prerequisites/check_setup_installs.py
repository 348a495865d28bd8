#!/usr/bin/env python3
"""Holds scripts/setup to installing every package whose program a test starts.

A program installed by hand on a developer's machine or CI's hides a missing
install step until the tests run on a new machine; this check finds it on
any machine. Usage: check_setup_installs.py PROGRAMS_LIST SETUP_SCRIPT
"""
import re
import sys


def required_packages(programs_list):
    """(program, package) pairs of the list, skipping comments and blank lines."""
    pairs = []
    with open(programs_list, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                program, package = line.split()
                pairs.append((program, package))
    return pairs


def installed_packages(setup_script):
    """Every package name the set-up script can install: its package list and
    what it adds to the missing ones by a condition of its own."""
    with open(setup_script, encoding="utf-8") as script:
        text = script.read()
    names = set()
    listed = re.search(r"^packages=\((.*?)^\)", text, re.S | re.M)
    if listed:
        names.update(listed.group(1).split())
    for added in re.findall(r"missing\+=\(([^)]*)\)", text):
        names.update(word for word in added.split() if not word.startswith('"'))
    return names


def main(programs_list, setup_script):
    installed = installed_packages(setup_script)
    missing = [(program, package) for program, package in required_packages(programs_list) if package not in installed]
    for program, package in missing:
        print(f"The tests start {program}, but {setup_script} does not install its package {package}.")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
