"""What the launcher accepts in a release catalog, its envelope and its packages.

The release tool checks a release against these rules before it publishes it,
so that a catalog the launcher would refuse, or a package it would refuse to
install or would call broken once installed, is stopped here with its reason
instead of looking like "no connection" in the launcher's window. Each rule
names the text the launcher itself would give, where it gives one.

The rules mirror the launcher's catalog readers, its signature check and strict
base64, the name rules of its package folders, the limits of its download and
its installer (all in app/src/releases) and its installed-game check
(app/src/main). The demo release tests hold the two side by side.
"""

import base64
import json
import os
import re
import subprocess
import tempfile

# The eleven games the launcher knows, in its own order, with their titles.
BUILTIN_GAMES = [
    ("zerlin", "Zerlin Ostrune"),
    ("movask", "Movask Prell"),
    ("talvero", "Talvero Gundar"),
    ("kestrom", "Kestrom Vailen"),
    ("brunvik", "Brunvik Odarel"),
    ("jolpen", "Jolpen Trask"),
    ("sarnith", "Sarnith Melor"),
    ("dreval", "Dreval Pontrin"),
    ("quintor", "Quintor Laskev"),
    ("wimbel", "Wimbel Rusk"),
    ("fostrel", "Fostrel Nimadu"),
]
GAME_IDS = [game_id for game_id, _ in BUILTIN_GAMES]
RUNNER_ID = "launcher"

GAME_REQUIRED_FILE = "desktop.mjs"
RUNNER_REQUIRED_FILE = "Velmora Games.exe"

# Limits of the catalog fetch and of its signature check.
MAX_ENVELOPE_TEXT = 140000     # bytes of the served text
MAX_PAYLOAD_TEXT = 100000      # characters of the base64url payload
MAX_U64 = (1 << 64) - 1
SPKI_LENGTH = 44               # 12-byte DER prefix + 32-byte key
SIGNATURE_LENGTH = 64

# Limits of one package install.
MAX_PACKAGE_SIZE = 300_000_000
MAX_PACKAGE_PARTS = 60
MAX_DECLARED_INSTALL_SIZE = 1_500_000_000

# The launcher's own texts for the failures a user would see.
SAYS_CATALOG_TOO_LARGE = "Catálogo grande demais."
SAYS_CATALOG_INVALID = "Catálogo inválido."
SAYS_UPDATE_CATALOG_INVALID = "Catálogo de atualizações inválido."
SAYS_KEY_INVALID = "Chave pública inválida."
SAYS_KEY_FORMAT = "Formato de chave pública inválido."
SAYS_SIGNATURE_INVALID = "Assinatura inválida."
SAYS_CATALOG_INCOMPLETE = "Catálogo incompleto."
SAYS_CATALOG_OLD = "Catálogo antigo recusado."
SAYS_PACKAGE_INVALID = "Pacote inválido."
SAYS_ZIP_PATH = "Arquivo contém caminho inválido."
SAYS_TOO_BIG_TO_INSTALL = "Pacote excede o limite de instalação."
SAYS_NEEDS_REPAIR = "Os arquivos deste jogo precisam de reparo. Clique em Atualizar antes de jogar."


def says_required_missing(package_id):
    return f"Pacote inválido ({required_file(package_id)} ausente)."


class Refusal(Exception):
    """A reason the launcher would refuse, and the text it would show (or None)."""

    def __init__(self, reason, says=None):
        super().__init__(reason)
        self.reason = reason
        self.says = says

    def __str__(self):
        if self.says:
            return f'{self.reason} (the launcher says "{self.says}")'
        return self.reason


def required_file(package_id):
    return RUNNER_REQUIRED_FILE if package_id == RUNNER_ID else GAME_REQUIRED_FILE


# --- names ------------------------------------------------------------------

VERSION_PATTERN = re.compile(r"[A-Za-z0-9.+_-]+\Z")
SHA256_PATTERN = re.compile(r"[0-9a-f]{64}\Z")


def package_id_problem(package_id):
    if package_id == RUNNER_ID or package_id in GAME_IDS:
        return None
    return (f'"{package_id}" is neither "{RUNNER_ID}" nor one of the launcher\'s games '
            f'({", ".join(GAME_IDS)}); the launcher would never install it')


def version_problem(version):
    if not isinstance(version, str) or not VERSION_PATTERN.match(version):
        return (f"version {json.dumps(version, ensure_ascii=False)} must be ASCII letters, digits, "
                '".", "-", "+" and "_", and not empty')
    if ".." in version:
        return f'version "{version}" holds two dots in a row'
    return None


def sha256_problem(sha256):
    if not isinstance(sha256, str) or not SHA256_PATTERN.match(sha256):
        return f"sha256 {json.dumps(sha256)} is not 64 lower-case hexadecimal characters"
    return None


def package_folder_name(version, sha256):
    return f"{version}-{sha256[:12]}"


def descriptor_problems(package_id, descriptor):
    """What the installer refuses before it downloads anything ("Pacote inválido.")."""
    problems = []
    size, parts = descriptor["size"], descriptor["parts"]
    if not 1 <= size <= MAX_PACKAGE_SIZE:
        problems.append(f"{package_id}: size {size} is outside 1 to {MAX_PACKAGE_SIZE} bytes")
    if not 1 <= len(parts) <= MAX_PACKAGE_PARTS:
        problems.append(f"{package_id}: {len(parts)} parts, outside 1 to {MAX_PACKAGE_PARTS}")
    for problem in (package_id_problem(package_id), version_problem(descriptor["version"]),
                    sha256_problem(descriptor["sha256"])):
        if problem:
            problems.append(f"{package_id}: {problem}")
    for part in parts:
        if not part["path"].startswith("/"):
            problems.append(f'{package_id}: part path "{part["path"]}" does not begin with "/"')
    return [Refusal(problem, SAYS_PACKAGE_INVALID) for problem in problems]


# --- ZIP entry names --------------------------------------------------------

def entry_name_problem(name):
    """The installer's rule for an entry name, "\\" being a separator too."""
    if "\0" in name:
        return "holds a NUL character"
    if name[:1] in ("/", "\\"):
        return "begins at a root"
    if len(name) >= 2 and name[1] == ":" and name[0].isascii() and name[0].isalpha():
        return "begins with a drive"
    depth = 0
    for component in re.split(r"[/\\]+", name):
        if component in ("", "."):
            continue
        depth += -1 if component == ".." else 1
        if depth < 0:
            return "climbs above the package folder"
    return None


# --- strict base64 ----------------------------------------------------------

STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
URL_SAFE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def decode_base64(text, alphabet):
    """Unpadded base64 read as strictly as the launcher does, or None.

    Python's decoder skips characters outside the alphabet and ignores the
    unused bits of the last character, so the checks come first."""
    text = text.rstrip("=")
    if any(c not in alphabet for c in text) or len(text) % 4 == 1:
        return None
    if text:
        unused_bits = {2: 4, 3: 2}.get(len(text) % 4, 0)
        if alphabet.index(text[-1]) & ((1 << unused_bits) - 1):
            return None
    padded = text + "=" * (-len(text) % 4)
    if alphabet is URL_SAFE:
        return base64.urlsafe_b64decode(padded)
    return base64.b64decode(padded, validate=True)


# --- Ed25519 ----------------------------------------------------------------

ED25519_P = (1 << 255) - 19
ED25519_D = (-121665 * pow(121666, -1, ED25519_P)) % ED25519_P
ED25519_L = (1 << 252) + 27742317777372353535851937790883648493
ED25519_SPKI_PREFIX = bytes.fromhex("302a300506032b6570032100")


def is_curve_point(key):
    """Whether 32 key bytes are a point encoding: y (the low 255 bits) below p,
    x^2 = (y^2 - 1) / (d y^2 + 1) with a root, and x = 0 without its sign bit.

    openssl accepts any 32 bytes as a key, so the launcher tells a key that is
    no point apart from a signature that does not verify; so does this check."""
    value = int.from_bytes(key, "little")
    y, x_negative = value & ((1 << 255) - 1), bool(value >> 255)
    if y >= ED25519_P:
        return False
    y2 = y * y % ED25519_P
    x2 = (y2 - 1) * pow(ED25519_D * y2 + 1, -1, ED25519_P) % ED25519_P
    if x2 == 0:
        return not x_negative
    return pow(x2, (ED25519_P - 1) // 2, ED25519_P) == 1


def openssl_verify(key, message, signature):
    """Cofactorless Ed25519 verification of `signature` over `message` by openssl."""
    der = ED25519_SPKI_PREFIX + key
    pem = ("-----BEGIN PUBLIC KEY-----\n" + base64.b64encode(der).decode("ascii") +
           "\n-----END PUBLIC KEY-----\n")
    with tempfile.TemporaryDirectory() as folder:
        files = {"key.pem": pem.encode("ascii"), "message": message, "signature": signature}
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        run = subprocess.run(
            ["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", os.path.join(folder, "key.pem"),
             "-rawin", "-in", os.path.join(folder, "message"),
             "-sigfile", os.path.join(folder, "signature")],
            capture_output=True)
    return run.returncode == 0


def verify_signature(key_setting, message, signature_text):
    """The launcher's signature check, in its order: the key first, then the signature."""
    key = decode_base64(key_setting, STANDARD)
    if key is None:
        raise Refusal("the key setting is not standard base64", SAYS_KEY_INVALID)
    if len(key) != SPKI_LENGTH:
        raise Refusal(f"the key setting decodes to {len(key)} bytes, not the {SPKI_LENGTH} of a "
                      "DER Ed25519 public key (SubjectPublicKeyInfo)", SAYS_KEY_FORMAT)
    point = key[SPKI_LENGTH - 32:]
    if not is_curve_point(point):
        raise Refusal("the key setting's last 32 bytes are no Ed25519 point", SAYS_KEY_INVALID)
    signature = decode_base64(signature_text, URL_SAFE)
    if signature is None:
        raise Refusal("the signature is not unpadded base64url", SAYS_SIGNATURE_INVALID)
    if len(signature) != SIGNATURE_LENGTH:
        raise Refusal(f"the signature decodes to {len(signature)} bytes, not {SIGNATURE_LENGTH}",
                      SAYS_SIGNATURE_INVALID)
    if int.from_bytes(signature[32:], "little") >= ED25519_L:
        raise Refusal("the signature's S is not below the group order", SAYS_SIGNATURE_INVALID)
    if not openssl_verify(point, message, signature):
        raise Refusal("the signature does not verify with this key (signed with another key, "
                      "or the catalog was changed after signing)", SAYS_SIGNATURE_INVALID)


# --- strict JSON records ----------------------------------------------------

class _Float:
    """A number written with a fraction or an exponent: never a count."""

    def __init__(self, text):
        self.text = text


class _Duplicates(list):
    """An object's members in order, duplicates kept, so that repeats can be seen."""


def _reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def parse_json(text):
    """One JSON value, numbers and repeated members kept as written."""
    return json.loads(text, object_pairs_hook=_Duplicates, parse_float=_Float,
                      parse_int=lambda digits: ("int", digits), parse_constant=_reject_constant)


def _describe(value):
    if isinstance(value, _Duplicates):
        return "an object"
    if isinstance(value, list):
        return "an array"
    if isinstance(value, str):
        return "a string"
    if isinstance(value, _Float):
        return f"the number {value.text}"
    if isinstance(value, tuple):
        return f"the number {value[1]}"
    return json.dumps(value)


def _text(value, where):
    if not isinstance(value, str):
        raise ValueError(f"{where} must be a string, not {_describe(value)}")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{where} holds an escape that is no UTF-8 character") from None
    return value


def _count(value, where):
    if (not isinstance(value, tuple) or value[1].startswith("-") or len(value[1]) > 20 or
            int(value[1]) > MAX_U64):
        raise ValueError(f"{where} must be a whole number from 0 to {MAX_U64} written without "
                         f"sign, fraction or exponent, not {_describe(value)}")
    return int(value[1])


def _record(value, where, keys):
    """The members of a record in key order, from its object or its array form."""
    if isinstance(value, list) and not isinstance(value, _Duplicates):
        if len(value) != len(keys):
            raise ValueError(f"{where} as an array needs exactly {len(keys)} elements, "
                             f"not {len(value)}")
        return value
    if not isinstance(value, _Duplicates):
        raise ValueError(f"{where} must be an object, not {_describe(value)}")
    found = {}
    for name, member in value:
        if name in keys:
            if name in found:
                raise ValueError(f'{where} names "{name}" twice')
            found[name] = member
    missing = [key for key in keys if key not in found]
    if missing:
        raise ValueError(f'{where} lacks "{missing[0]}"')
    return [found[key] for key in keys]


def _descriptor(value, where):
    version, size, sha256, parts = _record(value, where, ["version", "size", "sha256", "parts"])
    if not isinstance(parts, list) or isinstance(parts, _Duplicates):
        raise ValueError(f"{where}.parts must be an array, not {_describe(parts)}")
    read_parts = []
    for index, part in enumerate(parts):
        at = f"{where}.parts[{index}]"
        path, part_size, part_sha = _record(part, at, ["path", "size", "sha256"])
        read_parts.append({"path": _text(path, at + ".path"),
                           "size": _count(part_size, at + ".size"),
                           "sha256": _text(part_sha, at + ".sha256")})
    return {"version": _text(version, where + ".version"), "size": _count(size, where + ".size"),
            "sha256": _text(sha256, where + ".sha256"), "parts": read_parts}


def read_envelope(text):
    """The envelope's payload and signature texts, or ValueError with the fault."""
    payload, signature = _record(parse_json(text), "the envelope", ["payload", "signature"])
    return _text(payload, "payload"), _text(signature, "signature")


def read_manifest(data):
    """The catalog {"serial", "launcher", "games"} from its bytes, or ValueError."""
    text = data.decode("utf-8")
    serial, launcher, games = _record(parse_json(text), "the catalog",
                                      ["serial", "launcher", "games"])
    if not isinstance(games, _Duplicates):
        raise ValueError(f"games must be an object, not {_describe(games)}")
    read_games = {}
    for game_id, descriptor in games:  # a repeated id: the later one counts
        read_games[game_id] = _descriptor(descriptor, f"games.{game_id}")
    return {"serial": _count(serial, "serial"), "launcher": _descriptor(launcher, "launcher"),
            "games": read_games}


def verify_envelope_text(text, key_setting):
    """Everything the launcher checks when it fetches `text`: the catalog, or a Refusal."""
    if len(text.encode("utf-8")) > MAX_ENVELOPE_TEXT:
        raise Refusal(f"the envelope is {len(text.encode('utf-8'))} bytes, more than "
                      f"{MAX_ENVELOPE_TEXT}", SAYS_CATALOG_TOO_LARGE)
    try:
        payload, signature = read_envelope(text)
    except ValueError as fault:
        raise Refusal(f"not a readable envelope: {fault}", SAYS_CATALOG_INVALID) from None
    if len(payload) > MAX_PAYLOAD_TEXT:
        raise Refusal(f"the payload is {len(payload)} characters, more than {MAX_PAYLOAD_TEXT}",
                      SAYS_UPDATE_CATALOG_INVALID)
    message = decode_base64(payload, URL_SAFE)
    if message is None:
        raise Refusal("the payload is not unpadded base64url", SAYS_UPDATE_CATALOG_INVALID)
    verify_signature(key_setting, message, signature)
    try:
        return read_manifest(message)
    except (ValueError, UnicodeDecodeError) as fault:
        raise Refusal(f"the signed catalog is not readable: {fault}",
                      SAYS_CATALOG_INCOMPLETE) from None
