#!/usr/bin/env python3
"""Starts the real service on the Bible answers and reads them as another program would:
the repository listing and a raw Bible file through Python's own HTTP and JSON."""
import json
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

service, bible_dir = sys.argv[1], sys.argv[2]
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
base = f"http://127.0.0.1:{port}/functions/v1"

with tempfile.TemporaryDirectory() as data:
    proc = subprocess.Popen([service, "--data", data, "--port", str(port), "--quiet", "--bible-dir", bible_dir],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                urllib.request.urlopen(base + "/bible/api/available_translations.json", timeout=2).read()
                break
            except OSError:
                time.sleep(0.1)
        listing = json.load(urllib.request.urlopen(base + "/bible-repo/api/repos/velquora/bibles/contents/json?ref=master"))
        names = [e["name"] for e in listing if e["type"] == "file"]
        assert names == ["en_kjv.json", "en_web.json", "es_rv1909.json"], names
        with urllib.request.urlopen(base + "/bible-repo/raw/velquora/bibles/master/json/en_kjv.json") as r:
            assert r.headers["ETag"], "no ETag"
            books = json.loads(r.read().decode("utf-8"))
        assert len(books) == 66 and books[42]["book"] == "John", books[42].get("book")
        assert books[42]["chapters"][2][15].startswith("For God so loved the world"), books[42]["chapters"][2][15]
        assert sum(len(c) for b in books for c in b["chapters"]) == 31102
        try:
            urllib.request.urlopen(base + "/bible-repo/raw/velquora/bibles/master/json/..%2Fcontents.json")
            raise AssertionError("escaped path served")
        except urllib.error.HTTPError as e:
            assert e.code == 404, e.code
        print("ok: listing and en_kjv.json read by Python")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
