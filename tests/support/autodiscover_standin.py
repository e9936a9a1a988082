"""Exchange autodiscover stand-in for tests, built on https_standin.py.

Answers POST and GET by the request's Host (without port) and path, as the JSON file given with
--routes says: {"host path" or "host": {"status": n, "body": text, "location": url,
"challenge": true}}. With "challenge" a request without Authorization gets 401 and
"WWW-Authenticate: Basic"; one with it gets the route's answer. Unknown routes answer 404.
Every request is appended to the --record file as one line: method, host, path and the
Authorization scheme ("-" without one). With --plain it answers plain HTTP instead (the redirect
probe's side), still printing "PORT <n>"; --cert and --key are then not used.
"""

import argparse
import http.server
import json
import sys

import https_standin


class AutodiscoverHandler(https_standin.StandInHandler):
    def answer(self):
        self.read_body()
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0].lower()
        authorization = self.headers.get("Authorization") or ""
        scheme = authorization.split(" ", 1)[0] if authorization else "-"
        with open(self.args.record, "a", encoding="utf-8") as record:
            record.write("%s %s %s %s\n" % (self.command, host, self.path, scheme))
        with open(self.args.routes, encoding="utf-8") as routes_file:
            routes = json.load(routes_file)
        route = routes.get(host + " " + self.path) or routes.get(host)
        if route is None:
            self.send_bytes(404, b"", content_type=None)
            return
        if route.get("challenge") and not authorization:
            self.send_bytes(401, b"", content_type=None, headers=[("WWW-Authenticate", 'Basic realm="mail"')])
            return
        headers = []
        if route.get("location"):
            headers.append(("Location", route["location"]))
        self.send_bytes(route.get("status", 200), route.get("body", "").encode("utf-8"), headers=headers)

    do_POST = answer
    do_GET = answer


def arguments(parser):
    parser.add_argument("--routes", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--plain", action="store_true")


def serve_plain():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    arguments(parser)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), AutodiscoverHandler)
    server.daemon_threads = True
    server.args = parser.parse_args()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if "--plain" in sys.argv:
        serve_plain()
    else:
        https_standin.serve(AutodiscoverHandler, arguments)
