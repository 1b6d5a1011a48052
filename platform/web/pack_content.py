"""Writes the content folder as the browser build ships it: what the game reads at run time,
and nothing for authors.

  python3 pack_content.py CONTENT_DIR OUT_DIR FONT STAMP

JSON files are written compact (their whitespace was a third of the download once
compressed); sounds and pictures are copied as they are; the font is the cut-down one the
build made. Left out: notes (*.md), the authors' readme assets (*.readme.json and the icon
each names), and the full fonts. A file that is not valid JSON stops the build with its name.
"""
import json
import os
import shutil
import sys


def main():
    content, out, font, stamp = sys.argv[1:5]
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
            else:
                shutil.copyfile(source, target)
    os.makedirs(os.path.join(out, 'fonts'), exist_ok=True)
    shutil.copyfile(font, os.path.join(out, 'fonts', os.path.basename(font)))
    with open(stamp, 'w') as f:
        f.write('')


if __name__ == '__main__':
    main()
