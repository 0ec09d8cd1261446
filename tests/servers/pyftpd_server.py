"""pyftpdlib on a free port of 127.0.0.1 for the tests and the benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD [--reply-delay MS] [--command-log FILE] [--max-cons N]
                        [--tls CERTFILE KEYFILE [--tls-required] [--cut-data-after BYTES]]
                        [--host ADDR] [--byte-names]
Prints "PORT <n>" once listening, then serves until terminated.
--reply-delay holds every reply back MS milliseconds, a stand-in for a round
trip (each client on a thread of its own then, so that the sleep holds only
the client it answers); --command-log appends each command taken and each reply code
given, with the time, one a line. --tls serves FTP over TLS (AUTH TLS) with
that certificate and key; --tls-required refuses logons and data connections
in clear; --max-cons greets connections past N with 421; --cut-data-after drops each TLS data connection after about BYTES
sent, without the TLS close, as a broken link or an attacker would; --host
listens on another loopback address than 127.0.0.1, such as ::1; --byte-names
serves names that are not UTF-8 as their own bytes, in listings and commands
alike (without it they are listed with "?" for each byte that does not read).
"""
import logging
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer


def handler_class(base, delay, log):
    class Handler(base):
        def respond(self, resp, logfun=logging.debug):
            if delay:
                time.sleep(delay)
            base.respond(self, resp, logfun)
            if log:
                log.write("%.6f -> %s\n" % (time.monotonic(), resp[:3]))

        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write("%.6f %s\n" % (time.monotonic(), cmd))
            return base.pre_process_command(self, line, cmd, arg)

    return Handler


def cutting_dtp_handler(cut):
    import socket

    from pyftpdlib.handlers import TLS_DTPHandler

    class CuttingDTPHandler(TLS_DTPHandler):
        sent_so_far = 0

        def send(self, data):
            if self.sent_so_far >= cut:
                # Straight to the TCP socket, past TLS: no close-notify goes out.
                socket.socket.shutdown(self.socket, socket.SHUT_RDWR)
                self.handle_close()
                return 0
            n = TLS_DTPHandler.send(self, data)
            self.sent_so_far += n or 0
            return n

    return CuttingDTPHandler


def main():
    root, user, password = sys.argv[1:4]
    options = sys.argv[4:]
    delay = 0.0
    log = None
    tls = None
    tls_required = False
    cut = 0
    host = "127.0.0.1"
    byte_names = False
    max_cons = 0
    while options:
        name = options[0]
        if name == "--byte-names":
            byte_names = True
            options = options[1:]
            continue
        if name == "--tls-required":
            tls_required = True
            options = options[1:]
            continue
        if name == "--tls":
            tls = (options[1], options[2])
            options = options[3:]
            continue
        value = options[1]
        options = options[2:]
        if name == "--reply-delay":
            delay = float(value) / 1000
        elif name == "--cut-data-after":
            cut = int(value)
        elif name == "--command-log" and value != "-":
            log = open(value, "a", buffering=1)
        elif name == "--host":
            host = value
        elif name == "--max-cons":
            # More connections than this are greeted with 421 and closed.
            max_cons = int(value)
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elradfmwMT")
    base = FTPHandler
    if tls:
        from pyftpdlib.handlers import TLS_FTPHandler

        base = TLS_FTPHandler
        base.certfile, base.keyfile = tls
        base.tls_control_required = tls_required
        base.tls_data_required = tls_required
        if cut:
            base.dtp_handler = cutting_dtp_handler(cut)
    if byte_names:
        base.unicode_errors = "surrogateescape"
    handler = handler_class(base, delay, log) if delay or log else base
    handler.authorizer = authorizer
    handler.banner = "test server ready"
    # A refused password must not stall a test for seconds.
    handler.auth_failed_timeout = 0
    # A held-back reply holds only its own client: with several connections
    # each has a thread of its own, as with a real round trip.
    server = (ThreadedFTPServer if delay else FTPServer)((host, 0), handler)
    if max_cons:
        server.max_cons = max_cons
        server.max_cons_per_ip = max_cons
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
