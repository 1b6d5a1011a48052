"""Writes the content folder as the browser build ships it: what the game reads at run time,
and nothing for authors.

  python3 pack_content.py CONTENT_DIR OUT_DIR FONT STAMP

JSON files are written compact (their whitespace was a third of the download once
compressed); sounds are copied as they are; the font is the cut-down one the build made.
Left out: notes (*.md), the authors' readme assets (*.readme.json and the icons they show),
and the full fonts. A file that is not valid JSON stops the build with its name.
"""
import json
import os
import shutil
import sys


def main():
    content, out, font, stamp = sys.argv[1:5]
    if os.path.isdir(out):
        shutil.rmtree(out)
    for folder, dirs, files in os.walk(content):
        dirs.sort()
        relative = os.path.relpath(folder, content)
        top = relative.split(os.sep)[0]
        if top in ('fonts', 'icons'):
            continue
        for name in sorted(files):
            if name.endswith('.md') or name.endswith('.readme.json'):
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
            else:
                shutil.copyfile(source, target)
    os.makedirs(os.path.join(out, 'fonts'), exist_ok=True)
    shutil.copyfile(font, os.path.join(out, 'fonts', os.path.basename(font)))
    with open(stamp, 'w') as f:
        f.write('')


if __name__ == '__main__':
    main()
