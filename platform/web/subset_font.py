"""Cuts the game's font down to the characters the browser build can write: printable
ASCII (numbers and labels made by code) and every other character the content's texts use
(a star, an accented name). A level that brings a new character brings its glyph with it.

  python3 subset_font.py FONT CONTENT_DIR OUT
"""
import json
import os
import subprocess
import sys


def strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            yield from strings(item)
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings(item)


def main():
    font, content, out = sys.argv[1:4]
    extra = {}  # character -> the first file that uses it
    for folder, dirs, files in os.walk(content):
        for name in files:
            if not name.endswith('.json') or name.endswith('.readme.json'):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as f:
                try:
                    data = json.load(f)
                except ValueError as e:
                    sys.exit('%s: malformed JSON: %s' % (path, e))
            for text in strings(data):
                for c in text:
                    if ord(c) > 0x7E:
                        extra.setdefault(c, path)
    unicodes = ['U+0020-007E'] + ['U+%04X' % ord(c) for c in sorted(extra)]
    subprocess.run([sys.executable, '-m', 'fontTools.subset', font, '--drop-tables+=FFTM,MATH,GSUB',
                    '--unicodes=' + ','.join(unicodes), '--no-hinting', '--desubroutinize',
                    '--output-file=' + out], check=True)
    # A character the font has no glyph for would be left out silently: say which.
    from fontTools.ttLib import TTFont
    covered = TTFont(out).getBestCmap()
    for c, path in sorted(extra.items()):
        if ord(c) not in covered:
            sys.exit('%s: the text character U+%04X (%s) is not in the font %s'
                     % (path, ord(c), c, font))


if __name__ == '__main__':
    main()
