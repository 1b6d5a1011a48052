"""Writes the content folder as the browser build ships it: what the game reads at run time,
and nothing for authors.

  python3 pack_content.py CONTENT_DIR OUT_DIR FONT STAMP LIST

JSON files are written compact (their whitespace was a third of the download once
compressed); pictures are compressed again without loss (the same pixels); sounds are
copied as they are; the font is the cut-down one the build made. Left out: notes (*.md), the
authors' readme assets (*.readme.json and the icon each names), and the full fonts. A file that is not valid JSON stops the build with its name.

LIST is written as the linker's arguments that preload the folder, one file at a time in
the order of their paths: the package is compressed as one stream, and a level next to the
levels like it compresses to a fifth less than in the order the folder is read in.
"""
import json
import os
import shlex
import shutil
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / 'scripts' / 'content'))
import png_rows  # noqa: E402  (shared with the content tools)


def repack_png(data):
    """The same picture, compressed harder: each row filtered the way that leaves the
    smallest differences, then deflated at the highest level. Text and other ancillary
    chunks are left out. Pictures this cannot read (interlaced, under 8 bits a sample)
    come back as they are, as does one that would not get smaller."""
    if data[:8] != png_rows.SIGNATURE:
        return data
    chunks = list(png_rows.chunks(data))
    if b'IHDR' not in dict(chunks):
        return data
    width, height, depth, colour, interlace = png_rows.header(chunks)
    bpp = png_rows.CHANNELS.get(colour)
    if bpp is None or depth != 8 or interlace:
        return data
    stride = width * bpp
    rows = png_rows.rows(chunks, width, height, bpp)
    out, previous = bytearray(), bytes(stride)
    for row in rows:
        best = None
        for kind in range(5):
            line = bytearray(stride)
            for x in range(stride):
                a = row[x - bpp] if x >= bpp else 0
                b = previous[x]
                c = previous[x - bpp] if x >= bpp else 0
                if kind == 0:
                    p = 0
                elif kind == 1:
                    p = a
                elif kind == 2:
                    p = b
                elif kind == 3:
                    p = (a + b) >> 1
                else:
                    p = png_rows.paeth(a, b, c)
                line[x] = (row[x] - p) & 255
            cost = sum(v if v < 128 else 256 - v for v in line)
            if best is None or cost < best[0]:
                best = (cost, kind, line)
        out.append(best[1])
        out += best[2]
        previous = row
    keep = [png_rows.chunk(kind, body) for kind, body in chunks
            if kind in (b'IHDR', b'PLTE', b'tRNS')]
    packed = (data[:8] + b''.join(keep) + png_rows.chunk(b'IDAT', zlib.compress(bytes(out), 9)) +
              png_rows.chunk(b'IEND', b''))
    return packed if len(packed) < len(data) else data


def main():
    content, out, font, stamp, listing = sys.argv[1:6]
    if os.path.isdir(out):
        shutil.rmtree(out)
    # The icons the readme assets show (paths inside the content folder).
    readme_icons = set()
    for folder, dirs, files in os.walk(content):
        for name in files:
            if name.endswith('.readme.json'):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    try:
                        icon = json.load(f).get('icon')
                    except ValueError as e:
                        sys.exit('%s: malformed JSON: %s' % (os.path.join(folder, name), e))
                if isinstance(icon, str):
                    readme_icons.add(os.path.normpath(icon))
    for folder, dirs, files in os.walk(content):
        dirs.sort()
        relative = os.path.relpath(folder, content)
        if relative.split(os.sep)[0] == 'fonts':
            continue
        for name in sorted(files):
            if name.endswith('.md') or name.endswith('.readme.json'):
                continue
            if os.path.normpath(os.path.join(relative, name)) in readme_icons:
                continue
            source = os.path.join(folder, name)
            target = os.path.normpath(os.path.join(out, relative, name))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if name.endswith('.json'):
                with open(source, encoding='utf-8') as f:
                    try:
                        data = json.load(f)
                    except ValueError as e:
                        sys.exit('%s: malformed JSON: %s' % (source, e))
                with open(target, 'w', encoding='utf-8') as f:
                    json.dump(data, f, ensure_ascii=False, separators=(',', ':'))
            elif name.endswith('.png'):
                with open(source, 'rb') as f:
                    picture = f.read()
                with open(target, 'wb') as f:
                    f.write(repack_png(picture))
            else:
                shutil.copyfile(source, target)
    os.makedirs(os.path.join(out, 'fonts'), exist_ok=True)
    shutil.copyfile(font, os.path.join(out, 'fonts', os.path.basename(font)))
    packed = []
    for folder, dirs, files in os.walk(out):
        for name in files:
            path = os.path.join(folder, name)
            packed.append((os.path.relpath(path, out).replace(os.sep, '/'), os.path.abspath(path)))
    with open(listing, 'w', encoding='utf-8') as f:
        for relative, path in sorted(packed):
            # '@' separates the file from its place in the package; a literal one is doubled.
            f.write(shlex.quote('--preload-file=%s@/content/%s' %
                                (path.replace('@', '@@'), relative.replace('@', '@@'))) + '\n')
    with open(stamp, 'w') as f:
        f.write('')


if __name__ == '__main__':
    main()
