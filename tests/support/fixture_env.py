"""A loopback fixture server and a settings file that points at it, for the
benchmarks and the screenshot script."""
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ZARD = "fixtures/qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed.json"
HOST_KEYS = ("qq_api", "qq_key_fallback", "qq_stream", "qq_picture", "qq_page",
             "qq_gateway", "version_primary", "version_backup")


def qq_routes(delay_ms=0):
    """A QQ Music hit (the recorded zard answer), its cover and its page."""
    return [
        {"path": "/base/fcgi-bin/fcg_musicexpress.fcg", "delay_ms": delay_ms,
         "body_file": "fixtures/qq-musicexpress-2017-unwrapped.json"},
        {"path": "/soso/fcgi-bin/client_search_cp", "delay_ms": delay_ms,
         "body_file": ZARD},
        {"path": "/music/photo_new/T002R500x500M000002I5ewH2gtM7o.jpg",
         "headers": [["Content-Type", "image/png"]],
         "body_file": "fixtures/cover.png"},
        {"path": "/v8/playsong.html", "headers": [["Content-Type", "text/html; charset=utf-8"]],
         "body": "<html><body style='font-family:sans-serif;background:#f4f7fb'>"
                 "<h2>Hypnosis</h2><p>ZARD (ザード) · Mind Games</p>"
                 "<p>QQ音乐 播放页（本地测试页）</p></body></html>"},
    ]


class FixtureServer:
    def __init__(self, routes, extra_settings=None):
        self.dir = tempfile.TemporaryDirectory()
        routes_path = os.path.join(self.dir.name, "routes.json")
        with open(routes_path, "w") as f:
            json.dump(routes, f)
        self.log = os.path.join(self.dir.name, "log.jsonl")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests/support/loopback_server.py"),
             "--routes", routes_path, "--log", self.log,
             "--cert-dir", os.path.join(tempfile.gettempdir(), "ambertide-test-ca"),
             "--base-dir", os.path.join(ROOT, "tests")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        info = json.loads(self.process.stdout.readline())
        self.host = "127.0.0.1:%d" % info["port"]
        self.ca = info["ca"]
        sections = {"hosts": {k: self.host for k in HOST_KEYS},
                    "tls": {"ca_bundle": self.ca}}
        for section, values in (extra_settings or {}).items():
            sections.setdefault(section, {}).update(values)
        self.config = os.path.join(self.dir.name, "ambertide.ini")
        with open(self.config, "w") as f:
            for section, values in sections.items():
                f.write("[%s]\n" % section)
                for key, value in values.items():
                    f.write("%s = %s\n" % (key, value))

    def requests(self):
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def close(self):
        self.process.stdin.close()
        self.process.wait()
        self.dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
