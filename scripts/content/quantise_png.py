#!/usr/bin/env python3
"""Rewrites PNG pictures with a palette of a few colours, so that they download in a
fraction of the bytes: the game picker's icons (scripts/content/game_icons) are renders with
a few hundred shades each, shown 68 pixels wide, where a palette of 64 leaves each pixel
within one step a channel of the render on average (a few edge pixels differ more).

  python3 scripts/content/quantise_png.py [--colours N] PICTURE.png...   (N: 2-256, 64)

Each picture is read (8 bits a channel, RGB or RGBA, not interlaced), its colours are split
by median cut (the box of colours with the widest weighted spread is halved at its median
until there are N boxes; each box becomes the mean of its colours), every pixel takes the
nearest palette colour, and the picture is written back in place as an indexed PNG (with a
transparency chunk when a colour is not opaque). A picture of at most N colours keeps
them exactly. Only the standard library is used.
"""
import struct
import sys
import zlib

import png_rows

def read_pixels(path, data):
    """(width, height, pixels): pixels a list of RGBA tuples, row by row from the top."""
    if data[:8] != png_rows.SIGNATURE:
        sys.exit('%s: not a PNG picture' % path)
    parts = list(png_rows.chunks(data))
    width, height, depth, colour, interlace = png_rows.header(parts)
    bpp = {2: 3, 6: 4}.get(colour)
    if bpp is None or depth != 8 or interlace:
        sys.exit('%s: only 8-bit RGB or RGBA pictures without interlacing are read' % path)
    pixels = []
    for row in png_rows.rows(parts, width, height, bpp):
        for x in range(width):
            pixel = tuple(row[x * bpp:(x + 1) * bpp])
            pixels.append(pixel if bpp == 4 else pixel + (255,))
    return width, height, pixels


def median_cut(counts, size):
    """At most size colours standing for counts ({colour: pixels})."""
    boxes = [sorted(counts.items())]
    while len(boxes) < size:
        widest = None
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            weight = sum(n for _, n in box) ** 0.5
            for channel in range(4):
                spread = max(c[channel] for c, _ in box) - min(c[channel] for c, _ in box)
                if widest is None or spread * weight > widest[0]:
                    widest = (spread * weight, i, channel)
        if widest is None:
            break
        _, i, channel = widest
        box = sorted(boxes.pop(i), key=lambda entry: entry[0][channel])
        total, seen, cut = sum(n for _, n in box), 0, 1
        for k, (_, n) in enumerate(box):
            seen += n
            if 2 * seen >= total:
                cut = k + 1
                break
        cut = max(1, min(cut, len(box) - 1))
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(n for _, n in box)
        palette.append(tuple((sum(c[ch] * n for c, n in box) + total // 2) // total
                             for ch in range(4)))
    return palette


def quantise(path, colours):
    with open(path, 'rb') as f:
        width, height, pixels = read_pixels(path, f.read())
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    palette = sorted(counts if len(counts) <= colours else median_cut(counts, colours))
    nearest = {colour: min(range(len(palette)),
                           key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i])))
               for colour in counts}
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += bytes(nearest[p] for p in pixels[y * width:(y + 1) * width])
    chunk = png_rows.chunk
    out = png_rows.SIGNATURE + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
    out += chunk(b'PLTE', b''.join(bytes(c[:3]) for c in palette))
    if any(c[3] != 255 for c in palette):
        out += chunk(b'tRNS', bytes(c[3] for c in palette))
    out += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(out)


def main():
    args, colours = sys.argv[1:], 64
    if args[:1] == ['--colours'] and len(args) > 1:
        if not args[1].isdigit() or not 2 <= int(args[1]) <= 256:
            sys.exit('quantise_png.py: --colours takes a number from 2 to 256, not %s' % args[1])
        args, colours = args[2:], int(args[1])
    if not args:
        sys.exit('usage: quantise_png.py [--colours N] PICTURE.png...')
    for path in args:
        quantise(path, colours)


if __name__ == '__main__':
    main()
