#!/usr/bin/env python3
"""A loopback HTTP server that writes the path of every request it gets, one a line, to a log.

Usage: counting_http_server.py <request log> <port file>
The port it listens on is written to the port file once it listens.
"""
import http.server
import sys


def main():
    log, portfile = sys.argv[1], sys.argv[2]

    class Counting(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(log, "a") as out:
                out.write(self.path + "\n")
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Counting)
    with open(portfile + ".part", "w") as out:
        out.write(str(server.server_port))
    import os
    os.replace(portfile + ".part", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
