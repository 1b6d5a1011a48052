#!/usr/bin/env python3
"""Lays the colour tray levels down on a table: the objects, the tray and its slots at one
height, the camera looking down at them.

The game lines a colour up at the mean position of its objects: two in tray slots and the
one just tapped, still where it lay. With the objects standing above the tray (the old
upright layout), that mean is a third of the way up, and the lined-up objects hung in the
air above the tray. On a table every object lies at the tray's height, so the mean does too.
A colour once lined up is lined up again at every later arrival, from the mean of its row,
so the row walks to the right by up to 1.5 an arrival: the slots stand to the left, and the
tray's mat reaches as far as a row can go (worked out by playing every level in 200,000
random tap orders: x from -5.35 to 5.15, up to 3.4 into the table, object centres).

What it changes, and nothing else of the files (their formatting included):
- content/templates/colourtray/Tray.json: the slots 2.5 to the left (x -5.35 ... 0.35, as
  the rows run to the right of them), and "Base" becomes the mat: position
  [0, -0.45, 1.725], scale [11.8, 0.1, 4.65].
- content/scenes/colourtray01.json, colourtray02.json: every object of "Items" from
  [x, y, 0] to [x, 0, y]; "Tray" from [0, -4.3, 0] to [0, 0, -4.3]; "Main Camera" at
  [0, 10, -12] with the rotation [55, 0, 0] (its framing fits the distance).

    scripts/content/colourtray_table.py          lay the levels down (once: a level already
                                                  on the table is left as it is)
    scripts/content/colourtray_table.py --check  exit 1 naming a file not laid down yet
"""
import json, re, sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2] / 'content'
SCENES = ['scenes/colourtray01.json', 'scenes/colourtray02.json']
TRAY = 'templates/colourtray/Tray.json'
SLOT_SHIFT = -2.5
MAT = {'position': [0, -0.45, 1.725], 'scale': [11.8, 0.1, 4.65]}
CAMERA = '"position": [0, 10, -12],\n        "rotation": [55, 0, 0]'


def laid_scene(text):
    data = json.loads(text)
    camera = next(o for o in data['objects'] if o['name'] == 'Main Camera')
    if 'rotation' in camera.get('transform', {}):
        return text
    text = text.replace('"position": [0, 0.5, -16]', CAMERA, 1)
    text = text.replace('"position": [0, -4.3, 0]', '"position": [0, 0, -4.3]', 1)
    start = text.index('"name": "Items"')

    def down(m):
        return '"position": [%s, 0, %s]' % (m.group(1), m.group(2))
    text = text[:start] + re.sub(r'"position": \[([-0-9.]+), ([-0-9.]+), 0\]', down, text[start:])
    return text


def laid_tray(text):
    data = json.loads(text)
    base = next(c for c in data['root']['children'] if c['name'] == 'Base')
    if base['transform'] == MAT:
        return text
    old = base['transform']
    text = text.replace('"position": %s,\n          "scale": %s' % (
        json.dumps(old['position']).replace('.0,', ','), json.dumps(old['scale'])),
        '"position": %s,\n          "scale": %s' % (json.dumps(MAT['position']),
                                                    json.dumps(MAT['scale'])), 1)

    def shifted(m):
        x = round(float(m.group(2)) + SLOT_SHIFT, 4)
        return '%s[%s, 0, 0]' % (m.group(1), ('%g' % x))
    text = re.sub(r'("name": "Slot \d+",\s*"transform": \{\s*"position": )\[([-0-9.]+), 0, 0\]',
                  shifted, text)
    check = json.loads(text)
    assert next(c for c in check['root']['children'] if c['name'] == 'Base')['transform'] == MAT
    return text


def main():
    check = sys.argv[1:] == ['--check']
    if sys.argv[1:] and not check:
        print(__doc__)
        return 2
    stale = []
    for name, lay in [(TRAY, laid_tray)] + [(s, laid_scene) for s in SCENES]:
        path = ROOT / name
        text = path.read_text()
        new = lay(text)
        if new != text:
            stale.append(path)
            if not check:
                path.write_text(new)
    if check:
        for p in stale:
            print('%s is not laid down on the table yet' % p.relative_to(ROOT.parent))
        return 1 if stale else 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
