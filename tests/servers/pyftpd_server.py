"""pyftpdlib on a free port of 127.0.0.1 for the tests and the benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD [--reply-delay MS] [--command-log FILE]
                        [--host ADDR]
Prints "PORT <n>" once listening, then serves until terminated.
--reply-delay holds every reply back MS milliseconds, a stand-in for a round
trip (the server serves one client at a time then, so the sleep is what that
client sees); --command-log appends each command taken and each reply code
given, with the time, one a line; --host listens on another loopback
address than 127.0.0.1, such as ::1.
"""
import logging
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def handler_class(delay, log):
    class Handler(FTPHandler):
        def respond(self, resp, logfun=logging.debug):
            if delay:
                time.sleep(delay)
            FTPHandler.respond(self, resp, logfun)
            if log:
                log.write("%.6f -> %s\n" % (time.monotonic(), resp[:3]))

        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write("%.6f %s\n" % (time.monotonic(), cmd))
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    return Handler


def main():
    root, user, password = sys.argv[1:4]
    options = sys.argv[4:]
    delay = 0.0
    log = None
    host = "127.0.0.1"
    while options:
        name, value = options[0], options[1]
        options = options[2:]
        if name == "--reply-delay":
            delay = float(value) / 1000
        elif name == "--command-log" and value != "-":
            log = open(value, "a", buffering=1)
        elif name == "--host":
            host = value
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elradfmwMT")
    handler = handler_class(delay, log) if delay or log else FTPHandler
    handler.authorizer = authorizer
    handler.banner = "test server ready"
    # A refused password must not stall a test for seconds.
    handler.auth_failed_timeout = 0
    server = FTPServer((host, 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
