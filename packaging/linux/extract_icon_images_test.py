"""The theme icons taken out of an icon file: each PNG image written
unchanged into its size's folder, and a clear refusal of icon files that
cannot give every size asked for."""

import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import extract_icon_images  # noqa: E402

SIZES = [256, 128, 64, 48, 32, 16]
NAME = "com.velmora.launcher"


def png(size, shade=0):
    """A real square RGBA PNG of one colour."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    row = b"\x00" + bytes([shade, 0x20, 0x60, 0xFF]) * size
    return (extract_icon_images.PNG_SIGNATURE +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def bitmap(size):
    """A bitmap image as icon files store one: a BITMAPINFOHEADER, no PNG."""
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0) + \
        b"\x00" * (size * size * 4)


def ico(images, kind=1):
    """An icon file of (listed size, bits per pixel, image bytes) entries."""
    header = struct.pack("<HHH", 0, kind, len(images))
    offset = len(header) + 16 * len(images)
    directory, body = b"", b""
    for listed, bits, data in images:
        byte = 0 if listed == 256 else listed
        directory += struct.pack("<BBBBHHII", byte, byte, 0, 0, 1, bits, len(data),
                                 offset + len(body))
        body += data
    return header + directory + body


class ExtractIconImages(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velmora-ico-")
        self.out = os.path.join(self.folder, "hicolor")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def extract(self, data, sizes=SIZES):
        path = os.path.join(self.folder, "app.ico")
        with open(path, "wb") as f:
            f.write(data)
        argv = ["extract_icon_images.py", path, self.out, NAME] + [str(s) for s in sizes]
        # The message goes to stderr; keep it to compare.
        err_path = os.path.join(self.folder, "stderr")
        saved = sys.stderr
        with open(err_path, "w") as sys.stderr:
            try:
                status = extract_icon_images.main(argv)
            finally:
                sys.stderr = saved
        with open(err_path) as f:
            return status, f.read()

    def written(self, size):
        with open(os.path.join(self.out, "%dx%d" % (size, size), "apps", NAME + ".png"),
                  "rb") as f:
            return f.read()

    def test_each_image_is_written_unchanged_into_its_size_folder(self):
        images = {size: png(size, shade=size % 251) for size in SIZES}
        status, err = self.extract(ico([(size, 32, images[size]) for size in SIZES]))
        self.assertEqual((status, err), (0, ""))
        for size in SIZES:
            self.assertEqual(self.written(size), images[size])
        self.assertEqual(sorted(os.listdir(self.out)),
                         sorted("%dx%d" % (s, s) for s in SIZES))
        for size in SIZES:
            self.assertEqual(os.listdir(os.path.join(self.out, "%dx%d" % (size, size), "apps")),
                             [NAME + ".png"])

    def test_of_two_images_of_one_size_the_deeper_one_is_taken(self):
        shallow, deep = png(32, shade=1), png(32, shade=2)
        status, _ = self.extract(ico([(32, 8, shallow), (32, 32, deep), (16, 32, png(16))]),
                                 sizes=[32, 16])
        self.assertEqual(status, 0)
        self.assertEqual(self.written(32), deep)

    def test_a_bitmap_of_a_size_not_asked_for_is_left_alone(self):
        status, _ = self.extract(ico([(24, 32, bitmap(24)), (16, 32, png(16))]), sizes=[16])
        self.assertEqual(status, 0)
        self.assertFalse(os.path.exists(os.path.join(self.out, "24x24")))

    def test_a_new_image_replaces_the_one_written_before(self):
        self.extract(ico([(16, 32, png(16, shade=1))]), sizes=[16])
        status, _ = self.extract(ico([(16, 32, png(16, shade=9))]), sizes=[16])
        self.assertEqual(status, 0)
        self.assertEqual(self.written(16), png(16, shade=9))
        self.assertEqual(os.listdir(os.path.join(self.out, "16x16", "apps")), [NAME + ".png"])

    def test_icon_files_that_cannot_give_every_size_are_refused(self):
        good = [(size, 32, png(size)) for size in SIZES]
        whole = ico(good)
        cases = [
            ("a size missing", ico(good[:-1]), "no image of 16 pixels"),
            ("a size stored as a bitmap", ico(good[:-1] + [(16, 32, bitmap(16))]),
             "the image of 16 pixels is stored as a bitmap"),
            ("a cursor file", ico(good, kind=2), "not an icon file"),
            ("an empty directory", ico([]), "lists no image"),
            ("too short for a directory", b"\x00\x00\x01", "too short"),
            ("the directory cut off", whole[:6 + 16 * 3], "the file ends inside it"),
            ("an image cut off", whole[:-10], "lies outside the file"),
            ("listed at a size its PNG does not have",
             ico(good[:-1] + [(16, 32, png(32))]), "listed as 16x16 but its PNG is 32x32"),
        ]
        for label, data, message in cases:
            with self.subTest(label):
                shutil.rmtree(self.out, ignore_errors=True)
                status, err = self.extract(data)
                self.assertEqual(status, 1)
                self.assertIn(message, err)
                self.assertTrue(err.startswith("extract_icon_images: "), err)
                # Nothing half-made is left for the build to pick up.
                leftovers = [os.path.join(d, n) for d, _, names in os.walk(self.out)
                             for n in names if n.endswith(".partial")]
                self.assertEqual(leftovers, [])

    def test_an_unreadable_icon_file_is_reported(self):
        missing = os.path.join(self.folder, "none.ico")
        status = extract_icon_images.main(["x", missing, self.out, NAME, "16"])
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
