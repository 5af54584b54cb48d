"""Writes the images of a Windows icon file as the files of a hicolor icon
theme: OUT/<n>x<n>/apps/NAME.png for each size asked for.

  extract_icon_images.py ICO OUT NAME SIZE...

Every image of the launcher's icon is stored PNG-compressed, so each one is
written unchanged; an icon file that lacks a size asked for, holds a bitmap
image in its place or is damaged stops the build with a message saying so.
The icon file is read at build time because its pictures are redrawn now and
then; nothing here knows what they look like.
"""

import os
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
DIRECTORY_HEADER = struct.Struct("<HHH")  # reserved, type (1: icon), count
DIRECTORY_ENTRY = struct.Struct("<BBBBHHII")  # width, height, colours, reserved,
#                                               planes, bits per pixel, size, offset


class IconError(Exception):
    pass


def png_size(image):
    """Width and height from the PNG's IHDR chunk, which must come first."""
    if len(image) < 24 or not image.startswith(PNG_SIGNATURE) or image[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", image[16:24])


def read_images(data):
    """({size: PNG bytes}, sizes stored only as bitmaps) of a whole icon
    file; of two PNG images of one size, the one with more bits per pixel."""
    if len(data) < DIRECTORY_HEADER.size:
        raise IconError("too short for an icon directory")
    reserved, kind, count = DIRECTORY_HEADER.unpack_from(data, 0)
    if reserved != 0 or kind != 1:
        raise IconError("not an icon file (its directory header is %d, %d)" % (reserved, kind))
    if count == 0:
        raise IconError("the icon directory lists no image")
    if len(data) < DIRECTORY_HEADER.size + count * DIRECTORY_ENTRY.size:
        raise IconError("the icon directory lists %d images but the file ends inside it" % count)

    chosen = {}
    bitmaps = set()
    for index in range(count):
        width, height, _, _, _, bits, length, offset = DIRECTORY_ENTRY.unpack_from(
            data, DIRECTORY_HEADER.size + index * DIRECTORY_ENTRY.size)
        # The directory writes 256 pixels as 0.
        width, height = width or 256, height or 256
        if offset > len(data) or length > len(data) - offset or length == 0:
            raise IconError("image %d (%dx%d) lies outside the file" % (index, width, height))
        image = data[offset:offset + length]
        size = png_size(image)
        if size is None:
            bitmaps.add(width)
            continue
        if size != (width, height):
            raise IconError("image %d is listed as %dx%d but its PNG is %dx%d"
                            % (index, width, height, size[0], size[1]))
        if width != height:
            raise IconError("image %d is not square (%dx%d)" % (index, width, height))
        if width not in chosen or bits > chosen[width][0]:
            chosen[width] = (bits, image)
    return {size: image for size, (_, image) in chosen.items()}, bitmaps - chosen.keys()


def write_theme_files(images, bitmaps, out, name, sizes):
    for size in sizes:
        if size in bitmaps:
            raise IconError("the image of %d pixels is stored as a bitmap, not as PNG" % size)
    missing = [size for size in sizes if size not in images]
    if missing:
        raise IconError("no image of %s pixels (it holds %s)" % (
            ", ".join(map(str, missing)),
            ", ".join(map(str, sorted(images, reverse=True))) or "none in PNG"))
    for size in sizes:
        folder = os.path.join(out, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name + ".png")
        # Written beside the target and renamed, so that an interrupted build
        # never leaves a cut-off image that looks up to date.
        partial = target + ".partial"
        with open(partial, "wb") as f:
            f.write(images[size])
        os.replace(partial, target)


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    ico, out, name = argv[1], argv[2], argv[3]
    try:
        sizes = [int(size) for size in argv[4:]]
    except ValueError:
        sys.stderr.write("extract_icon_images: sizes are whole numbers of pixels\n")
        return 2
    try:
        with open(ico, "rb") as f:
            data = f.read()
        images, bitmaps = read_images(data)
        write_theme_files(images, bitmaps, out, name, sizes)
    except (OSError, IconError) as error:
        sys.stderr.write("extract_icon_images: %s: %s\n" % (ico, error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
