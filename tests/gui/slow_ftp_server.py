"""A slow FTP server on 127.0.0.1 for the tests of stopping an upload, on a free port.

Usage: slow_ftp_server.py ROOT USER PASSWORD
Receives files at 32 KiB a second; says on standard error "starting FTP server on
127.0.0.1:PORT" and serves ROOT to USER until stopped.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
dtp = ThrottledDTPHandler
dtp.read_limit = 32 * 1024
handler = FTPHandler
handler.authorizer = authorizer
handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
sys.stderr.write("starting FTP server on 127.0.0.1:%d\n" % server.address[1])
sys.stderr.flush()
server.serve_forever()
