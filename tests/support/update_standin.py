"""Loopback HTTPS stand-in of the update server, for the update check and download tests.

Serves the files of --root by their bare names (the latest build number, update packages and
their ".sig" files); any other path answers 404. A name listed in --slow is sent in two halves
with a pause between them, so a test can watch the download's progress.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from https_standin import StandInHandler, serve  # noqa: E402


class UpdateHandler(StandInHandler):
    def do_GET(self):
        name = self.path.lstrip("/")
        path = os.path.join(self.args.root, name)
        if not name or "/" in name or name.startswith(".") or not os.path.isfile(path):
            self.send_bytes(404, b"not found", "text/plain")
            return
        with open(path, "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if name in (self.args.slow or "").split(","):
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            time.sleep(0.3)
            self.wfile.write(body[half:])
        else:
            self.wfile.write(body)
        self.wfile.flush()


def add_arguments(parser):
    parser.add_argument("--root", required=True)
    parser.add_argument("--slow", default="")


if __name__ == "__main__":
    serve(UpdateHandler, add_arguments)
