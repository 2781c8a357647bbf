#!/usr/bin/python3
"""web/serve.sh and web/serve.py as a person starts them: --help, a wrong port, a port that
is taken; and what serve.py sends: a file's gzip copy, with its own length, to a browser that
takes gzip, the file itself to one that does not, and the file when its copy is older. No
browser and no web build are needed (nothing here gets as far as building).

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


def served(serve_py, failures):
    import gzip
    import http.client
    import importlib.util
    import threading
    spec = importlib.util.spec_from_file_location("serve", serve_py)
    serve = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(serve)
    with tempfile.TemporaryDirectory() as folder:
        body = b"var x = 1;\n" * 1000
        for name, stale in (("a.js", False), ("b.js", True)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(body)
            with open(os.path.join(folder, name + ".gz"), "wb") as f:
                f.write(gzip.compress(body))
            if stale:  # the file changed after its copy was made
                os.utime(os.path.join(folder, name + ".gz"), (1, 1))
        server = serve.make_server(folder)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            for name, accept, packed in (("a.js", "gzip, br", True), ("a.js", "", False), ("b.js", "gzip", False)):
                c = http.client.HTTPConnection("127.0.0.1", server.server_address[1], timeout=10)
                c.request("GET", "/" + name, headers={"Accept-Encoding": accept} if accept else {})
                r = c.getresponse()
                data = r.read()
                got = (r.getheader("Content-Encoding"), r.getheader("Content-Type"),
                       gzip.decompress(data) if packed else data, r.getheader("X-Decoded-Length"))
                want = ("gzip" if packed else None, "text/javascript", body, str(len(body)) if packed else None)
                if got[:2] != want[:2] or got[2] != body or got[3] != want[3]:
                    failures.append(f"{name} with Accept-Encoding {accept!r}: {got[0]}, {got[1]}, "
                                    f"{len(data)} bytes, X-Decoded-Length {got[3]}")
                c.close()
        finally:
            server.shutdown()
            server.server_close()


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
    served(serve_py, failures)
    for line in failures:
        print(f"FAIL: {line}")
    if not failures:
        print("PASS: serve.sh --help and -h give the usage; a wrong port gives a line and the usage, "
              "status 2; a taken port gives one line, status 1; serve.py sends the gzip copy with "
              "its length to a browser that takes gzip, the file to one that does not or when the "
              "copy is older")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
