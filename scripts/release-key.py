#!/usr/bin/env python3
"""Prints release public keys as uncompressed P-256 points in hex, joined by commas.

Each argument is a file holding a PEM public key (SubjectPublicKeyInfo) or the point
itself as 130 hexadecimal digits. Anything else is an error, so a build never carries
a key it cannot use.
"""
import base64
import re
import sys

# SubjectPublicKeyInfo of a P-256 key: this header, then the 65-byte point.
SPKI_P256 = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200")


def point(path):
    text = open(path, encoding="ascii").read().strip()
    m = re.fullmatch(r"-----BEGIN PUBLIC KEY-----\s+([A-Za-z0-9+/=\s]+?)\s*-----END PUBLIC KEY-----", text)
    if m:
        der = base64.b64decode("".join(m.group(1).split()), validate=True)
        if len(der) != len(SPKI_P256) + 65 or not der.startswith(SPKI_P256):
            raise ValueError("not a P-256 public key")
        raw = der[len(SPKI_P256):]
    elif re.fullmatch(r"[0-9a-fA-F]{130}", text):
        raw = bytes.fromhex(text)
    else:
        raise ValueError("neither a PEM public key nor a point in hex")
    if raw[0] != 4:
        raise ValueError("not an uncompressed point")
    return raw.hex()


def main(paths):
    if not paths:
        sys.exit("release-key.py: no key given")
    out = []
    for p in paths:
        try:
            out.append(point(p))
        except (OSError, ValueError) as e:
            sys.exit(f"release key {p}: {e}")
    print(",".join(out))


if __name__ == "__main__":
    main(sys.argv[1:])
