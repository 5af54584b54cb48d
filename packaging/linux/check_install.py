"""Installs the launcher into a scratch folder and checks that every file is
where its desktop entry expects it, as GIO and GTK find them: the Exec target
in the prefix's bin, the Icon name in the hicolor theme in each size of
app.ico, the metainfo naming the entry and the version.

  check_install.py install --cmake CMAKE ARGS...
      `cmake --install` of the build folder into a scratch prefix
  check_install.py deb --cpack CPACK --dpkg-deb DPKG_DEB ARGS...
      the .deb that CPack makes of the build folder, unpacked into a scratch
      root with dpkg -x; its control fields are checked as well

  ARGS: --build-dir DIR --ico APP_ICO --app-id ID --executable NAME
        --version VERSION --wm-class CLASS --sizes N...
"""

import argparse
import configparser
import ctypes
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import extract_icon_images  # noqa: E402

ARGS = None


def run(*argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (
            " ".join(argv), done.returncode, done.stdout, done.stderr))
    return done.stdout


def read_ini(path, section):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return dict(parser[section])


class Desktop:
    """What a GTK desktop makes of the installed files: GIO reads the entry
    (and refuses it when TryExec is not on PATH), GTK looks the icon up in
    the hicolor theme. The system's own icon folder comes after the scratch
    one only for the theme's index.theme."""

    def __init__(self):
        c = ctypes
        self.gio = c.CDLL("libgio-2.0.so.0")
        self.gtk = c.CDLL("libgtk-3.so.0")
        self.gio.g_desktop_app_info_new_from_filename.restype = c.c_void_p
        self.gio.g_desktop_app_info_new_from_filename.argtypes = [c.c_char_p]
        self.gio.g_app_info_get_executable.restype = c.c_char_p
        self.gio.g_app_info_get_executable.argtypes = [c.c_void_p]
        self.gio.g_app_info_get_icon.restype = c.c_void_p
        self.gio.g_app_info_get_icon.argtypes = [c.c_void_p]
        self.gio.g_icon_to_string.restype = c.c_char_p
        self.gio.g_icon_to_string.argtypes = [c.c_void_p]
        self.gtk.gtk_icon_theme_new.restype = c.c_void_p
        self.gtk.gtk_icon_theme_set_search_path.argtypes = [
            c.c_void_p, c.POINTER(c.c_char_p), c.c_int]
        self.gtk.gtk_icon_theme_set_custom_theme.argtypes = [c.c_void_p, c.c_char_p]
        self.gtk.gtk_icon_theme_lookup_icon.restype = c.c_void_p
        self.gtk.gtk_icon_theme_lookup_icon.argtypes = [c.c_void_p, c.c_char_p, c.c_int, c.c_int]
        self.gtk.gtk_icon_info_get_filename.restype = c.c_char_p
        self.gtk.gtk_icon_info_get_filename.argtypes = [c.c_void_p]

    def read_entry(self, path, bin_folder):
        """(executable, icon name) of the entry, or None when GIO refuses it;
        PATH holds only `bin_folder` meanwhile."""
        saved = os.environ.get("PATH")
        os.environ["PATH"] = bin_folder
        try:
            info = self.gio.g_desktop_app_info_new_from_filename(path.encode())
        finally:
            os.environ["PATH"] = saved if saved is not None else os.defpath
        if not info:
            return None
        icon = self.gio.g_app_info_get_icon(info)
        return (self.gio.g_app_info_get_executable(info).decode(),
                self.gio.g_icon_to_string(icon).decode() if icon else None)

    def look_up_icon(self, icons_folder, name, size):
        theme = self.gtk.gtk_icon_theme_new()
        paths = (ctypes.c_char_p * 2)(icons_folder.encode(), b"/usr/share/icons")
        self.gtk.gtk_icon_theme_set_search_path(theme, paths, 2)
        self.gtk.gtk_icon_theme_set_custom_theme(theme, b"hicolor")
        info = self.gtk.gtk_icon_theme_lookup_icon(theme, name.encode(), size, 0)
        return self.gtk.gtk_icon_info_get_filename(info).decode() if info else None


def needed_packages(program):
    """The packages of this system that hold the shared libraries `program`
    names as needed."""
    sonames = set()
    for line in run("readelf", "--dynamic", "--wide", program).splitlines():
        if "(NEEDED)" in line:
            sonames.add(line.split("[", 1)[1].rstrip("]"))
    paths = {}
    for line in run("ldd", program).splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if arrow and name in sonames:
            paths[name] = rest.split(" (", 1)[0]
    if set(paths) != sonames:
        raise AssertionError("ldd did not find %s" % sorted(sonames - set(paths)))
    packages = set()
    for path in paths.values():
        # With a merged /usr the library may be registered under either name.
        other = path[4:] if path.startswith("/usr/") else "/usr" + path
        for candidate in (path, other, os.path.realpath(path)):
            done = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
            if done.returncode == 0:
                packages.add(done.stdout.split(":", 1)[0].split(",")[0].strip())
                break
        else:
            raise AssertionError("no package holds %s" % path)
    return packages


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


class InstalledTree:
    """The files of one install: ROOT/PREFIX is where bin/ and share/ lie."""

    def __init__(self, root, prefix):
        self.root = root
        self.prefix = os.path.join(root, prefix.lstrip("/"))

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def expected_files(self):
        a = ARGS
        names = ["bin/" + a.executable,
                 "share/applications/%s.desktop" % a.app_id,
                 "share/metainfo/%s.metainfo.xml" % a.app_id]
        names += ["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, a.app_id) for n in a.sizes]
        return sorted(names)


class Checks:
    """The checks every install must pass; `tree` is set by the subclass."""

    tree = None

    def entry_path(self):
        return self.tree.path("share", "applications", ARGS.app_id + ".desktop")

    def entry(self):
        return read_ini(self.entry_path(), "Desktop Entry")

    def test_the_install_holds_exactly_the_launchers_files(self):
        self.assertEqual(files_under(self.tree.prefix), self.tree.expected_files())

    def test_exec_and_tryexec_name_the_installed_executable(self):
        entry = self.entry()
        self.assertEqual(entry["Exec"], ARGS.executable)
        self.assertEqual(entry["TryExec"], ARGS.executable)
        bin_folder = self.tree.path("bin")
        read = Desktop().read_entry(self.entry_path(), bin_folder)
        self.assertIsNotNone(read, "GIO refuses the entry with only %s on PATH" % bin_folder)
        self.assertEqual(read[0], ARGS.executable)
        program = shutil.which(read[0], path=bin_folder)
        self.assertEqual(program, os.path.join(bin_folder, ARGS.executable))
        with open(program, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")

    def test_entry_names_the_product_and_the_windows_class(self):
        entry = self.entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Velmora Games")
        self.assertEqual(entry["StartupWMClass"], ARGS.wm_class)
        self.assertEqual(entry["Terminal"], "false")

    def test_icon_name_resolves_in_hicolor_in_every_size(self):
        desktop = Desktop()
        read = desktop.read_entry(self.entry_path(), self.tree.path("bin"))
        self.assertIsNotNone(read, "GIO refuses the entry")
        icon = read[1]
        self.assertEqual(icon, ARGS.app_id)
        with open(ARGS.ico, "rb") as f:
            images, _ = extract_icon_images.read_images(f.read())
        icons_folder = self.tree.path("share", "icons")
        for size in ARGS.sizes:
            with self.subTest(size=size):
                found = desktop.look_up_icon(icons_folder, icon, size)
                self.assertEqual(found, os.path.join(icons_folder, "hicolor", "%dx%d" % (size, size),
                                                     "apps", icon + ".png"))
                with open(found, "rb") as f:
                    data = f.read()
                self.assertEqual(extract_icon_images.png_size(data), (size, size))
                self.assertEqual(data, images[size], "not the image of app.ico")

    def test_metainfo_names_the_launcher_its_entry_and_version(self):
        root = ET.parse(self.tree.path("share", "metainfo", ARGS.app_id + ".metainfo.xml")).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), ARGS.app_id)
        self.assertEqual(root.findtext("name"), "Velmora Games")
        launchable = root.find("launchable[@type='desktop-id']").text
        self.assertTrue(os.path.isfile(self.tree.path("share", "applications", launchable)))
        self.assertEqual([r.get("version") for r in root.iter("release")], [ARGS.version])
        self.assertEqual(root.findtext("provides/binary"), ARGS.executable)


class CMakeInstall(Checks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velmora-install-")
        prefix = os.path.join(cls.scratch, "prefix")
        run(ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix)
        cls.tree = InstalledTree(prefix, "/")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)


class DebPackage(Checks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velmora-deb-")
        out = os.path.join(cls.scratch, "out")
        run(ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"),
            "-B", out)
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("cpack made %s" % debs)
        cls.deb = debs[0]
        root = os.path.join(cls.scratch, "root")
        os.mkdir(root)
        run("dpkg", "-x", cls.deb, root)
        cls.tree = InstalledTree(root, "/usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run(ARGS.dpkg_deb, "--field", self.deb, name).strip()

    def test_package_is_the_launcher_at_its_version(self):
        self.assertEqual(self.field("Package"), ARGS.executable)
        self.assertEqual(self.field("Version"), ARGS.version)
        arch = run("dpkg", "--print-architecture").strip()
        self.assertEqual(self.field("Architecture"), arch)
        self.assertTrue(os.path.basename(self.deb).startswith(
            "%s_%s_%s" % (ARGS.executable, ARGS.version, arch)), self.deb)

    def test_dependencies_are_read_off_the_executable(self):
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        # Every library the executable needs, by the package this system
        # holds it from; the build names none of them by hand.
        needed = needed_packages(self.tree.path("bin", ARGS.executable))
        self.assertIn("libwebkit2gtk-4.1-0", needed)
        self.assertEqual(needed - depends, set())

    def test_everything_lies_under_usr(self):
        self.assertEqual(sorted(os.listdir(self.tree.root)), ["usr"])

    def test_the_executable_is_stripped(self):
        with open(self.tree.path("bin", ARGS.executable), "rb") as f:
            data = f.read()
        self.assertNotIn(b".debug_info", data)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["install", "deb"])
    parser.add_argument("--cmake")
    parser.add_argument("--cpack")
    parser.add_argument("--dpkg-deb", dest="dpkg_deb")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--ico", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--wm-class", required=True)
    parser.add_argument("--sizes", type=int, nargs="+", required=True)
    ARGS = parser.parse_args()
    ARGS.sizes = sorted(ARGS.sizes, reverse=True)
    case = CMakeInstall if ARGS.mode == "install" else DebPackage
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
