"""Signed manifests of the update server's programs, made without the client's code.

A manifest names a program's role, version, size and SHA-256 and carries an Ed25519
signature over those lines (RFC 8032, written out here on the standard library's integers):

    velmor-manifest 1
    role <updater|installer>
    version <dotted numbers>
    size <bytes>
    sha256 <64 hex digits>
    signature <128 hex digits, over every byte before this line>
"""

import base64
import hashlib
import os

KEY_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "update_key")

# Curve25519 in twisted Edwards form, extended coordinates (RFC 8032, section 5.1).
_P = 2 ** 255 - 19
_L = 2 ** 252 + 27742317777372353535851937790883648493
_D = -121665 * pow(121666, _P - 2, _P) % _P


def _recover_x(y, sign):
    x2 = (y * y - 1) * pow(_D * y * y + 1, _P - 2, _P)
    x = pow(x2, (_P + 3) // 8, _P)
    if (x * x - x2) % _P != 0:
        x = x * pow(2, (_P - 1) // 4, _P) % _P
    if x & 1 != sign:
        x = _P - x
    return x


_GY = 4 * pow(5, _P - 2, _P) % _P
_G = (_recover_x(_GY, 0), _GY, 1, _recover_x(_GY, 0) * _GY % _P)


def _add(a, b):
    x1, y1, z1, t1 = a
    x2, y2, z2, t2 = b
    aa = (y1 - x1) * (y2 - x2) % _P
    bb = (y1 + x1) * (y2 + x2) % _P
    cc = 2 * t1 * t2 * _D % _P
    dd = 2 * z1 * z2 % _P
    e, f, g, h = bb - aa, dd - cc, dd + cc, bb + aa
    return (e * f % _P, g * h % _P, f * g % _P, e * h % _P)


def _mul(s, point):
    result = (0, 1, 1, 0)
    while s:
        if s & 1:
            result = _add(result, point)
        point = _add(point, point)
        s >>= 1
    return result


def _encode(point):
    x, y, z, _ = point
    zi = pow(z, _P - 2, _P)
    x, y = x * zi % _P, y * zi % _P
    return (y | ((x & 1) << 255)).to_bytes(32, "little")


def _expand(seed):
    h = hashlib.sha512(seed).digest()
    a = int.from_bytes(h[:32], "little")
    a &= (1 << 254) - 8
    a |= 1 << 254
    return a, h[32:]


def public_key(seed):
    """The 32-byte public key of a 32-byte private seed."""
    return _encode(_mul(_expand(seed)[0], _G))


def sign(seed, message):
    """The 64-byte Ed25519 signature of `message` under the private seed."""
    a, prefix = _expand(seed)
    public = _encode(_mul(a, _G))
    r = int.from_bytes(hashlib.sha512(prefix + message).digest(), "little") % _L
    big_r = _encode(_mul(r, _G))
    k = int.from_bytes(hashlib.sha512(big_r + public + message).digest(), "little") % _L
    return big_r + ((r + k * a) % _L).to_bytes(32, "little")


def read_seed(path=None):
    """The seed of a PKCS #8 PEM Ed25519 private key (the test key by default)."""
    with open(path or os.path.join(KEY_DIR, "private.pem"), encoding="ascii") as f:
        body = "".join(line.strip() for line in f if "-----" not in line)
    der = base64.b64decode(body)
    # SEQUENCE { version 0, AlgorithmIdentifier { 1.3.101.112 }, OCTET STRING { OCTET STRING seed } }
    prefix = bytes.fromhex("302e020100300506032b657004220420")
    if len(der) != 48 or not der.startswith(prefix):
        raise ValueError("not an Ed25519 private key")
    return der[len(prefix):]


def manifest(data, role, version, seed=None):
    """The signed manifest of a program's bytes."""
    body = ("velmor-manifest 1\nrole %s\nversion %s\nsize %d\nsha256 %s\n"
            % (role, version, len(data), hashlib.sha256(data).hexdigest())).encode("utf-8")
    signature = sign(seed if seed is not None else read_seed(), body)
    return body + b"signature " + signature.hex().encode("ascii") + b"\n"
