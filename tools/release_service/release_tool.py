#!/usr/bin/env python3
"""Makes and checks the launcher's release folders.

  release_tool.py new-key KEY.pem
      makes an Ed25519 signing key (never overwrites one) and prints its
      public key setting, the value of CATALOG_PUBLIC_KEY
  release_tool.py public-key KEY.pem
      prints the public key setting of a key
  release_tool.py build --key KEY.pem --out RELEASE [--serial N] [--part-size SIZE]
                        [--version ID=VERSION ...] ID=FOLDER ...
      builds a whole release folder from package folders: "launcher" (the game
      runner, holding "Velmora Games.exe") and any of the launcher's games
      (each holding "desktop.mjs" and a "package.json" whose "main" is
      "desktop.mjs" and whose "version" is the package's version). Writes
        RELEASE/packages/<id>/<version>-<sha12>.zip        each package
        RELEASE/packages/<id>/<version>-<sha12>/part-NNN   its parts
        RELEASE/SHA256SUMS                                 every file's SHA-256
        RELEASE/catalog.json                               the signed catalog
        RELEASE/manifest.json                              the signed envelope
      A package's version comes from --version, else from its package.json.
      The serial defaults to one more than the published catalog's (1 for a
      new folder). SIZE is bytes, or a number with K, M or G (powers of 1024);
      the default is 8M. Nothing is published when any check fails: every
      reason the launcher would refuse the catalog or a package is printed,
      with the text the launcher would show. manifest.json is written last, so
      a service that serves RELEASE never offers a catalog whose parts are
      missing. `release_service.py --root RELEASE` serves the folder.
  release_tool.py verify --key KEY [--previous-serial N] PATH
      checks an envelope (PATH a file) or a whole release folder (PATH a
      folder: its manifest.json, then every package's parts and archive) as
      the launcher would, and says why it fails. KEY is a PEM key file
      (private or public) or the public key setting text itself.

Exit status: 0 accepted, 1 refused, 2 wrong usage. sign_catalog.py signs a
catalog file by itself.
"""

import argparse
import base64
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import catalog_rules as rules  # noqa: E402
from catalog_rules import Refusal  # noqa: E402
import sign_catalog  # noqa: E402

DEFAULT_PART_SIZE = 8 << 20
# Fixed entry times make the same folder give the same archive, hence the same
# package folder name, on every build.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)
COPY_CHUNK = 1 << 20


class Refused(Exception):
    """The release breaks rules; each reason is one Refusal or text."""

    def __init__(self, reasons):
        super().__init__("; ".join(str(r) for r in reasons))
        self.reasons = reasons


def parse_size(text):
    units = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    value = text.strip().upper().removesuffix("IB").removesuffix("B")
    unit = value[-1:] if value[-1:] in units else ""
    number = value[:-1] if unit else value
    if not number.isdigit() or int(number) * units[unit] < 1:
        raise argparse.ArgumentTypeError(f"not a size: {text}")
    return int(number) * units[unit]


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(COPY_CHUNK), b""):
            digest.update(chunk)
    return digest.hexdigest()


def write_atomically(path, data):
    temporary = f"{path}.tmp-{os.getpid()}"
    with open(temporary, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def catalog_packages(manifest):
    """(package id, descriptor) of every package of a catalog that the launcher can
    install, the runner first. Other game ids are read and never installed."""
    games = [(game_id, d) for game_id, d in sorted(manifest["games"].items())
             if game_id in rules.GAME_IDS]
    return [(rules.RUNNER_ID, manifest["launcher"])] + games


# --- keys -------------------------------------------------------------------

def key_setting(key):
    """The public key setting from a PEM key file (private or public) or the setting itself."""
    if not os.path.isfile(key):
        if key.endswith(".pem"):
            raise SystemExit(f"{key}: no such key file")
        return key.strip()
    for extra in ([], ["-pubin"]):
        run = subprocess.run(["openssl", "pkey", *extra, "-in", key, "-pubout", "-outform", "DER"],
                             capture_output=True)
        if run.returncode == 0:
            return base64.b64encode(run.stdout).decode("ascii")
    raise SystemExit(f"{key}: not a PEM key openssl can read")


def new_key(path):
    if os.path.exists(path):
        raise SystemExit(f"{path} exists; a signing key is never overwritten")
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    old_mask = os.umask(0o077)
    try:
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", path], check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        os.umask(old_mask)
    return sign_catalog.public_key_setting(path)


# --- package folders --------------------------------------------------------

def folder_entries(package_id, folder):
    """The archive's entries of a package folder, sorted: (name, path, is_folder, size)."""
    problems, entries = [], []
    if not os.path.isdir(folder):
        raise Refused([f"{package_id}: {folder} is not a folder"])
    for top, folders, files in os.walk(folder, onerror=lambda e: problems.append(
            f"{package_id}: cannot read {e.filename}: {e.strerror}")):
        folders.sort()
        for name in sorted(folders) + sorted(files):
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            info = os.lstat(path)
            try:
                relative.encode("utf-8")
            except UnicodeEncodeError:
                problems.append(f"{package_id}: {relative!r}: the name is not UTF-8")
                continue
            if "\\" in relative:
                problems.append(f'{package_id}: {relative}: the launcher reads "\\" in a name as '
                                "a folder separator")
            elif stat.S_ISLNK(info.st_mode):
                problems.append(f"{package_id}: {relative}: a symbolic link; the launcher would "
                                "unpack it as a plain file, so put the file itself there")
            elif stat.S_ISDIR(info.st_mode):
                # Only empty folders need an entry of their own.
                if not os.listdir(path):
                    entries.append((relative + "/", path, True, 0))
            elif stat.S_ISREG(info.st_mode):
                entries.append((relative, path, False, info.st_size))
            else:
                problems.append(f"{package_id}: {relative}: not a plain file or folder")
    if problems:
        raise Refused(problems)
    entries.sort(key=lambda entry: entry[0])
    return entries


def package_json_version(folder):
    try:
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError):
        return None
    version = document.get("version") if isinstance(document, dict) else None
    return version if isinstance(version, str) else None


def write_archive(entries, target):
    """A Deflate archive of `entries`, streamed, with fixed times and UTF-8 names."""
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9,
                         allowZip64=True) as archive:
        for name, path, is_folder, size in entries:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.create_system = 3
            if is_folder:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            mode = os.stat(path).st_mode
            info.external_attr = (0o100755 if mode & 0o111 else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source, archive.open(info, "w",
                                                          force_zip64=size >= 0x7FFFFFFF) as out:
                shutil.copyfileobj(source, out, COPY_CHUNK)


def archive_problems(package_id, version, archive_file, test_data=False):
    """What the installer or the installed-game check would say of this archive."""
    try:
        archive = zipfile.ZipFile(archive_file)
    except (zipfile.BadZipFile, OSError, ValueError) as fault:
        return [Refusal(f"{package_id}: not a ZIP archive: {fault}", "Arquivo ZIP inválido.")]
    problems, declared, files, folders = [], 0, {}, set()
    with archive:
        for info in archive.infolist():
            name = info.orig_filename
            fault = rules.entry_name_problem(name)
            if fault:
                problems.append(Refusal(f"{package_id}: entry {name!r} {fault}",
                                        rules.SAYS_ZIP_PATH))
                continue
            if info.flag_bits & 0x1:
                problems.append(f"{package_id}: entry {name!r} is encrypted")
            if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                problems.append(f"{package_id}: entry {name!r} uses compression method "
                                f"{info.compress_type}; only stored and Deflate unpack")
            declared += info.file_size
            parts = [c for c in name.replace("\\", "/").split("/") if c not in ("", ".")]
            walked = []
            for component in parts:
                if component == "..":
                    walked.pop()
                else:
                    walked.append(component)
            if not walked:
                continue
            if name.endswith(("/", "\\")):
                folders.add("/".join(walked))
            else:
                files["/".join(walked)] = info
            folders.update("/".join(walked[:n]) for n in range(1, len(walked)))
        if declared > rules.MAX_DECLARED_INSTALL_SIZE:
            problems.append(Refusal(f"{package_id}: the entries declare {declared} bytes, "
                                    f"more than {rules.MAX_DECLARED_INSTALL_SIZE}",
                                    rules.SAYS_TOO_BIG_TO_INSTALL))
        required = rules.required_file(package_id)
        if required not in files:
            where = "is a folder" if required in folders else "is missing"
            problems.append(Refusal(f'{package_id}: "{required}" at the package\'s top {where}',
                                    rules.says_required_missing(package_id)))
        if package_id != rules.RUNNER_ID:
            problems.extend(_game_manifest_problems(package_id, version, archive,
                                                    files.get("package.json")))
        if test_data and not problems:
            try:
                broken = archive.testzip()
            except (zipfile.BadZipFile, OSError, ValueError, EOFError, RuntimeError,
                    NotImplementedError) as fault:
                broken = f"? ({fault})"
            if broken:
                problems.append(f"{package_id}: entry {broken} is damaged (CRC-32 or Deflate data)")
    return problems


def _game_manifest_problems(package_id, version, archive, info):
    def broken(reason):
        return [Refusal(f"{package_id}: {reason}; the installed game would not start",
                        rules.SAYS_NEEDS_REPAIR)]
    if info is None:
        return broken('no "package.json" at the package\'s top')
    try:
        document = json.loads(archive.read(info).decode("utf-8"))
    except (ValueError, UnicodeDecodeError, zipfile.BadZipFile, OSError, RuntimeError,
            NotImplementedError) as fault:
        return broken(f'"package.json" is not UTF-8 JSON: {fault}')
    if not isinstance(document, dict):
        return broken('"package.json" is not an object')
    problems = []
    if document.get("main") != rules.GAME_REQUIRED_FILE:
        problems += broken(f'"package.json" has "main" {json.dumps(document.get("main"))}, '
                           f'not "{rules.GAME_REQUIRED_FILE}"')
    if document.get("version") != version:
        problems += broken(f'"package.json" has "version" {json.dumps(document.get("version"))}, '
                           f'not the catalog\'s "{version}"')
    return problems


# --- build ------------------------------------------------------------------

def published_serial(out, serial_given):
    """The serial of the catalog published in `out`, None for none.

    Refused when that catalog is unreadable, unless a serial was given."""
    manifest = os.path.join(out, "manifest.json")
    if not os.path.exists(manifest):
        return None
    try:
        with open(manifest, encoding="utf-8") as f:
            payload, _ = rules.read_envelope(f.read())
        return rules.read_manifest(rules.decode_base64(payload, rules.URL_SAFE) or b"")["serial"]
    except (OSError, ValueError, UnicodeDecodeError) as fault:
        if serial_given:
            return None
        raise Refused([f"{manifest} is published but its serial cannot be read ({fault}); "
                       "give --serial"]) from None


def parse_packages(specs, versions):
    packages, problems = {}, []
    for spec in specs:
        package_id, sep, folder = spec.partition("=")
        if not sep or not folder:
            raise SystemExit(f"not ID=FOLDER: {spec}")
        fault = rules.package_id_problem(package_id)
        if fault:
            problems.append(fault)
        elif package_id in packages:
            problems.append(f"{package_id} is given twice")
        packages[package_id] = folder
    if rules.RUNNER_ID not in packages:
        problems.append(f'the catalog needs the game runner: give {rules.RUNNER_ID}=FOLDER '
                        f'(a folder holding "{rules.RUNNER_REQUIRED_FILE}")')
    chosen = {}
    for spec in versions:
        package_id, sep, version = spec.partition("=")
        if not sep:
            raise SystemExit(f"not ID=VERSION: {spec}")
        if package_id not in packages:
            problems.append(f"--version {spec}: {package_id} is not among the packages")
        chosen[package_id] = version
    for package_id, folder in packages.items():
        version = chosen[package_id] if package_id in chosen else package_json_version(folder)
        if version is None:
            problems.append(f"{package_id}: no version: give --version {package_id}=VERSION or "
                            'a "version" in its package.json')
            continue
        fault = rules.version_problem(version)
        if fault:
            problems.append(Refusal(f"{package_id}: {fault}", rules.SAYS_PACKAGE_INVALID))
        chosen[package_id] = version
    if problems:
        raise Refused(problems)
    # The runner first, then the games in the launcher's own order.
    order = [rules.RUNNER_ID] + rules.GAME_IDS
    return [(package_id, packages[package_id], chosen[package_id])
            for package_id in order if package_id in packages]


def build_package(package_id, folder, version, part_size, work):
    """Zips and cuts one package in `work`; its descriptor and where its files lie."""
    entries = folder_entries(package_id, folder)
    declared = sum(entry[3] for entry in entries)
    if declared > rules.MAX_DECLARED_INSTALL_SIZE:
        raise Refused([Refusal(f"{package_id}: its files hold {declared} bytes, more than "
                               f"{rules.MAX_DECLARED_INSTALL_SIZE}",
                               rules.SAYS_TOO_BIG_TO_INSTALL)])
    archive = os.path.join(work, f"{package_id}.zip")
    write_archive(entries, archive)
    problems = archive_problems(package_id, version, archive)
    size = os.path.getsize(archive)
    if size > rules.MAX_PACKAGE_SIZE:
        problems.append(Refusal(f"{package_id}: the archive is {size} bytes, more than "
                                f"{rules.MAX_PACKAGE_SIZE}", rules.SAYS_PACKAGE_INVALID))
    count = -(-size // part_size)
    if count > rules.MAX_PACKAGE_PARTS:
        least = -(-size // rules.MAX_PACKAGE_PARTS)
        problems.append(Refusal(f"{package_id}: {count} parts of {part_size} bytes, more than "
                                f"{rules.MAX_PACKAGE_PARTS}; use --part-size {least} or more",
                                rules.SAYS_PACKAGE_INVALID))
    if problems:
        raise Refused(problems)

    sha256 = sha256_file(archive)
    name = rules.package_folder_name(version, sha256)
    parts_folder = os.path.join(work, package_id, name)
    os.makedirs(parts_folder)
    parts = []
    with open(archive, "rb") as source:
        for index in range(count):
            data = source.read(part_size)
            part_name = f"part-{index:03d}"
            with open(os.path.join(parts_folder, part_name), "wb") as f:
                f.write(data)
            parts.append({"path": f"/packages/{package_id}/{name}/{part_name}", "size": len(data),
                          "sha256": hashlib.sha256(data).hexdigest()})
    os.replace(archive, os.path.join(work, package_id, name + ".zip"))
    descriptor = {"version": version, "size": size, "sha256": sha256, "parts": parts}
    return descriptor, name


def publish_package(work, out, package_id, name):
    """Moves a package's archive and parts into `out`, file by file."""
    target = os.path.join(out, "packages", package_id, name)
    os.makedirs(target, exist_ok=True)
    # The folder's name carries the archive's hash, so a folder of that name
    # already there holds the same bytes; each file is replaced in one step,
    # and a service serving the folder meanwhile never sees half a part.
    built = os.path.join(work, package_id, name)
    for part_name in sorted(os.listdir(built)):
        os.replace(os.path.join(built, part_name), os.path.join(target, part_name))
    os.replace(built + ".zip", target + ".zip")


def build(args):
    if not os.path.isfile(args.key):
        raise SystemExit(f"{args.key}: no such key file (make one with new-key)")
    packages = parse_packages(args.packages, args.version)
    os.makedirs(args.out, exist_ok=True)
    previous = published_serial(args.out, args.serial is not None)
    serial = args.serial
    if serial is None:
        serial = previous + 1 if previous is not None else 1
    if not 0 <= serial <= rules.MAX_U64:
        raise Refused([f"serial {serial} is outside 0 to {rules.MAX_U64}"])
    if previous is not None and serial < previous:
        raise Refused([Refusal(f"serial {serial} is lower than the published catalog's {previous}; "
                               "every launcher that holds that catalog would refuse this one",
                               rules.SAYS_CATALOG_OLD)])
    setting = key_setting(args.key)

    with tempfile.TemporaryDirectory(prefix=".building-", dir=args.out) as work:
        built, problems = [], []
        for package_id, folder, version in packages:
            try:
                built.append((package_id,) + build_package(package_id, folder, version,
                                                           args.part_size, work))
            except Refused as refused:
                problems.extend(refused.reasons)
        if problems:
            raise Refused(problems)

        catalog = {"serial": serial, "launcher": built[0][1],
                   "games": {package_id: descriptor for package_id, descriptor, _ in built[1:]}}
        catalog_bytes = json.dumps(catalog, separators=(",", ":")).encode("utf-8")
        payload_length = len(sign_catalog.url64(catalog_bytes))
        if payload_length > rules.MAX_PAYLOAD_TEXT:
            raise Refused([Refusal(f"the catalog is {len(catalog_bytes)} bytes, {payload_length} "
                                   f"in base64url, more than {rules.MAX_PAYLOAD_TEXT}; use fewer "
                                   "parts (a larger --part-size)",
                                   rules.SAYS_UPDATE_CATALOG_INVALID)])
        envelope = sign_catalog.envelope(args.key, catalog_bytes)
        # The launcher's own checks, on what is about to be published.
        manifest = rules.verify_envelope_text(envelope, setting)
        problems = [problem for package_id, descriptor in catalog_packages(manifest)
                    for problem in rules.descriptor_problems(package_id, descriptor)]
        if problems:
            raise Refused(problems)

        for package_id, _, name in built:
            publish_package(work, args.out, package_id, name)
    sums = []
    for package_id, descriptor, name in built:
        relative = f"packages/{package_id}/{name}"
        sums.append(f"{descriptor['sha256']}  {relative}.zip")
        sums += [f"{part['sha256']}  {part['path'].lstrip('/')}" for part in descriptor["parts"]]
    write_atomically(os.path.join(args.out, "SHA256SUMS"), ("\n".join(sums) + "\n").encode())
    write_atomically(os.path.join(args.out, "catalog.json"), catalog_bytes)
    write_atomically(os.path.join(args.out, "manifest.json"), envelope.encode("utf-8"))

    print(f"release {args.out}: serial {serial}, {len(built) - 1} games")
    for package_id, descriptor, name in built:
        print(f"  {package_id} {descriptor['version']}: {descriptor['size']} bytes in "
              f"{len(descriptor['parts'])} part{'s' if len(descriptor['parts']) > 1 else ''}, "
              f"packages/{package_id}/{name}.zip")
    print(f"CATALOG_PUBLIC_KEY={setting}")


# --- verify -----------------------------------------------------------------

def release_problems(root, manifest):
    """What installing each package from the parts in `root` would meet."""
    problems = []
    for package_id, descriptor in catalog_packages(manifest):
        refused = rules.descriptor_problems(package_id, descriptor)
        if refused:
            problems += refused
            continue
        whole, joined = hashlib.sha256(), tempfile.TemporaryFile()
        for part in descriptor["parts"]:
            path = os.path.join(root, part["path"].lstrip("/"))
            if not os.path.isfile(path):
                problems.append(Refusal(f"{package_id}: part {part['path']} is not in the folder",
                                        "Download indisponível. Tente novamente."))
                break
            with open(path, "rb") as f:
                data = f.read()
            if len(data) != part["size"] or hashlib.sha256(data).hexdigest() != part["sha256"]:
                problems.append(Refusal(f"{package_id}: part {part['path']} differs from the "
                                        "catalog's size or sha256",
                                        "Download danificado. Tente novamente."))
                break
            whole.update(data)
            joined.write(data)
        else:
            if joined.tell() != descriptor["size"] or whole.hexdigest() != descriptor["sha256"]:
                problems.append(Refusal(f"{package_id}: the joined parts differ from the "
                                        "package's size or sha256",
                                        "Integridade do pacote inválida."))
            else:
                joined.seek(0)
                problems += archive_problems(package_id, descriptor["version"], joined,
                                             test_data=True)
        joined.close()
    return problems


def verify(args):
    setting = key_setting(args.key)
    path = args.path
    root = path if os.path.isdir(path) else None
    envelope_file = os.path.join(path, "manifest.json") if root else path
    try:
        with open(envelope_file, "rb") as f:
            text = f.read().decode("utf-8")
    except OSError as fault:
        raise SystemExit(f"{envelope_file}: {fault.strerror}")
    except UnicodeDecodeError:
        raise Refused([Refusal("the envelope is not UTF-8 text", rules.SAYS_CATALOG_INVALID)])
    manifest = rules.verify_envelope_text(text, setting)
    if args.previous_serial is not None and manifest["serial"] < args.previous_serial:
        raise Refusal(f"serial {manifest['serial']} is lower than {args.previous_serial}",
                      rules.SAYS_CATALOG_OLD)
    games = ", ".join(f"{g} {d['version']}" for g, d in sorted(manifest["games"].items()))
    print(f"{envelope_file}: signature and catalog accepted: serial {manifest['serial']}, "
          f"launcher {manifest['launcher']['version']}, games: {games or 'none'}")
    if root:
        problems = release_problems(root, manifest)
    else:
        problems = [problem for package_id, descriptor in catalog_packages(manifest)
                    for problem in rules.descriptor_problems(package_id, descriptor)]
    for game_id in sorted(set(manifest["games"]) - set(rules.GAME_IDS)):
        print(f"note: {game_id} is not one of the launcher's games; the launcher reads it and "
              "never installs it")
    if problems:
        raise Refused(problems)
    if root:
        print(f"{root}: every package's parts, sizes, SHA-256 and archive accepted")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    command = commands.add_parser("new-key")
    command.add_argument("key")
    command = commands.add_parser("public-key")
    command.add_argument("key")
    command = commands.add_parser("build")
    command.add_argument("--key", required=True, help="the Ed25519 private key (PEM)")
    command.add_argument("--out", required=True, help="the release folder")
    command.add_argument("--serial", type=int)
    command.add_argument("--part-size", type=parse_size, default=DEFAULT_PART_SIZE)
    command.add_argument("--version", action="append", default=[], metavar="ID=VERSION")
    command.add_argument("packages", nargs="+", metavar="ID=FOLDER")
    command = commands.add_parser("verify")
    command.add_argument("--key", required=True,
                         help="a PEM key file, or the public key setting text")
    command.add_argument("--previous-serial", type=int)
    command.add_argument("path", help="an envelope file, or a release folder")
    args = parser.parse_args(argv)

    try:
        if args.command == "new-key":
            print(new_key(args.key))
        elif args.command == "public-key":
            print(sign_catalog.public_key_setting(args.key))
        elif args.command == "build":
            build(args)
        else:
            verify(args)
    except Refusal as refusal:
        print(f"refused: {refusal}", file=sys.stderr)
        return 1
    except Refused as refused:
        for reason in refused.reasons:
            print(f"refused: {reason}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
