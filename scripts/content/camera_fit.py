#!/usr/bin/env python3
"""The camera framing entry of the levels that no generator writes.

Every level's main camera carries a CameraFit component (engine/render/camera_fit.h), which
fits the level's play area into the screen at any size. The bolt sort levels get theirs from
boltsort_levels.py; this script puts the entry on the "Main Camera" of every other level of
content/build.json, right after its Camera component, and touches nothing else in the file
(its formatting included). A level that already has the entry is left as it is if it is the
one below, and has it replaced otherwise.

    scripts/content/camera_fit.py          write the files
    scripts/content/camera_fit.py --check  compare instead; exit 1 naming every file
                                            that differs from what would be written
"""
import json, re, sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2] / 'content'

# The entry for each game, by the scene file's name without its number.
ENTRIES = {
    'hexstack': {'type': 'CameraFit'},
    'hexblast': {'type': 'CameraFit'},
    'tilestack': {'type': 'CameraFit'},
    'colourtray': {'type': 'CameraFit'},
    # The backdrop stands behind the shelves and runs past every edge.
    'shelfsort': {'type': 'CameraFit', 'exclude': ['Background']},
}


def object_span(text, start):
    """The end (one past the closing brace) of the JSON object opening at text[start]."""
    depth, i, in_string = 0, start, False
    while i < len(text):
        c = text[i]
        if in_string:
            if c == '\\':
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    raise ValueError('unbalanced braces')


def with_entry(text, entry):
    data = json.loads(text)
    camera = next(o for o in data['objects'] if o.get('name') == 'Main Camera')
    types = [c['type'] for c in camera.get('components', [])]
    if 'CameraFit' in types:
        fit = camera['components'][types.index('CameraFit')]
        if fit == entry:
            return text
        # Replace the old entry in place.
        at = text.index('"type": "CameraFit"')
        start = text.rindex('{', 0, at)
        end = object_span(text, start)
        return text[:start] + json.dumps(entry) + text[end:]
    # Insert after the Main Camera's Camera component.
    at = text.index('"name": "Main Camera"')
    at = text.index('"type": "Camera"', at)
    start = text.rindex('{', 0, at)
    end = object_span(text, start)
    indent = re.search(r'[ \t]*$', text[:start]).group(0)
    out = text[:end] + ',\n' + indent + json.dumps(entry) + text[end:]
    check = json.loads(out)
    cam = next(o for o in check['objects'] if o.get('name') == 'Main Camera')
    assert cam['components'][types.index('Camera') + 1] == entry
    return out


def main():
    check = sys.argv[1:] == ['--check']
    if sys.argv[1:] and not check:
        print(__doc__)
        return 2
    scenes = json.loads((ROOT / 'build.json').read_text())['scenes']
    stale = []
    for scene in scenes:
        game = re.sub(r'\d+$', '', Path(scene).stem)
        if game not in ENTRIES:
            continue
        path = ROOT / scene
        text = path.read_text()
        new = with_entry(text, ENTRIES[game])
        if new != text:
            stale.append(path)
            if not check:
                path.write_text(new)
    if check:
        for p in stale:
            print('%s differs from what %s writes' % (p.relative_to(ROOT.parent), Path(__file__).name))
        return 1 if stale else 0
    return 0


if __name__ == '__main__':
    sys.exit(main())
