#!/usr/bin/env python3
"""Signs a release catalog for the launcher with an Ed25519 private key.

  sign_catalog.py sign KEY.pem CATALOG.json [OUT.json]
      writes the envelope {"payload": ..., "signature": ...}: the catalog's bytes
      and the signature over them, both in unpadded base64url
  sign_catalog.py new-key KEY.pem
      makes a new private key (PEM) and prints its public key setting
  sign_catalog.py public-key KEY.pem
      prints the public key setting: standard base64 of the DER
      SubjectPublicKeyInfo, as CATALOG_PUBLIC_KEY wants it

The signing itself is done by the openssl command. release_tool.py builds and
checks whole release folders.
"""

import base64
import json
import subprocess
import sys
import tempfile


def url64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def sign(key, catalog_bytes):
    # Ed25519 signs the message itself, so openssl wants it raw (-rawin), and
    # from a file: it needs the length before it starts.
    with tempfile.NamedTemporaryFile() as message:
        message.write(catalog_bytes)
        message.flush()
        run = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key,
                              "-in", message.name], capture_output=True, check=True)
    if len(run.stdout) != 64:
        raise SystemExit("openssl gave no Ed25519 signature; is this an Ed25519 key?")
    return run.stdout


def envelope(key, catalog_bytes):
    return json.dumps({"payload": url64(catalog_bytes), "signature": url64(sign(key, catalog_bytes))},
                      separators=(",", ":"))


def public_key_setting(key):
    der = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"],
                         capture_output=True, check=True).stdout
    return base64.b64encode(der).decode("ascii")


def main(argv):
    if len(argv) in (4, 5) and argv[1] == "sign":
        with open(argv[3], "rb") as f:
            text = envelope(argv[2], f.read())
        if len(argv) > 4:
            with open(argv[4], "w", encoding="utf-8") as out:
                out.write(text)
        else:
            print(text)
    elif len(argv) == 3 and argv[1] == "new-key":
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", argv[2]], check=True)
        print(public_key_setting(argv[2]))
    elif len(argv) == 3 and argv[1] == "public-key":
        print(public_key_setting(argv[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
