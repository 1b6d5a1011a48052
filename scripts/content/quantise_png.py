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

SIGNATURE = b'\x89PNG\r\n\x1a\n'


def chunks(data):
    pos = len(SIGNATURE)
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body +
            struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))


def read_pixels(path, data):
    """(width, height, pixels): pixels a list of RGBA tuples, row by row from the top."""
    if data[:8] != SIGNATURE:
        sys.exit('%s: not a PNG picture' % path)
    parts = list(chunks(data))
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', dict(parts)[b'IHDR'])
    bpp = {2: 3, 6: 4}.get(colour)
    if bpp is None or depth != 8 or interlace:
        sys.exit('%s: only 8-bit RGB or RGBA pictures without interlacing are read' % path)
    raw = zlib.decompress(b''.join(body for kind, body in parts if kind == b'IDAT'))
    stride = width * bpp
    previous = bytearray(stride)
    pixels = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            pixel = tuple(row[x * bpp:(x + 1) * bpp])
            pixels.append(pixel if bpp == 4 else pixel + (255,))
        previous = row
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
    out = SIGNATURE + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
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
