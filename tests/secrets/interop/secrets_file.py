#!/usr/bin/python3
"""A second, independent implementation of the "secrets.enc" format, so that tests can check that
vesk reads what another writer wrote and writes what another reader accepts.

    secrets_file.py write PATH PASSWORD_FILE TABLE_FILE
        seals the JSON object in TABLE_FILE under the password (the file's bytes as they are)
    secrets_file.py read PATH PASSWORD_FILE
        checks the file's layout strictly and prints the table's JSON text exactly as sealed
"""
import base64
import json
import os
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

VERIFIER = b"vesk-secrets-verify"


def derive_key(password: bytes, salt: bytes) -> bytes:
    return hash_secret_raw(password, salt, time_cost=1, memory_cost=65536, parallelism=4,
                           hash_len=32, type=Type.ID, version=19)


def seal(key: bytes, plaintext: bytes) -> str:
    nonce = os.urandom(12)
    return base64.b64encode(nonce + AESGCM(key).encrypt(nonce, plaintext, None)).decode()


def open_sealed(key: bytes, text: str) -> bytes:
    raw = base64.b64decode(text, validate=True)
    return AESGCM(key).decrypt(raw[:12], raw[12:], None)


def escape(text: str) -> str:
    for raw, escaped in (("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026"),
                         ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(raw, escaped)
    return text


def encode_table(table: dict) -> bytes:
    # Code-point order equals the byte order of the UTF-8 texts.
    return escape(json.dumps(table, ensure_ascii=False, sort_keys=True,
                             separators=(",", ":"))).encode()


def file_text(salt: str, verifier: str, data: str) -> str:
    return '{\n  "salt": "%s",\n  "verifier": "%s",\n  "data": "%s"\n}' % (salt, verifier, data)


def write(path: str, password: bytes, table: dict) -> None:
    salt = os.urandom(16)
    key = derive_key(password, salt)
    text = file_text(base64.b64encode(salt).decode(), seal(key, VERIFIER),
                     seal(key, encode_table(table)))
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read(path: str, password: bytes) -> bytes:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    doc = json.loads(text)
    if list(doc) != ["salt", "verifier", "data"]:
        sys.exit("unexpected members: %r" % list(doc))
    if text != file_text(doc["salt"], doc["verifier"], doc["data"]):
        sys.exit("unexpected layout")
    salt = base64.b64decode(doc["salt"], validate=True)
    if len(salt) != 16 or len(doc["verifier"]) != 64:
        sys.exit("unexpected salt or verifier length")
    key = derive_key(password, salt)
    try:
        if open_sealed(key, doc["verifier"]) != VERIFIER:
            sys.exit("verifier mismatch")
        plain = open_sealed(key, doc["data"])
    except InvalidTag:
        sys.exit("wrong password or damaged file")
    if plain != encode_table(json.loads(plain)):
        sys.exit("table is not compact, sorted JSON with the expected escapes")
    return plain


def main() -> None:
    command, path, password_file = sys.argv[1:4]
    with open(password_file, "rb") as f:
        password = f.read()
    if command == "write":
        with open(sys.argv[4], encoding="utf-8") as f:
            write(path, password, json.load(f))
    elif command == "read":
        sys.stdout.buffer.write(read(path, password))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
