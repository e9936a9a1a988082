"""Loopback HTTPS stand-in base for tests.

A threading HTTP/1.1 server on 127.0.0.1 with a free port and a certificate made by the test's
throw-away certificate authority. It prints "PORT <n>" on standard output once it listens, so the
test that started it knows where to connect; the test ends it. The TLS handshake runs on the
connection's own thread, so a client that gives up during the handshake never blocks the others.

A stand-in subclasses StandInHandler and calls serve(); see ews_standin.py.
"""

import argparse
import http.server
import socket
import ssl
import sys


class StandInHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out in two writes: without this the body waits for the client's
        # delayed acknowledgement of the headers on every kept-alive request.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):
        sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

    @property
    def args(self):
        return self.server.args

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_bytes(self, status, body, content_type="text/xml; charset=utf-8", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()


class _TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        request = self.tls.wrap_socket(request, server_side=True)
        try:
            super().finish_request(request, client_address)
        finally:
            try:
                request.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or hang up are part of the tests.
        sys.stderr.write("connection from %s ended with an error\n" % (client_address,))


def serve(handler_class, add_arguments=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args()
    server = _TlsServer(("127.0.0.1", 0), handler_class)
    server.args = args
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(args.cert, args.key)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
