"""An FTPS server (explicit TLS) on 127.0.0.1 for the upload tests, on a free port.

Usage: ftps_server.py ROOT USER PASSWORD CERTDIR
Makes a self-signed certificate for 127.0.0.1 in CERTDIR (cert.pem, key.pem) and writes its
SHA-1 fingerprint (XX:XX:..., as lftp shows it) into CERTDIR/fingerprint, then says on standard error
"starting FTP server on 127.0.0.1:PORT" and serves ROOT to USER until stopped.
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, certdir = sys.argv[1:5]
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
now = datetime.datetime.now(datetime.timezone.utc)
cert = (
    x509.CertificateBuilder()
    .subject_name(name)
    .issuer_name(name)
    .public_key(key.public_key())
    .serial_number(x509.random_serial_number())
    .not_valid_before(now - datetime.timedelta(days=1))
    .not_valid_after(now + datetime.timedelta(days=30))
    .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
    .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
    .sign(key, hashes.SHA256())
)
os.makedirs(certdir, exist_ok=True)
with open(os.path.join(certdir, "cert.pem"), "wb") as f:
    f.write(cert.public_bytes(serialization.Encoding.PEM))
with open(os.path.join(certdir, "key.pem"), "wb") as f:
    f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()))
with open(os.path.join(certdir, "fingerprint"), "w") as f:
    f.write(":".join("%02X" % b for b in cert.fingerprint(hashes.SHA1())))

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
handler = TLS_FTPHandler
handler.certfile = os.path.join(certdir, "cert.pem")
handler.keyfile = os.path.join(certdir, "key.pem")
handler.authorizer = authorizer
handler.tls_control_required = True
handler.tls_data_required = True
server = FTPServer(("127.0.0.1", 0), handler)
sys.stderr.write("starting FTP server on 127.0.0.1:%d\n" % server.address[1])
sys.stderr.flush()
server.serve_forever()
