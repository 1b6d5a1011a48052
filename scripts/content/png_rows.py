"""Reading and writing the parts of a PNG file that the content tools need, with the
standard library alone: the chunks, and the pixel rows of an 8-bit picture without
interlacing with their filters undone. Used by scripts/content/quantise_png.py and by the
browser build's platform/web/pack_content.py."""
import struct
import zlib

SIGNATURE = b'\x89PNG\r\n\x1a\n'
# Bytes a pixel by colour type, at 8 bits a sample.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunks(data):
    """(kind, body) of each chunk after the signature, in file order."""
    pos = len(SIGNATURE)
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    """One chunk as written in a file: length, kind, body and checksum."""
    return (struct.pack('>I', len(body)) + kind + body +
            struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))


def header(parts):
    """(width, height, depth, colour type, interlace) of a file's chunks."""
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', dict(parts)[b'IHDR'])
    return width, height, depth, colour, interlace


def paeth(a, b, c):
    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def rows(parts, width, height, bpp):
    """The picture's rows, each bytes of width * bpp samples, with the filters undone."""
    raw = zlib.decompress(b''.join(body for kind, body in parts if kind == b'IDAT'))
    stride = width * bpp
    out, previous = [], bytearray(stride)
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
                row[x] = (row[x] + paeth(a, b, c)) & 255
        out.append(bytes(row))
        previous = row
    return out
