#!/usr/bin/env python3
"""Writes a dpkg status file of the smallest Debian system this machine's apt lists
describe: the packages of priority required (and the essential ones) with what they
depend on, each marked installed. `apt-get --simulate -o Dir::State::status=FILE install
./PACKAGE.deb` then lists everything a package would bring onto a new system, whatever
this machine has installed already.

    minimal_debian.py STATUS_FILE

Status 77 when apt's lists are empty (apt-get update has not been run).
"""
import re
import subprocess
import sys


def field(stanza, name):
    m = re.search(rf"^{name}: (.*(?:\n .*)*)", stanza, re.M)
    return m.group(1).replace("\n", " ") if m else ""


def main():
    avail = subprocess.run(["apt-cache", "dumpavail"], capture_output=True, text=True,
                           check=True).stdout
    stanzas = {}
    for s in avail.split("\n\n"):
        m = re.search(r"^Package: (\S+)", s, re.M)
        if m and m.group(1) not in stanzas:
            stanzas[m.group(1)] = s.strip("\n")
    if not stanzas:
        print("SKIP: apt's lists are empty (apt-get update)")
        return 77
    provider = {}
    for name, s in stanzas.items():
        for virtual in field(s, "Provides").split(","):
            virtual = virtual.strip().split(" ")[0]
            if virtual:
                provider.setdefault(virtual, name)
    todo = [n for n, s in stanzas.items()
            if field(s, "Priority") == "required" or field(s, "Essential") == "yes"]
    system = set()
    while todo:
        name = todo.pop()
        if name in system:
            continue
        system.add(name)
        depends = field(stanzas[name], "Pre-Depends") + "," + field(stanzas[name], "Depends")
        for dep in depends.split(","):
            # The first of the alternatives that exists, as apt takes it.
            for alt in (a.strip().split(" ")[0].split(":")[0] for a in dep.split("|")):
                if alt in stanzas or alt in provider:
                    todo.append(alt if alt in stanzas else provider[alt])
                    break
    with open(sys.argv[1], "w") as out:
        for name in sorted(system):
            out.write(re.sub(r"^(Package: .*)$", r"\1\nStatus: install ok installed",
                             stanzas[name], count=1, flags=re.M) + "\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
