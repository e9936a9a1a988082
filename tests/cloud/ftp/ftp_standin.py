#!/usr/bin/python3
"""pyftpdlib on a free loopback port for the FTP client tests.

Prints "PORT <n>" once listening, then one "CMD <line>" per command received (PASS included:
the tests compare the exact command sequences). Options:
  --root DIR       home folder of user "alice" (password "secret") and of anonymous
  --password PW    alice's password instead of "secret"
  --readonly SUB   a folder under the root where alice may list and read only
  --fail-feat N    answer the first N FEAT commands with 500
  --tls CERT KEY   explicit TLS (AUTH TLS), required on the control and data connections
  --tls-optional   with --tls: TLS offered but not required (a client may stay in plain text)
  --port N         listen on port N (a server started again where it was) instead of a free one
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class PatientDataHandler(TLS_DTPHandler):
    """A protected data connection that may begin its TLS handshake before the transfer command.

    libcurl starts the handshake as soon as the data connection is open and sends LIST, RETR or
    STOR after it; pyftpdlib takes a data connection that is readable before its command for a
    closed one and resets it, so every protected transfer of libcurl failed.
    """

    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        if not self.receive and not self._initialized:
            # Idle until the transfer command arrives on the control connection.
            return False
        return self.receive


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--readonly", default=None)
    parser.add_argument("--fail-feat", type=int, default=0)
    parser.add_argument("--tls", nargs=2, default=None)
    parser.add_argument("--tls-optional", action="store_true")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user("alice", args.password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root)
    if args.readonly:
        os.makedirs(os.path.join(args.root, args.readonly), exist_ok=True)
        authorizer.override_perm("alice", args.root + "/" + args.readonly, "elr", recursive=True)

    failures = {"feat": args.fail_feat}

    base = TLS_FTPHandler if args.tls else FTPHandler

    class LoggingHandler(base):
        def pre_process_command(self, line, cmd, arg):
            sys.stdout.write("CMD " + line + "\n")
            sys.stdout.flush()
            if cmd == "FEAT" and failures["feat"] > 0:
                failures["feat"] -= 1
                self.respond("500 FEAT refused for the test.")
                return
            return super().pre_process_command(line, cmd, arg)

    if args.tls:
        LoggingHandler.dtp_handler = PatientDataHandler
    LoggingHandler.authorizer = authorizer
    LoggingHandler.passive_ports = None
    LoggingHandler.auth_failed_timeout = 0
    if args.tls:
        LoggingHandler.certfile = args.tls[0]
        LoggingHandler.keyfile = args.tls[1]
        LoggingHandler.tls_control_required = not args.tls_optional
        LoggingHandler.tls_data_required = not args.tls_optional
    server = FTPServer(("127.0.0.1", args.port), LoggingHandler)
    server.max_cons = 256
    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    server.serve_forever()


if __name__ == "__main__":
    main()
