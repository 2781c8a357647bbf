#!/usr/bin/env python3
"""Mutation testing by hand: do the tests fail when the behaviour they guard breaks?

    scripts/mutation/mutate.py [--only REGEX] [--work DIR] [-j N] [--all] [LIST]

LIST (default scripts/mutation/mutations.txt) holds small edits of the sources, each the
kind of slip a reviewer fears (a bound off by one, a test left out, a flag never set).
The tracked tree as it stands in the checkout (uncommitted changes included) is copied to
a scratch folder (--work, default $TMPDIR/vgaplayer-mutate; kept from run to run, so its
build is incremental) and built there once. Then each edit in turn is made in the copy,
the copy is built, the edit's tests are run with ctest, and the edit is undone. An edit
that no test catches has survived: a regression of that kind would pass the suite.

It is a tool to run, not a test: nothing runs it in the suite or in CI. The whole list
takes some 20 minutes on 4 cores once the copy is built, a few seconds an edit of the core
(`--only` picks some by name). At the end it prints a
table, also written to WORK/report.txt, and exits with status 1 when an edit survived, 2
when the list or the tree is at fault (an edit whose text is not in its file once, an edit
that does not build, or tests that fail before any edit). WORK/logs/NAME.log keeps each
edit's build and test output.

An entry of the list, one blank line or more between entries; lines beginning with # are
comments:

    [copy-row-width]
    file: flic/decode_copy.cpp
    find: const uint32_t row = left < width ? left : width;
    replace: const uint32_t row = width;
    tests: -L core
    why: a copy shorter than the picture fills its last row whole

find is text that must occur exactly once in the file; replace takes its place. In both,
\\n stands for a line break and \\\\ for a backslash. tests are ctest's arguments that pick
the tests to run (-L LABEL, -R REGEX, -LE ...; shell quoting); without them, the host
suite: -LE '^(dos|web|release)$'. The labels of the suite: core (the core and the host
platform, in-process, both decoder ways), player (the loop, the presentation and the
viewer's session on a scripted clock), display, tools, dos, web, release. why says what
the edit breaks, for the report.

Options:
    --only REGEX   only the edits whose name matches
    --work DIR     the scratch folder
    -j N           build jobs and tests at once (default 4)
    --all          run all of an edit's tests (default: stop at the first that fails)
    --timeout S    seconds a test may take under an edit before it counts as failed
                   (default 120: an edit may make a loop endless)
    --no-baseline  skip the run of every edit's tests on the unchanged tree
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_TESTS = "-LE '^(dos|web|release)$'"


@dataclass
class Edit:
    name: str
    line: int
    file: str = ""
    find: str = ""
    replace: str = ""
    tests: str = DEFAULT_TESTS
    why: str = ""
    # What happened: killed, survived, stale (the text is not in the file once),
    # unbuilt (the edit does not build).
    outcome: str = ""
    caught_by: list = field(default_factory=list)
    seconds: float = 0.0


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in "n\\":
            out.append("\n" if text[i + 1] == "n" else "\\")
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_list(path):
    edits, current = [], None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            header = re.fullmatch(r"\[([A-Za-z0-9_.-]+)\]\s*", line)
            if header:
                current = Edit(header.group(1), number)
                edits.append(current)
                continue
            key, sep, value = line.partition(":")
            key = key.strip()
            if current is None or not sep or key not in ("file", "find", "replace", "tests", "why"):
                sys.exit(f"{path}:{number}: expected [name] or file:, find:, replace:, tests:, why:")
            value = value[1:] if value.startswith(" ") else value
            if key in ("find", "replace"):
                value = unescape(value)
            setattr(current, key, value)
    names = set()
    for e in edits:
        if not e.file or not e.find:
            sys.exit(f"{path}:{e.line}: [{e.name}] needs file: and find:")
        if e.name in names:
            sys.exit(f"{path}:{e.line}: [{e.name}] is named twice")
        names.add(e.name)
    return edits


def run(cmd, log, cwd=None):
    log.write(f"$ {' '.join(shlex.quote(c) for c in cmd)}\n")
    log.flush()
    return subprocess.run(cmd, cwd=cwd, stdout=log, stderr=subprocess.STDOUT).returncode


def tracked_files():
    out = subprocess.run(
        ["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, stdout=subprocess.PIPE).stdout
    return [p for p in out.decode().split("\0") if p and os.path.isfile(os.path.join(ROOT, p))]


def sync_tree(src):
    """The scratch copy made equal to the checkout; unchanged files keep their times."""
    wanted = set(tracked_files())
    for rel in wanted:
        a, b = os.path.join(ROOT, rel), os.path.join(src, rel)
        with open(a, "rb") as f:
            data = f.read()
        if os.path.isfile(b):
            with open(b, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(b), exist_ok=True)
        shutil.copy2(a, b)
    for dirpath, dirnames, filenames in os.walk(src):
        rel_dir = os.path.relpath(dirpath, src)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d != "build"]
        for name in filenames:
            rel = os.path.normpath(os.path.join(rel_dir, name))
            if rel not in wanted:
                os.remove(os.path.join(dirpath, name))


def failed_tests(output):
    """The names ctest lists under 'The following tests FAILED:'."""
    names, listing = [], False
    for line in output.splitlines():
        if line.startswith("The following tests FAILED:"):
            listing = True
            continue
        if listing:
            m = re.match(r"\s+\d+ - (.*) \(([^()]*)\)\s*$", line)
            if not m:
                break
            name = m.group(1).split("  #")[0].strip()  # without "# GetParam() = ..."
            names.append(name if m.group(2) == "Failed" else f"{name} ({m.group(2)})")
    return names


def ctest(build, tests, args, log):
    cmd = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--timeout", str(args.timeout),
           "--no-tests=error"] + shlex.split(tests)
    if not args.all:
        cmd.append("--stop-on-failure")
    log.write(f"$ {' '.join(shlex.quote(c) for c in cmd)}\n")
    log.flush()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    log.write(proc.stdout)
    return proc.returncode, failed_tests(proc.stdout)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("list", nargs="?", default=os.path.join(ROOT, "scripts/mutation/mutations.txt"))
    parser.add_argument("--only")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vgaplayer-mutate"))
    parser.add_argument("-j", dest="jobs", type=int, default=4)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--no-baseline", action="store_true")
    parser.add_argument("-h", "--help", action="store_true")
    args = parser.parse_args()
    if args.help:
        print(__doc__.strip())
        return 0

    edits = read_list(args.list)
    if args.only:
        edits = [e for e in edits if re.search(args.only, e.name)]
    if not edits:
        sys.exit("no edit to make")

    work = os.path.abspath(args.work)
    src, build, logs = os.path.join(work, "src"), os.path.join(work, "src", "build"), os.path.join(work, "logs")
    os.makedirs(src, exist_ok=True)
    os.makedirs(logs, exist_ok=True)
    print(f"== scratch copy in {src}")
    sync_tree(src)

    with open(os.path.join(logs, "_baseline.log"), "w") as log:
        print("== building the unchanged copy")
        # Warnings are not errors here: an edit that only draws a warning is still tried.
        if run(["cmake", "--preset", "default", "-DWARNINGS_AS_ERRORS=OFF"], log, cwd=src) or \
                run(["cmake", "--build", build, "-j", str(args.jobs)], log):
            print(f"the unchanged copy does not build: {log.name}")
            return 2
        if not args.no_baseline:
            for tests in sorted({e.tests for e in edits}):
                print(f"== the unchanged tree's tests: {tests}")
                rc, failed = ctest(build, tests, args, log)
                if rc:
                    print(f"they fail before any edit ({', '.join(failed) or 'see the log'}): {log.name}")
                    return 2

    try:
        for n, e in enumerate(edits, 1):
            start = time.time()
            path = os.path.join(src, e.file)
            with open(os.path.join(logs, f"{e.name}.log"), "w") as log:
                try:
                    with open(path, encoding="utf-8") as f:
                        original = f.read()
                except FileNotFoundError:
                    original = None
                if original is None or original.count(e.find) != 1:
                    e.outcome = "stale"
                    found = 0 if original is None else original.count(e.find)
                    log.write(f"the text is in {e.file} {found} times, not once\n")
                else:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(original.replace(e.find, e.replace))
                    try:
                        if run(["cmake", "--build", build, "-j", str(args.jobs)], log):
                            e.outcome = "unbuilt"
                        else:
                            rc, e.caught_by = ctest(build, e.tests, args, log)
                            e.outcome = "killed" if rc else "survived"
                    finally:
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(original)
            e.seconds = time.time() - start
            caught = ", ".join(e.caught_by[:3]) + (" ..." if len(e.caught_by) > 3 else "")
            print(f"[{n}/{len(edits)}] {e.name}: {e.outcome} {caught} ({e.seconds:.0f} s)", flush=True)
    finally:
        # The copy is left unchanged, built again for the next run.
        with open(os.path.join(logs, "_restore.log"), "w") as log:
            run(["cmake", "--build", build, "-j", str(args.jobs)], log)

    width = max(len(e.name) for e in edits)
    lines = [f"{'edit':<{width}}  outcome   caught by"]
    for e in edits:
        lines.append(f"{e.name:<{width}}  {e.outcome:<8}  {', '.join(e.caught_by) or '-'}")
    survivors = [e for e in edits if e.outcome == "survived"]
    faulty = [e for e in edits if e.outcome in ("stale", "unbuilt")]
    if survivors:
        lines.append("")
        lines.append("survived (no test failed):")
        lines += [f"  {e.name} ({e.file}): {e.why}" for e in survivors]
    if faulty:
        lines.append("")
        lines.append("not tried (fix the list):")
        lines += [f"  {e.name} ({e.file}): {e.outcome}" for e in faulty]
    killed = sum(e.outcome == "killed" for e in edits)
    lines.append("")
    lines.append(f"{killed} of {len(edits)} edits caught")
    report = "\n".join(lines) + "\n"
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write(report)
    print()
    print(report, end="")
    if faulty:
        return 2
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
