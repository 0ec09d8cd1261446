"""The bundled demo FTP server: pyftpdlib on a free port of 127.0.0.1.

Usage: demo_ftp_server.py ROOT [CERTFILE KEYFILE]
Anonymous users may read everything and write into /incoming only; the user
"demo" (password "demo") may read and write everywhere. Given a certificate
and its key (PEM), it speaks FTP over TLS (AUTH TLS) and refuses logons and
data connections in clear. Prints "PORT <n>" once listening, then serves
until terminated.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("demo", "demo", root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elr")
    incoming = os.path.join(root, "incoming")
    os.makedirs(incoming, exist_ok=True)
    authorizer.override_perm("anonymous", incoming, perm="elrw", recursive=True)
    if len(sys.argv) > 3:
        handler = TLS_FTPHandler
        handler.certfile = sys.argv[2]
        handler.keyfile = sys.argv[3]
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "Tessivane demo server ready"
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
