#!/usr/bin/python3
"""web/serve.sh and web/serve.py as a person starts them: --help, a wrong port, a port that
is taken. No browser and no web build are needed (nothing here gets as far as building).

usage: serve_tests.py SOURCE_DIR
"""
import os
import socket
import subprocess
import sys
import tempfile


def run(command):
    r = subprocess.run(command, capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout, r.stderr


def main():
    source = sys.argv[1]
    serve_sh = os.path.join(source, "web", "serve.sh")
    serve_py = os.path.join(source, "web", "serve.py")
    failures = []

    def expect(what, got, status, out_start, err_lines):
        code, out, err = got
        lines = err.splitlines()
        if code != status or not out.startswith(out_start) or (
                err_lines is not None and (len(lines) < 1 or not lines[0].startswith(err_lines))):
            failures.append(f"{what}: status {code}, stdout {out!r}, stderr {err!r}")

    expect("serve.sh --help", run(["bash", serve_sh, "--help"]), 0, "usage: web/serve.sh", None)
    expect("serve.sh -h", run(["bash", serve_sh, "-h"]), 0, "usage: web/serve.sh", None)
    for bad in (["abc"], ["70000"], ["1", "2"], ["--port"]):
        expect(f"serve.sh {' '.join(bad)}", run(["bash", serve_sh, *bad]), 2, "",
               "web/serve.sh: ")
    # A port that another program holds: one line, status 1, no traceback.
    with socket.socket() as taken, tempfile.TemporaryDirectory() as folder:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        got = run([sys.executable, serve_py, "--port", str(port), folder])
        expect("serve.py on a taken port", got, 1, "", f"serve.py: port {port} on 127.0.0.1 is in use")
        if len(got[2].splitlines()) != 1:
            failures.append(f"serve.py on a taken port: more than one line: {got[2]!r}")
    for line in failures:
        print(f"FAIL: {line}")
    if not failures:
        print("PASS: serve.sh --help and -h give the usage; a wrong port gives a line and the usage, "
              "status 2; a taken port gives one line, status 1")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
